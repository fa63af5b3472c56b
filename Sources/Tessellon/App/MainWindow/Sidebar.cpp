// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/Sidebar.h"

#include "Platform/Defaults.h"
#include "Tessellon/Base/FeedbackRequest.h"
#include "Tessellon/App/MainWindow/SidebarRow.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

class SectionHeader : public QLabel {
public:
    SectionHeader(const QString& title, QWidget* parent)
        : QLabel(title, parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(systemFont(12, QFont::DemiBold));
        setContentsMargins(10, 16, 10, 4);
        QPalette colors = palette();
        colors.setColor(QPalette::WindowText, tertiaryColor(parent));
        setPalette(colors);
    }
};

} // namespace

Sidebar::Sidebar(AppModel& app, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_layout(new QVBoxLayout(this))
{
    setFixedWidth(230);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_layout->setContentsMargins(12, 0, 12, 12);
    m_layout->setSpacing(2);
    for (auto signal : {&AppModel::pageChanged, &AppModel::permissionsChanged, &AppModel::openIdeasChanged,
                        &AppModel::updateReadyChanged, &AppModel::developerModeChanged})
        connect(&m_app, signal, this, &Sidebar::rebuild);
    rebuild();
}

SidebarState Sidebar::state() const
{
    return {m_app.page(), m_app.developerMode(), m_app.openIdeas(), m_app.permissions().missing(), m_app.updateReady()};
}

std::vector<SidebarRow*> Sidebar::rows() const
{
    std::vector<SidebarRow*> rows;
    for (QWidget* widget : m_widgets)
        if (auto* row = qobject_cast<SidebarRow*>(widget))
            rows.push_back(row);
    return rows;
}

SidebarRow* Sidebar::row(const QString& title) const
{
    for (SidebarRow* row : rows())
        if (row->entry().title == title)
            return row;
    return nullptr;
}

void Sidebar::rebuild()
{
    std::vector<SidebarEntry> entries = sidebarEntries(state());
    const auto sameShape = [&] {
        if (entries.size() != m_entries.size())
            return false;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].kind != m_entries[i].kind || entries[i].title != m_entries[i].title)
                return false;
        return true;
    };
    // Rows keep their widgets, and with them the pointer's hover, while only their state changes.
    if (sameShape()) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (auto* row = qobject_cast<SidebarRow*>(m_widgets[i]))
                row->setEntry(entries[i]);
        m_entries = std::move(entries);
        return;
    }

    // Later: the old rows may be the senders of what brought us here.
    for (QWidget* widget : m_widgets)
        if (widget) {
            widget->hide();
            widget->deleteLater();
        }
    m_widgets.clear();
    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item;
    m_entries = std::move(entries);
    for (const SidebarEntry& entry : m_entries) {
        QWidget* widget = nullptr;
        switch (entry.kind) {
        case SidebarEntry::Kind::header: widget = new SectionHeader(entry.title, this); break;
        case SidebarEntry::Kind::space: m_layout->addStretch(1); break;
        case SidebarEntry::Kind::divider: widget = new Divider(this, 0); break;
        case SidebarEntry::Kind::row: {
            auto* row = new SidebarRow(entry, this);
            connect(row, &SidebarRow::clicked, this, [this, row] { clicked(row->entry()); });
            if (entry.hasDeveloperSwitch) {
                row->setContextMenuPolicy(Qt::CustomContextMenu);
                connect(row, &QWidget::customContextMenuRequested, this,
                        [this, row](const QPoint& at) { showContextMenu(row->mapToGlobal(at)); });
            }
            widget = row;
            break;
        }
        }
        if (widget) {
            m_layout->addWidget(widget);
            widget->show();
        }
        // Spaces take a slot too, so entries and widgets stay index for index.
        m_widgets.push_back(widget ? widget : nullptr);
    }
}

void Sidebar::clicked(const SidebarEntry& entry)
{
    if (entry.page)
        m_app.setPage(*entry.page);
    else
        m_app.sendFeedback(defaultFeedbackRequest());
}

void Sidebar::showContextMenu(const QPoint& at)
{
    QMenu menu(this);
    menu.setFont(systemFont(13));
    QAction* developer = menu.addAction(QStringLiteral("Developer Mode"));
    developer->setCheckable(true);
    developer->setChecked(m_app.developerMode());
    if (menu.exec(at) == developer)
        m_app.setDeveloperMode(developer->isChecked());
}

void Sidebar::paintEvent(QPaintEvent*)
{
    // The sidebar stands a shade apart from the page, as the desktop's own sidebars do.
    QPainter painter(this);
    const QColor window = palette().color(QPalette::Window);
    painter.fillRect(rect(), window.lightness() > 128 ? window.darker(104) : window.lighter(118));
}

} // namespace tessellon::app

#include "moc_Sidebar.cpp"
