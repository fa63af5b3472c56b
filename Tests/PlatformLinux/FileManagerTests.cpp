// SPDX-License-Identifier: MIT
#include "EventLoop.h"

#include "Platform/DBus/DBusFileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace tessellon::platform {
namespace {

// A file manager on the session bus, as Nautilus or Dolphin answers ShowItems.
class StandInFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList uris;
    QString startup;

public slots:
    void ShowItems(const QStringList& items, const QString& startupId)
    {
        uris += items;
        startup = startupId;
    }
};

TEST(DBusFileManager, ShowsTheFileThroughTheFileManagerElseOpensItsFolder)
{
    testing::application();
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    struct Case {
        const char* name;
        bool fileManager;
    };
    const Case cases[] = {{"with a file manager", true}, {"without one", false}};
    for (const Case& c : cases) {
        // The stand-in is a connection of its own, so the call goes through the bus.
        QDBusConnection standInBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromUtf8(c.name));
        ASSERT_TRUE(standInBus.isConnected()) << c.name;
        StandInFileManager standIn;
        if (c.fileManager) {
            ASSERT_TRUE(standInBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &standIn,
                QDBusConnection::ExportAllSlots)) << c.name;
            ASSERT_TRUE(standInBus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) << c.name;
        }
        QList<QUrl> opened;
        DBusFileManager files([&](const QUrl& folder) { opened.push_back(folder); });
        files.showItem(QStringLiteral("/tmp/exports/timer 1.zip"));
        ASSERT_TRUE(testing::waitFor([&] { return !standIn.uris.isEmpty() || !opened.isEmpty(); })) << c.name;
        testing::runFor(50);
        if (c.fileManager) {
            EXPECT_EQ(standIn.uris, QStringList{QStringLiteral("file:///tmp/exports/timer 1.zip")}) << c.name;
            EXPECT_TRUE(opened.isEmpty()) << c.name;
        } else {
            EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/exports"))}) << c.name;
        }
        standInBus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        standInBus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QString::fromUtf8(c.name));
    }
}

} // namespace
} // namespace tessellon::platform

#include "FileManagerTests.moc"
