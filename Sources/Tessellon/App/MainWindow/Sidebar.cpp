// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/Sidebar.h"

#include "Platform/Defaults.h"
#include "Tessellon/Base/FeedbackRequest.h"
#include "Tessellon/App/MainWindow/SidebarRow.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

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
    m_choiceLater.setSingleShot(true);
    m_choiceLater.setInterval(100);
    connect(&m_choiceLater, &QTimer::timeout, this, &Sidebar::showChoice);
    rebuild();
    // As tabbed views do; in the whole window, whatever holds the focus.
    const std::pair<const char*, int> steps[] = {{"Ctrl+Tab", 1}, {"Ctrl+PgDown", 1}, {"Ctrl+Shift+Tab", -1},
        {"Ctrl+Shift+Backtab", -1}, {"Ctrl+PgUp", -1}};
    for (const auto& [keys, step] : steps) {
        auto* shortcut = new QShortcut(QKeySequence(QLatin1String(keys)), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { stepPage(step); });
    }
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

SidebarRow* Sidebar::tabStop() const
{
    for (SidebarRow* row : rows())
        if (row->focusPolicy() & Qt::TabFocus)
            return row;
    return nullptr;
}

void Sidebar::setTabStop(SidebarRow* stop)
{
    for (SidebarRow* row : rows())
        row->setFocusPolicy(row == stop ? Qt::TabFocus : Qt::NoFocus);
}

void Sidebar::updateTabStop()
{
    const auto all = rows();
    if (all.empty())
        return;
    const auto focused = std::find_if(all.begin(), all.end(), [](SidebarRow* row) { return row->hasFocus(); });
    if (focused != all.end()) {
        setTabStop(*focused);
        return;
    }
    const auto chosen = std::find_if(all.begin(), all.end(), [](SidebarRow* row) { return row->entry().selected; });
    setTabStop(chosen != all.end() ? *chosen : all.front());
}

void Sidebar::stepPage(int steps)
{
    std::vector<AppModel::Page> pages;
    std::optional<std::size_t> shown;
    for (const SidebarEntry& entry : m_entries) {
        if (entry.kind != SidebarEntry::Kind::row || !entry.page)
            continue;
        if (entry.selected)
            shown = pages.size();
        pages.push_back(*entry.page);
    }
    if (pages.empty())
        return;
    const auto count = std::ptrdiff_t(pages.size());
    // A page no row stands for (the Developer page once its row went) steps from the ends.
    const std::ptrdiff_t from = shown ? std::ptrdiff_t(*shown) : (steps > 0 ? -1 : count);
    const std::ptrdiff_t to = ((from + steps) % count + count) % count;
    m_app.setPage(pages[std::size_t(to)]);
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event)
{
    auto* row = qobject_cast<SidebarRow*>(watched);
    if (!row)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        setTabStop(row);
    } else if (event->type() == QEvent::FocusOut) {
        // Out of the sidebar (not for another window or a menu, which give the focus back):
        // coming back, Tab lands on the shown page's row, not the one left.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const QWidget* now = QApplication::focusWidget();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !(now && isAncestorOf(now)))
            updateTabStop();
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto all = rows();
        const auto at = std::find(all.begin(), all.end(), row);
        if (at == all.end() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return QWidget::eventFilter(watched, event);
        SidebarRow* next = nullptr;
        switch (key->key()) {
        case Qt::Key_Up: next = at == all.begin() ? nullptr : *std::prev(at); break;
        case Qt::Key_Down: next = std::next(at) == all.end() ? nullptr : *std::next(at); break;
        case Qt::Key_Home: next = all.front(); break;
        case Qt::Key_End: next = all.back(); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            row->click();
            return true;
        default: return QWidget::eventFilter(watched, event);
        }
        if (next && next != row) {
            setTabStop(next);
            next->setFocus(Qt::TabFocusReason);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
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
        // A moved choice is painted with the page it brings: the turn of the click makes that
        // page, and painting the rows in it as well made that turn twice as long.
        const auto chosen = [](const std::vector<SidebarEntry>& list) {
            const auto found = std::find_if(list.begin(), list.end(), [](const SidebarEntry& entry) { return entry.selected; });
            return found == list.end() ? std::optional<QString>() : std::optional<QString>(found->title);
        };
        // Only the rows whose choice moved wait: the rest of the sidebar is not painted again.
        if (isVisible() && chosen(entries) != chosen(m_entries)) {
            for (std::size_t i = 0; i < entries.size(); ++i) {
                auto* row = qobject_cast<SidebarRow*>(m_widgets[i]);
                if (row && row->updatesEnabled() && entries[i].selected != m_entries[i].selected) {
                    row->setUpdatesEnabled(false);
                    m_held.push_back(row);
                }
            }
            m_choiceLater.start();
        }
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (auto* row = qobject_cast<SidebarRow*>(m_widgets[i]))
                row->setEntry(entries[i]);
        m_entries = std::move(entries);
        updateTabStop();
        return;
    }

    // The focus goes on with the new rows when it was on an old one.
    const bool hadFocus = std::any_of(m_widgets.begin(), m_widgets.end(), [](QWidget* widget) { return widget && widget->hasFocus(); });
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
            row->installEventFilter(this);
            connect(row, &SidebarRow::clicked, this, [this, row] {
                // A click while the keyboard is in the sidebar moves it to the clicked row, so the
                // arrows go on from there.
                if (const QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused) && focused != row) {
                    setTabStop(row);
                    row->setFocus(Qt::MouseFocusReason);
                }
                clicked(row->entry());
            });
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
    updateTabStop();
    if (hadFocus)
        if (SidebarRow* stop = tabStop())
            stop->setFocus(Qt::OtherFocusReason);
}

void Sidebar::showChoice()
{
    m_choiceLater.stop();
    for (const QPointer<SidebarRow>& row : m_held)
        if (row)
            row->setUpdatesEnabled(true);
    m_held.clear();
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
