// SPDX-License-Identifier: MIT
#include "Platform/ApplicationIds.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tessellon::platform;

namespace {

void writeEntry(const QString& folder, const QString& relative, const QByteArray& body)
{
    const QString path = folder + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=X\n" + body);
}

struct IdsCase {
    const char* name;
    WindowHints hints;
    const char* expected;
};

TEST(ApplicationIds, ResolvesWindowsToDesktopEntriesElseTheirClass)
{
    QTemporaryDir user, system;
    writeEntry(user.path(), QStringLiteral("org.example.Editor.desktop"), "Exec=editor %F\n");
    writeEntry(user.path(), QStringLiteral("terminal.desktop"), "Exec=env LANG=C /usr/bin/term-bin\nStartupWMClass=TermWindow\n");
    writeEntry(user.path(), QStringLiteral("kde/viewer.desktop"), "Exec=viewer\n");
    writeEntry(user.path(), QStringLiteral("gone.desktop"), "Exec=gone\nHidden=true\n");
    writeEntry(system.path(), QStringLiteral("gone.desktop"), "Exec=gone\n");
    writeEntry(system.path(), QStringLiteral("mail.desktop"), "Exec=mailer\n[Desktop Action compose]\nExec=other\n");
    writeEntry(system.path(), QStringLiteral("twin-a.desktop"), "Exec=twin\n");
    writeEntry(system.path(), QStringLiteral("twin-b.desktop"), "Exec=twin --private\n");
    const ApplicationIds ids(QStringList{user.path(), system.path()});

    const IdsCase cases[] = {
        {"gtk application id", {QStringLiteral("org.example.Editor"), {}, QStringLiteral("editor"), QStringLiteral("Editor"), {}}, "org.example.Editor"},
        {"kde desktop file path", {{}, QStringLiteral("/usr/share/applications/kde/viewer.desktop"), {}, {}, {}}, "kde-viewer"},
        {"kde desktop file name", {{}, QStringLiteral("kde-viewer"), {}, {}, {}}, "kde-viewer"},
        {"startup class beats entry id", {{}, {}, QStringLiteral("term"), QStringLiteral("TermWindow"), {}}, "terminal"},
        {"entry id equals class ignoring case", {{}, {}, QStringLiteral("mail"), QStringLiteral("Mail"), {}}, "mail"},
        {"executable matches Exec program", {{}, {}, QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("term-bin")}, "terminal"},
        {"action Exec is not the entry's", {{}, {}, {}, QStringLiteral("Other"), QStringLiteral("other")}, "Other"},
        {"two entries for one program", {{}, {}, {}, QStringLiteral("Twin"), QStringLiteral("twin")}, "Twin"},
        {"hidden entry hides later folder", {{}, {}, {}, QStringLiteral("GoneClass"), QStringLiteral("gone")}, "GoneClass"},
        {"unknown gtk id falls back to class", {QStringLiteral("org.unknown"), {}, QStringLiteral("u"), QStringLiteral("Unknown"), {}}, "Unknown"},
        {"instance when no class", {{}, {}, QStringLiteral("lonely"), {}, {}}, "lonely"},
        {"nothing named", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids.resolve(c.hints).toStdString(), c.expected) << c.name;
}

TEST(ApplicationIds, EarlierFolderWinsForTheSameId)
{
    QTemporaryDir user, system;
    writeEntry(user.path(), QStringLiteral("app.desktop"), "Exec=app\nStartupWMClass=UserClass\n");
    writeEntry(system.path(), QStringLiteral("app.desktop"), "Exec=app\nStartupWMClass=SystemClass\n");
    const ApplicationIds ids(QStringList{user.path(), system.path()});
    EXPECT_EQ(ids.resolve({{}, {}, {}, QStringLiteral("UserClass"), {}}), QLatin1String("app"));
    EXPECT_EQ(ids.resolve({{}, {}, {}, QStringLiteral("SystemClass"), {}}), QLatin1String("SystemClass"));
}

// Debian's xterm resolves to its desktop-entry id, not to the class name.
TEST(ApplicationIds, TerminalsAreKnownByTheirResolvedIds)
{
    for (const char* id : {"org.gnome.Terminal", "debian-xterm", "XTerm", "kitty"})
        EXPECT_TRUE(isTerminal(id)) << id;
    for (const char* id : {"org.example.Editor", "", "terminal", "St"})
        EXPECT_FALSE(isTerminal(id)) << id;
}

} // namespace
