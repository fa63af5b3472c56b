// SPDX-License-Identifier: MIT
#include "Tessellon/App/StatusItem.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QKeySequence>

namespace tessellon::app {

std::vector<StatusItem::Entry> StatusItem::entries(const std::optional<QString>& writeError)
{
    std::vector<Entry> items;
    if (writeError) {
        items.push_back({Entry::Kind::writeFailure, QStringLiteral("⚠︎ Write failed: ") + *writeError, false});
        items.push_back({Entry::Kind::separator, {}, true});
    }
    items.push_back({Entry::Kind::open, QStringLiteral("Open Tessellon…"), true});
    items.push_back({Entry::Kind::checkForUpdates, QStringLiteral("Check for Updates…"), true});
    items.push_back({Entry::Kind::sendFeedback, QStringLiteral("Send Feedback…"), true});
    items.push_back({Entry::Kind::separator, {}, true});
    items.push_back({Entry::Kind::quit, QStringLiteral("Quit Tessellon"), true});
    return items;
}

QIcon StatusItem::icon()
{
    QIcon picture(QStringLiteral(":/shell/menubar.svg"));
    if (picture.isNull())
        picture = QIcon::fromTheme(QStringLiteral("media-record"));
    return picture;
}

StatusItem::StatusItem(QObject* parent)
    : QObject(parent)
{
    m_tray.setIcon(icon());
    m_tray.setToolTip(QStringLiteral("Tessellon"));
    m_tray.setContextMenu(&m_menu);
    connect(&m_menu, &QMenu::aboutToShow, this, &StatusItem::rebuild);
    // The item has no action of its own: any click opens the menu.
    connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::MiddleClick)
            m_menu.popup(QCursor::pos());
    });
    rebuild();
}

StatusItem::~StatusItem() = default;

void StatusItem::show()
{
    m_tray.show();
}

bool StatusItem::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusItem::showMessage(const QString& title, const QString& body)
{
    if (m_tray.isVisible() && QSystemTrayIcon::supportsMessages())
        m_tray.showMessage(title, body, QSystemTrayIcon::Warning);
}

void StatusItem::rebuild()
{
    m_menu.clear();
    for (const auto& entry : entries(writeError())) {
        if (entry.kind == Entry::Kind::separator) {
            m_menu.addSeparator();
            continue;
        }
        QAction* action = m_menu.addAction(entry.title);
        action->setEnabled(entry.enabled);
        switch (entry.kind) {
        case Entry::Kind::open:
            connect(action, &QAction::triggered, this, [this] { onOpen(); });
            break;
        case Entry::Kind::checkForUpdates:
            connect(action, &QAction::triggered, this, [this] { onCheckForUpdates(); });
            break;
        case Entry::Kind::sendFeedback:
            connect(action, &QAction::triggered, this, [this] { onSendFeedback(); });
            break;
        case Entry::Kind::quit:
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
            connect(action, &QAction::triggered, this, [this] { onQuit(); });
            break;
        case Entry::Kind::writeFailure:
        case Entry::Kind::separator:
            break;
        }
    }
}

} // namespace tessellon::app

#include "moc_StatusItem.cpp"
