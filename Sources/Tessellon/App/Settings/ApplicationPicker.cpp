// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/ApplicationPicker.h"

#include "Platform/Applications.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Base/HandOff.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace tessellon::app {

ApplicationPicker::ApplicationPicker(const platform::Applications& applications, QWidget* parent)
    : QDialog(parent)
    , m_search(new QLineEdit(this))
    , m_list(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("Add Private Apps"));
    setAccessibleName(QStringLiteral("Add Private Apps"));
    resize(420, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setAccessibleName(QStringLiteral("Search"));
    keepPlaceholderReadable(m_search);
    m_search->installEventFilter(this);
    layout->addWidget(m_search);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setAccessibleName(QStringLiteral("Applications"));
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new TessButton(QStringLiteral("Cancel"), this);
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    auto* add = new TessButton(QStringLiteral("Add"), this);
    add->setAccessibleName(QStringLiteral("Add"));
    add->setProminent(true);
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    layout->addLayout(buttons);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(add, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(m_search, &QLineEdit::textChanged, this, &ApplicationPicker::filter);
    connect(m_search, &QLineEdit::returnPressed, this, &ApplicationPicker::addFromSearch);

    // Desktop entries are files; the list keeps no state, so it may be asked on a worker.
    QPointer<ApplicationPicker> self(this);
    handOff(QtConcurrent::run([&applications] {
        auto apps = applications.installed();
        std::sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
            return QString::localeAwareCompare(a.name, b.name) < 0;
        });
        return apps;
    }), this, [self](const QList<platform::InstalledApp>& apps) {
        if (!self)
            return;
        for (const auto& app : apps) {
            auto* item = new QListWidgetItem(app.name.isEmpty() ? app.id : app.name, self->m_list);
            item->setData(Qt::UserRole, app.id);
            item->setToolTip(app.id);
        }
        self->m_loaded = true;
        self->filter();
    });
}

QStringList ApplicationPicker::pick(const platform::Applications& applications, QWidget* parent)
{
    ApplicationPicker picker(applications, parent);
    if (picker.exec() != QDialog::Accepted)
        return {};
    return picker.chosen();
}

QStringList ApplicationPicker::chosen() const
{
    QStringList ids;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected() && !m_list->item(i)->isHidden())
            ids << m_list->item(i)->data(Qt::UserRole).toString();
    return ids;
}

bool ApplicationPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            step(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ApplicationPicker::step(int by)
{
    // From the chosen one shown (a current row the search hid, or one not chosen, is no place to
    // start from), else from the list's edge.
    const QListWidgetItem* current = m_list->currentItem();
    const bool from = current && !current->isHidden() && current->isSelected();
    int row = from ? m_list->currentRow() : (by > 0 ? -1 : m_list->count());
    for (row += by; row >= 0 && row < m_list->count(); row += by) {
        if (!m_list->item(row)->isHidden()) {
            m_list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            m_list->scrollToItem(m_list->item(row));
            return;
        }
    }
}

void ApplicationPicker::addFromSearch()
{
    if (chosen().isEmpty())
        step(1);
    if (!chosen().isEmpty())
        accept();
}

void ApplicationPicker::filter()
{
    const QString text = m_search->text().trimmed();
    for (int i = 0; i < m_list->count(); ++i) {
        auto* item = m_list->item(i);
        item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive)
                        && !item->data(Qt::UserRole).toString().contains(text, Qt::CaseInsensitive));
    }
}

} // namespace tessellon::app

#include "moc_ApplicationPicker.cpp"
