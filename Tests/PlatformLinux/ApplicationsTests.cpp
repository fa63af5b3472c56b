// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeApplications.h"
#include "Platform/OpenUrlPolicy.h"
#include "Platform/Xdg/XdgApplications.h"

#include "EnvironmentScope.h"
#include "EventLoop.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <filesystem>
#include <functional>
#include <optional>

#include <csignal>

using namespace tessellon::platform;
using tessellon::testing::EnvironmentScope;
using tessellon::testing::TemporaryFolder;
using tessellon::testing::waitFor;
namespace fs = std::filesystem;

namespace {

QString qpath(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

QStringList readLines(const fs::path& file)
{
    QFile in(qpath(file));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(in.readAll());
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

// A program that writes its arguments, one a line, to `out` (written under another name and
// renamed, so a reader never sees half of it).
fs::path recorder(const TemporaryFolder& folder, const fs::path& out)
{
    const auto script = folder.write("bin/recorder",
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.string() + ".part' && mv '" + out.string() + ".part' '"
            + out.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// Two application folders: the user's (data home) before the system's (data dirs).
class XdgApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.set("XDG_DATA_HOME", (root / "home").c_str());
        env.set("XDG_DATA_DIRS", ((root / "system").string() + ":relative/ignored").c_str());
        env.set("XDG_CONFIG_HOME", (root / "config").c_str());
        env.set("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
        env.set("LANG", "de_DE.UTF-8");
        env.set("LC_ALL", "");
        env.set("LC_MESSAGES", "");
    }
    void entry(const std::string& where, const std::string& body)
    {
        root.write(where, "[Desktop Entry]\n" + body);
    }

    TemporaryFolder root;
    EnvironmentScope env;
};

TEST_F(XdgApplicationsTest, ListsWhatAMenuWouldShow)
{
    entry("system/applications/org.example.Visible.desktop",
        "Type=Application\nName=Visible\nName[de]=Sichtbar\nIcon=visible\nExec=true %U\nStartupWMClass=visible-app\n");
    entry("system/applications/kde/editor.desktop", "Type=Application\nName=Editor\nExec=true\n");
    entry("system/applications/no-icon.desktop", "Type=Application\nName=No icon\nIcon=missing-icon\nExec=true\n");
    entry("system/applications/nodisplay.desktop", "Type=Application\nName=Helper\nNoDisplay=true\nExec=true\n");
    entry("system/applications/overridden.desktop", "Type=Application\nName=Overridden\nExec=true\n");
    entry("home/applications/overridden.desktop", "Type=Application\nName=Overridden\nHidden=true\n");
    entry("home/applications/replaced.desktop", "Type=Application\nName=Mine\nExec=true\n");
    entry("system/applications/replaced.desktop", "Type=Application\nName=Theirs\nExec=true\n");
    entry("system/applications/kde-only.desktop", "Type=Application\nName=K\nOnlyShowIn=KDE;\nExec=true\n");
    entry("system/applications/gnome-only.desktop", "Type=Application\nName=G\nOnlyShowIn=XFCE;GNOME;\nExec=true\n");
    entry("system/applications/not-gnome.desktop", "Type=Application\nName=N\nNotShowIn=GNOME;\nExec=true\n");
    entry("system/applications/tryexec.desktop", "Type=Application\nName=T\nTryExec=no-such-program-here\nExec=x\n");
    entry("system/applications/link.desktop", "Type=Link\nName=Web\nURL=https://example.com\n");
    entry("system/applications/no-exec.desktop", "Type=Application\nName=Nothing to run\n");
    entry("system/applications/sh.tessellon.Tessellon.desktop", "Type=Application\nName=Tessellon\nExec=tessellon\n");
    root.write("system/applications/garbage.desktop", "not a desktop entry\n\x01\x02");
    root.write("system/applications/readme.txt", "[Desktop Entry]\nType=Application\nName=Text\nExec=true\n");

    XdgApplications apps;
    ASSERT_TRUE(apps.isSupported());
    QStringList listed;
    for (const InstalledApp& app : apps.installed())
        listed << app.id + u'=' + app.name;
    listed.sort();
    EXPECT_EQ(listed,
        (QStringList{QStringLiteral("gnome-only=G"), QStringLiteral("kde-editor=Editor"), QStringLiteral("no-icon=No icon"),
            QStringLiteral("org.example.Visible=Sichtbar"), QStringLiteral("replaced=Mine")}));

    const auto visible = apps.find(QStringLiteral("org.example.Visible"));
    ASSERT_TRUE(visible.has_value());
    EXPECT_EQ(visible->icon, QStringLiteral("visible"));
    EXPECT_EQ(visible->startupWMClass, QStringLiteral("visible-app"));
    EXPECT_EQ(visible->path, qpath(root / "system/applications/org.example.Visible.desktop"));
    EXPECT_TRUE(apps.find(QStringLiteral("nodisplay")).has_value()) << "found, though not shown in menus";
    EXPECT_FALSE(apps.find(QStringLiteral("overridden")).has_value()) << "the user's Hidden entry removes it";
    EXPECT_FALSE(apps.find(QStringLiteral("../applications/replaced")).has_value());
    EXPECT_FALSE(apps.find(QStringLiteral("link")).has_value());

    // Every application find() knows, in one read: menus' rules aside, Hidden and other types out.
    QStringList indexed;
    for (const InstalledApp& app : apps.entries())
        indexed << app.id + u'=' + app.name;
    indexed.sort();
    EXPECT_EQ(indexed,
        (QStringList{QStringLiteral("gnome-only=G"), QStringLiteral("kde-editor=Editor"), QStringLiteral("kde-only=K"),
            QStringLiteral("no-exec=Nothing to run"), QStringLiteral("no-icon=No icon"), QStringLiteral("nodisplay=Helper"),
            QStringLiteral("not-gnome=N"), QStringLiteral("org.example.Visible=Sichtbar"), QStringLiteral("replaced=Mine"),
            QStringLiteral("sh.tessellon.Tessellon=Tessellon"), QStringLiteral("tryexec=T")}));
}

TEST_F(XdgApplicationsTest, AnswersFromItsIndexUntilTheFoldersChange)
{
    entry("system/applications/editor.desktop", "Type=Application\nName=Editor\nExec=true\n");
    entry("system/applications/viewer.desktop", "Type=Application\nName=Viewer\nExec=true\n");

    XdgApplications apps;
    ASSERT_EQ(apps.find(QStringLiteral("editor")).value_or(InstalledApp{}).name, QStringLiteral("Editor"));
    ASSERT_TRUE(waitFor([&] { return apps.isIndexed(); }));

    // Each change is seen by the index of the running application (the user's folder does not exist at first).
    const struct {
        const char* what;
        std::function<void()> change;
        const char* id;
        const char* name; // null: not found
    } steps[] = {
        {"an entry added", [&] { entry("system/applications/player.desktop", "Type=Application\nName=Player\nExec=true\n"); },
            "player", "Player"},
        {"an entry edited in place", [&] { entry("system/applications/editor.desktop", "Type=Application\nName=Writer\nExec=true\n"); },
            "editor", "Writer"},
        {"an entry removed", [&] { fs::remove(root / "system/applications/viewer.desktop"); }, "viewer", nullptr},
        {"the user's folder made, with an entry that hides one",
            [&] { entry("home/applications/sub/player.desktop", "Type=Application\nName=Mine\nExec=true\n"); }, "sub-player", "Mine"},
        {"an entry in the user's new subfolder edited",
            [&] { entry("home/applications/sub/player.desktop", "Type=Application\nName=Hidden\nHidden=true\n"); }, "sub-player",
            nullptr},
        {"an entry hidden by a new one of the user", [&] { entry("home/applications/editor.desktop", "Type=Application\nHidden=true\n"); },
            "editor", nullptr},
    };
    for (const auto& step : steps) {
        step.change();
        const auto seen = [&] {
            const auto found = apps.find(QString::fromUtf8(step.id));
            return apps.isIndexed() && (step.name ? found && found->name == QString::fromUtf8(step.name) : !found);
        };
        EXPECT_TRUE(waitFor(seen)) << step.what;
        bool listed = false;
        for (const InstalledApp& app : apps.entries())
            listed = listed || (app.id == QString::fromUtf8(step.id) && step.name && app.name == QString::fromUtf8(step.name));
        EXPECT_EQ(listed, step.name != nullptr) << step.what;
    }
}

TEST_F(XdgApplicationsTest, FindsIconsInTheThemeBySize)
{
    root.write("system/icons/hicolor/16x16/apps/visible.png", "png");
    root.write("system/icons/hicolor/48x48/apps/visible.png", "png");
    root.write("system/icons/hicolor/scalable/apps/visible.svg", "svg");
    root.write("system/icons/hicolor/32x32/apps/small-only.png", "png");
    root.write("home/icons/Paper/index.theme", "[Icon Theme]\nName=Paper\nInherits=Base,hicolor\n");
    root.write("home/icons/Base/apps/64/themed.svg", "svg");
    root.write("system/icons/hicolor/64x64/apps/themed.png", "png");
    root.write("config/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name=Paper\n");
    root.write("system/pixmaps/old-style.xpm", "xpm");
    const auto absolute = root.write("elsewhere/picture.png", "png");

    XdgApplications apps;
    const struct {
        const char* icon;
        int size;
        std::string file; // below the root; empty for none
    } cases[] = {
        {"visible", 48, "system/icons/hicolor/48x48/apps/visible.png"},
        {"visible", 128, "system/icons/hicolor/scalable/apps/visible.svg"},
        {"small-only", 256, "system/icons/hicolor/32x32/apps/small-only.png"},
        {"themed", 64, "home/icons/Base/apps/64/themed.svg"},
        {"old-style", 48, "system/pixmaps/old-style.xpm"},
        {"missing-icon", 48, ""},
        {"../pixmaps/old-style", 48, ""},
        {"", 48, ""},
    };
    for (const auto& c : cases) {
        const QString expected = c.file.empty() ? QString() : qpath(root / c.file);
        EXPECT_EQ(apps.iconFile(QString::fromUtf8(c.icon), c.size), expected) << c.icon << " at " << c.size;
    }
    EXPECT_EQ(apps.iconFile(qpath(absolute), 48), qpath(absolute));
    EXPECT_EQ(apps.iconFile(qpath(root / "elsewhere/none.png"), 48), QString());
}

TEST_F(XdgApplicationsTest, LaunchesWithoutAShell)
{
    const fs::path out = root / "arguments.txt";
    const fs::path script = recorder(root, out);
    const fs::path pwned = root / "pwned";
    entry("system/applications/recorder.desktop",
        "Type=Application\nName=Recorder\nExec=" + script.string() + " \"a;touch " + pwned.string()
            + "\" $HOME `id` |cat %U\n");
    XdgApplications apps;
    QString error;
    ASSERT_TRUE(apps.launch(QStringLiteral("recorder"),
        {QUrl(QStringLiteral("https://example.com/?q=$(touch%20x)&b=1")), QUrl::fromLocalFile(QStringLiteral("/tmp/a b"))},
        &error))
        << error.toStdString();
    ASSERT_TRUE(waitFor([&] { return fs::exists(out); }));
    EXPECT_EQ(readLines(out),
        (QStringList{QStringLiteral("a;touch ") + qpath(pwned), QStringLiteral("$HOME"), QStringLiteral("`id`"),
            QStringLiteral("|cat"), QStringLiteral("https://example.com/?q=$(touch%20x)&b=1"), QStringLiteral("/tmp/a b")}));
    EXPECT_FALSE(fs::exists(pwned));
}

TEST_F(XdgApplicationsTest, LaunchFailuresSayWhy)
{
    entry("system/applications/absent-program.desktop", "Type=Application\nName=A\nExec=no-such-program-here %u\n");
    entry("system/applications/open-quote.desktop", "Type=Application\nName=B\nExec=true \"open\n");
    entry("system/applications/gone.desktop", "Type=Application\nName=C\nHidden=true\nExec=true\n");
    const struct {
        const char* id;
        const char* error;
    } cases[] = {
        {"absent-program", "the application's program is not installed"},
        {"open-quote", "the application's command line cannot be read"},
        {"gone", "no application called gone"},
        {"never-installed", "no application called never-installed"},
    };
    XdgApplications apps;
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(apps.launch(QString::fromUtf8(c.id), {}, &error)) << c.id;
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
}

TEST(OpenUrlPolicy, AllowsOnlySafeAddresses)
{
    TemporaryFolder folder;
    const auto text = folder.write("notes.txt", "hello");
    const auto program = folder.write("run.sh", "#!/bin/sh\necho hi\n");
    fs::permissions(program, fs::perms::owner_all);
    const auto script = folder.write("plain-script.sh", "#!/bin/sh\necho hi\n");
    const auto entry = folder.write("app.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");
    const auto renamedEntry = folder.write("innocent.txt.desktop", "[Desktop Entry]\nExec=x\n");
    fs::create_symlink(program, folder / "link-to-program");
    fs::create_symlink(text, folder / "link-to-text");

    const struct {
        QUrl url;
        bool allowed;
    } cases[] = {
        {QUrl(QStringLiteral("https://example.com/a?b=c")), true},
        {QUrl(QStringLiteral("http://example.com")), true},
        {QUrl(QStringLiteral("mailto:someone@example.com")), true},
        {QUrl(QStringLiteral("tessellon://widget/pomodoro")), true},
        {QUrl::fromLocalFile(qpath(folder.path())), true},
        {QUrl::fromLocalFile(qpath(text)), true},
        {QUrl::fromLocalFile(qpath(folder / "link-to-text")), true},
        {QUrl::fromLocalFile(qpath(program)), false},
        {QUrl::fromLocalFile(qpath(folder / "link-to-program")), false},
        {QUrl::fromLocalFile(qpath(script)), false},
        {QUrl::fromLocalFile(qpath(entry)), false},
        {QUrl::fromLocalFile(qpath(renamedEntry)), false},
        {QUrl::fromLocalFile(qpath(folder / "absent.txt")), false},
        {QUrl::fromLocalFile(QStringLiteral("/dev/null")), false},
        {QUrl(QStringLiteral("file://other.host/etc/hosts")), false},
        {QUrl(QStringLiteral("javascript:alert(1)")), false},
        {QUrl(QStringLiteral("ftp://example.com/file")), false},
        {QUrl(QStringLiteral("vscode://file/etc/passwd")), false},
        {QUrl(QStringLiteral("https:///no-host")), false},
        {QUrl(QStringLiteral("no scheme at all")), false},
        {QUrl(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openUrlRefusal(c.url).isEmpty(), c.allowed) << c.url.toString().toStdString();
}

TEST(XdgApplicationsOpen, HandsTheAddressOnAsOneArgument)
{
    TemporaryFolder folder;
    const fs::path out = folder / "arguments.txt";
    XdgApplications apps(nullptr, qpath(recorder(folder, out)));
    QString error;
    EXPECT_FALSE(apps.openUrl(QUrl(QStringLiteral("smb://server/share")), &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(apps.openUrl(QUrl(QStringLiteral("https://example.com/a b?x=`id`;$(id)")), &error)) << error.toStdString();
    ASSERT_TRUE(waitFor([&] { return fs::exists(out); }));
    EXPECT_EQ(readLines(out), QStringList{QStringLiteral("https://example.com/a%20b?x=%60id%60;$(id)")});
}

// Join must say why a link did not open: the answer waits for xdg-open's exit and reads its status.
// An opener still running after its budget has become the application it started and stays.
TEST(XdgApplicationsOpen, SaysWhyTheOpenerFailed)
{
    struct Case {
        const char* name;
        std::string body; // of the stand-in xdg-open
        QString why;
    };
    const Case cases[] = {
        {"no handler", "exit 3", QStringLiteral("no application is set up to open it")},
        {"the handler failed", "exit 4", QStringLiteral("the application for it failed to open it")},
        {"some other status", "exit 9", QStringLiteral("the opener ended with status 9")},
        {"opened", "exit 0", QString()},
        {"still running", "echo $$ > \"$0.pid\"; exec sleep 600", QString()},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        const auto opener = folder.write("bin/xdg-open", "#!/bin/sh\n" + c.body + "\n");
        fs::permissions(opener, fs::perms::owner_all);
        EnvironmentScope env;
        env.set("PATH", QByteArray((folder / "bin").c_str()) + ":/usr/bin:/bin");
        XdgApplications apps;
        std::optional<QString> why;
        apps.openUrlThen(QUrl(QStringLiteral("https://meet.example.com/abc")), [&](QString text) { why = text; });
        EXPECT_FALSE(why) << c.name << ": answered before the opener ended";
        ASSERT_TRUE(waitFor([&] { return why.has_value(); }, 15000)) << c.name;
        EXPECT_EQ(*why, c.why) << c.name;
        if (fs::exists(folder / "bin/xdg-open.pid")) {
            const auto pid = readLines(folder / "bin/xdg-open.pid").value(0).toInt();
            ASSERT_GT(pid, 0);
            EXPECT_EQ(::kill(pid, 0), 0) << "the application the opener became was stopped";
            ::kill(pid, SIGTERM);
        }
    }
    // A refused address is answered at once, without an opener.
    XdgApplications apps(nullptr, QStringLiteral("/nonexistent/opener"));
    std::optional<QString> why;
    apps.openUrlThen(QUrl(QStringLiteral("smb://server/share")), [&](QString text) { why = text; });
    ASSERT_TRUE(why);
    EXPECT_FALSE(why->isEmpty());
}

TEST(FakeApplications, KeepsTheContract)
{
    FakeApplications fake;
    fake.setInstalled({{QStringLiteral("notes"), QStringLiteral("Notes"), QStringLiteral("/a/notes.desktop"), {}, {}}});
    QString error;
    EXPECT_FALSE(fake.launch(QStringLiteral("other"), {}, &error));
    EXPECT_EQ(error, QStringLiteral("no application called other"));
    EXPECT_TRUE(fake.launch(QStringLiteral("notes")));
    EXPECT_FALSE(fake.openUrl(QUrl(QStringLiteral("javascript:alert(1)"))));
    EXPECT_TRUE(fake.openUrl(QUrl(QStringLiteral("https://example.com"))));
    EXPECT_EQ(fake.launched().size(), 1);
    EXPECT_EQ(fake.opened(), QList<QUrl>{QUrl(QStringLiteral("https://example.com"))});
}

} // namespace
