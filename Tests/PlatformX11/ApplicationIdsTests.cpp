// SPDX-License-Identifier: MIT
#include "Platform/ApplicationIds.h"
#include "Platform/ApplicationSet.h"
#include "TessellonCore/PrivateSites.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <algorithm>
#include <atomic>
#include <future>

using namespace tessellon::platform;

namespace {

void writeEntry(const QString& folder, const QString& relative, const QByteArray& body)
{
    const QString path = folder + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const bool named = body.startsWith("Name=") || body.contains("\nName=");
    file.write("[Desktop Entry]\nType=Application\n" + QByteArray(named ? "" : "Name=X\n") + body);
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

// An application whose desktop entry says it is a web browser is one, whatever its name: by its
// category or by the web addresses it opens. A hidden entry, or one for mail links, is not.
TEST(ApplicationIds, EntriesThatSayTheyAreWebBrowsersMakeTheirApplicationsBrowsers)
{
    using tessellon::core::BrowserFamily;
    using tessellon::core::browserFamily;
    QTemporaryDir folder;
    writeEntry(folder.path(), QStringLiteral("org.example.Surfer.desktop"), "Exec=surfer %u\nCategories=Network;WebBrowser;\n");
    writeEntry(folder.path(), QStringLiteral("links-viewer.desktop"), "Exec=lv %u\nMimeType=text/html;x-scheme-handler/http;\n");
    writeEntry(folder.path(), QStringLiteral("secure-viewer.desktop"), "Exec=sv %u\nMimeType=x-scheme-handler/https\n");
    writeEntry(folder.path(), QStringLiteral("retired-browser.desktop"), "Exec=rb\nCategories=WebBrowser;\nHidden=true\n");
    writeEntry(folder.path(), QStringLiteral("mailer.desktop"), "Exec=mailer %u\nCategories=Network;Email;\nMimeType=x-scheme-handler/mailto;\n");
    const ApplicationIds ids(QStringList{folder.path()});

    const std::pair<const char*, BrowserFamily> cases[] = {
        {"org.example.Surfer", BrowserFamily::other},
        {"org.example.surfer", BrowserFamily::other},
        {"links-viewer", BrowserFamily::other},
        {"secure-viewer", BrowserFamily::other},
        {"retired-browser", BrowserFamily::none},
        {"mailer", BrowserFamily::none},
        // Known families keep their own rules, entry or not.
        {"org.gnome.Epiphany", BrowserFamily::epiphany},
        {"firefox", BrowserFamily::firefox},
    };
    for (const auto& [id, family] : cases)
        EXPECT_EQ(browserFamily(id), family) << id;
    // The window of such an entry resolves to the entry's id, which is the browser's.
    EXPECT_EQ(browserFamily(ids.resolve({{}, {}, QStringLiteral("surfer"), QStringLiteral("org.example.Surfer"), {}}).toStdString()),
        BrowserFamily::other);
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

// A program copied under another name keeps its class but not always its case, and its
// executable matches no Exec line: the entry is still found by its StartupWMClass, id or Name.
TEST(ApplicationIds, RenamedProgramsResolveByClassInAnyCase)
{
    QTemporaryDir folder;
    writeEntry(folder.path(), QStringLiteral("org.keepassxc.KeePassXC.desktop"),
        "Name=KeePassXC\nExec=keepassxc %f\nStartupWMClass=keepassxc\n");
    writeEntry(folder.path(), QStringLiteral("org.example.Notes.desktop"), "Name=Jotter\nExec=notes\n");
    writeEntry(folder.path(), QStringLiteral("chat-a.desktop"), "Name=Chat\nExec=chat-a\n");
    writeEntry(folder.path(), QStringLiteral("chat-b.desktop"), "Name=Chat\nExec=chat-b\n");
    writeEntry(folder.path(), QStringLiteral("mailer.desktop"), "Name=Mailer\nExec=mailer\nStartupWMClass=MailWindow\n");
    const ApplicationIds ids(QStringList{folder.path()});

    const IdsCase cases[] = {
        {"class in another case", {{}, {}, QStringLiteral("vault"), QStringLiteral("KeePassXC"), QStringLiteral("vault")}, "org.keepassxc.KeePassXC"},
        {"instance in another case", {{}, {}, QStringLiteral("KEEPASSXC"), QStringLiteral("Vault"), QStringLiteral("vault")}, "org.keepassxc.KeePassXC"},
        {"exact class still first", {{}, {}, QStringLiteral("keepassxc"), QStringLiteral("keepassxc"), QStringLiteral("keepassxc")}, "org.keepassxc.KeePassXC"},
        {"name of an entry without a class", {{}, {}, QStringLiteral("jot"), QStringLiteral("jotter"), QStringLiteral("jot")}, "org.example.Notes"},
        {"executable before name", {{}, {}, QStringLiteral("jot"), QStringLiteral("Jotter"), QStringLiteral("chat-a")}, "chat-a"},
        {"a name two entries share", {{}, {}, QStringLiteral("chat"), QStringLiteral("Chat"), QStringLiteral("talk")}, "Chat"},
        {"an entry's class is not matched by its name", {{}, {}, QStringLiteral("mailer"), QStringLiteral("Mailer"), QStringLiteral("mail")}, "Mailer"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids.resolve(c.hints).toStdString(), c.expected) << c.name;
}

// A private list names an application however its windows' ids come out: by an installed entry,
// or by the class when the entry is missing or another one claimed the window.
TEST(ApplicationSet, ListedNamesMatchIdsHoweverTheyWereResolved)
{
    QTemporaryDir folder;
    writeEntry(folder.path(), QStringLiteral("org.keepassxc.KeePassXC.desktop"),
        "Name=KeePassXC\nExec=keepassxc %f\nStartupWMClass=keepassxc\n");
    writeEntry(folder.path(), QStringLiteral("vault.desktop"), "Name=Vault\nExec=vault\nStartupWMClass=KeePassXC\n");
    writeEntry(folder.path(), QStringLiteral("org.example.Editor.desktop"), "Name=Editor\nExec=editor\n");
    writeEntry(folder.path(), QStringLiteral("gone.desktop"), "Name=Vanished\nExec=gone\nHidden=true\n");
    const ApplicationIds ids(QStringList{folder.path()});

    struct Case {
        const char* name;
        QStringList listed;
        const char* id;
        bool expected;
    };
    const Case cases[] = {
        {"the id itself", {QStringLiteral("org.keepassxc.KeePassXC")}, "org.keepassxc.KeePassXC", true},
        {"the id in another case", {QStringLiteral("ORG.KEEPASSXC.KEEPASSXC")}, "org.keepassxc.KeePassXC", true},
        {"the class of the resolved entry", {QStringLiteral("keepassxc")}, "org.keepassxc.KeePassXC", true},
        {"the name of the resolved entry", {QStringLiteral("editor")}, "org.example.Editor", true},
        {"an entry id for the bare class", {QStringLiteral("org.keepassxc.KeePassXC")}, "KeePassXC", true},
        {"an entry id for another entry claiming its class", {QStringLiteral("org.keepassxc.KeePassXC")}, "vault", true},
        {"an entry id for its name as a bare class", {QStringLiteral("org.example.Editor")}, "Editor", true},
        {"another application", {QStringLiteral("org.keepassxc.KeePassXC")}, "org.example.Editor", false},
        {"a part of a name", {QStringLiteral("keepass")}, "org.keepassxc.KeePassXC", false},
        {"a hidden entry names nothing else", {QStringLiteral("gone")}, "Vanished", false},
        {"an empty id", {QStringLiteral("")}, "", false},
        {"an empty list", {}, "org.keepassxc.KeePassXC", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplicationSet(c.listed, &ids).contains(std::string_view(c.id)), c.expected) << c.name;
        EXPECT_EQ(ApplicationSet(c.listed, &ids).contains(QString::fromUtf8(c.id)), c.expected) << c.name;
    }
    // Without the installed entries, ids are compared in any case only.
    EXPECT_TRUE(ApplicationSet({QStringLiteral("KeePassXC")}).contains(std::string_view("keepassxc")));
    EXPECT_FALSE(ApplicationSet({QStringLiteral("keepassxc")}).contains(std::string_view("org.keepassxc.KeePassXC")));
}

// Answers are kept per id for as long as the list stays: a new list answers anew, while a copy
// of the old one keeps answering for the old list.
TEST(ApplicationSet, AnAnswerKeptForAnIdLastsOnlyAsLongAsItsList)
{
    QTemporaryDir folder;
    writeEntry(folder.path(), QStringLiteral("org.keepassxc.KeePassXC.desktop"),
        "Name=KeePassXC\nExec=keepassxc %f\nStartupWMClass=keepassxc\n");
    const ApplicationIds ids(QStringList{folder.path()});
    const QString vault = QStringLiteral("org.keepassxc.KeePassXC");
    const QString editor = QStringLiteral("org.example.Editor");

    ApplicationSet privateApps({QStringLiteral("keepassxc")}, &ids);
    for (int ask = 0; ask < 2; ++ask) {
        EXPECT_TRUE(privateApps.contains(vault)) << "ask " << ask;
        EXPECT_FALSE(privateApps.contains(editor)) << "ask " << ask;
    }
    const ApplicationSet before = privateApps;
    privateApps = ApplicationSet({QStringLiteral("org.example.editor")}, &ids);
    EXPECT_FALSE(privateApps.contains(vault));
    EXPECT_TRUE(privateApps.contains(editor));
    EXPECT_TRUE(before.contains(vault));
    EXPECT_FALSE(before.contains(editor));
    // The same id asked of the two lists in turn, each time: each answers for its own.
    const std::string vaultId = vault.toStdString();
    for (int ask = 0; ask < 2; ++ask) {
        EXPECT_FALSE(privateApps.contains(std::string_view(vaultId))) << "ask " << ask;
        EXPECT_TRUE(before.contains(std::string_view(vaultId))) << "ask " << ask;
        EXPECT_FALSE(privateApps.contains(vault)) << "ask " << ask;
        EXPECT_TRUE(before.contains(vault)) << "ask " << ask;
    }
    // A list made where the one before it was, and asked the same: it answers for itself.
    for (const bool listed : {true, false, true, false}) {
        const ApplicationSet made({listed ? QStringLiteral("keepassxc") : QStringLiteral("org.example.editor")}, &ids);
        EXPECT_EQ(made.contains(std::string_view(vaultId)), listed);
        EXPECT_EQ(made.contains(vault), listed);
    }
}

// The application reads the entries on a worker while the island comes up. A private list made on
// the GUI thread before they are read is made at once, and what is asked meanwhile on other threads
// is answered from the entries once they are read, never from none: a window of class "keepassxc"
// is then still the listed "org.keepassxc.KeePassXC".
TEST(ApplicationIds, AnswersAskedBeforeTheReadEndsAreTheReadOnes)
{
    using namespace std::chrono_literals;
    QTemporaryDir folder;
    writeEntry(folder.path(), QStringLiteral("org.keepassxc.KeePassXC.desktop"),
        "Name=KeePassXC\nExec=keepassxc %f\nStartupWMClass=keepassxc\n");
    const QStringList folders{folder.path()};
    const WindowHints window{{}, {}, QStringLiteral("keepassxc"), QStringLiteral("keepassxc"), {}};

    const auto ids = ApplicationIds::unread();
    auto made = std::async(std::launch::async, [&] { return ApplicationSet({QStringLiteral("org.keepassxc.KeePassXC")}, ids.get()); });
    if (made.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "making the set waited for the read";
        ids->read(folders);
    }
    const ApplicationSet privateApps = made.get();
    auto resolved = std::async(std::launch::async, [&] { return ids->resolve(window); });
    auto isPrivate = std::async(std::launch::async, [&] { return privateApps.contains(QStringLiteral("keepassxc")); });
    EXPECT_EQ(resolved.wait_for(100ms), std::future_status::timeout) << "answered before the read";
    EXPECT_FALSE(ids->isRead());
    ids->read(folders);
    EXPECT_EQ(resolved.get(), QStringLiteral("org.keepassxc.KeePassXC"));
    EXPECT_TRUE(isPrivate.get());

    const auto onWorker = ApplicationIds::unread();
    onWorker->readOnWorker(folders);
    EXPECT_EQ(onWorker->resolve(window), QStringLiteral("org.keepassxc.KeePassXC"));
    EXPECT_TRUE(onWorker->isRead());
}

// A first read that does not end (a folder that hangs) holds no thread that asks for ever: past
// the wait the window goes by its class, and once the read ends it is asked again (a new
// generation) and goes by its entry.
TEST(ApplicationIds, AnswersWaitForTheFirstReadOnlySoLong)
{
    using namespace std::chrono_literals;
    QTemporaryDir folder;
    writeEntry(folder.path(), QStringLiteral("org.keepassxc.KeePassXC.desktop"), "Name=KeePassXC\nExec=keepassxc %f\nStartupWMClass=keepassxc\n");
    const WindowHints window{{}, {}, QStringLiteral("keepassxc"), QStringLiteral("keepassxc"), {}};
    const auto ids = ApplicationIds::unread();
    const auto before = ids->generation();
    auto resolved = std::async(std::launch::async, [&] { return ids->resolve(window); });
    auto named = std::async(std::launch::async, [&] { return ids->foldedNames(QStringLiteral("org.keepassxc.KeePassXC")); });
    const bool answered = resolved.wait_for(ApplicationIds::firstReadWait + 20s) == std::future_status::ready
        && named.wait_for(5s) == std::future_status::ready;
    // One that gave up is enough: the next answers do not wait again.
    auto again = std::async(std::launch::async, [&] { return ids->resolve(window); });
    const bool answeredAtOnce = answered && again.wait_for(1s) == std::future_status::ready;
    // Without an answer the read lets them go, so that the test ends.
    ids->read(QStringList{folder.path()});
    ASSERT_TRUE(answered) << "the answers wait for the first read without a limit";
    EXPECT_TRUE(answeredAtOnce) << "each answer waits for the read again";
    EXPECT_EQ(again.get(), QStringLiteral("keepassxc"));
    EXPECT_EQ(resolved.get(), QStringLiteral("keepassxc"));
    EXPECT_EQ(named.get(), QStringList{QStringLiteral("org.keepassxc.keepassxc")});
    EXPECT_GT(ids->generation(), before);
    EXPECT_EQ(ids->resolve(window), QStringLiteral("org.keepassxc.KeePassXC"));
}

// A browser installed while the application runs: its window, resolved by its class before, is
// its entry's once the entries are read again, a browser of the names its entry gives, and a list
// that names it matches it; the listeners hear of each read.
TEST(ApplicationIds, EntriesInstalledWhileRunningAreReadAgain)
{
    using namespace std::chrono_literals;
    using tessellon::core::BrowserFamily;
    QTemporaryDir folder;
    writeEntry(folder.path(), QStringLiteral("org.example.Editor.desktop"), "Name=Editor\nExec=editor\n");
    const ApplicationIds ids(QStringList{folder.path()});
    const WindowHints falkon{{}, {}, QStringLiteral("falkon"), QStringLiteral("Falkon"), QStringLiteral("falkon")};
    const ApplicationSet listed({QStringLiteral("org.kde.falkon")}, &ids);
    EXPECT_EQ(ids.resolve(falkon), QStringLiteral("Falkon"));
    EXPECT_EQ(tessellon::core::browserFamily("Falkon"), BrowserFamily::none);
    EXPECT_FALSE(listed.contains(QStringLiteral("Falkon")));
    EXPECT_FALSE(listed.contains(std::string_view("Falkon")));

    std::promise<void> heard;
    std::atomic<int> reads = 0;
    const auto handle = ids.addListener([&] {
        if (++reads == 1)
            heard.set_value();
    });
    const auto before = ids.generation();
    writeEntry(folder.path(), QStringLiteral("org.kde.falkon.desktop"),
        "Name=Falkon\nName[pl]=Przegl\xc4\x85\x64\x61rka Falkon\nExec=falkon %u\nCategories=Network;WebBrowser;\n");
    ids.readAgain();
    ASSERT_EQ(heard.get_future().wait_for(10s), std::future_status::ready) << "no listener heard the read";
    ids.removeListener(handle);
    EXPECT_GT(ids.generation(), before);
    EXPECT_EQ(ids.resolve(falkon), QStringLiteral("org.kde.falkon"));
    EXPECT_EQ(tessellon::core::browserFamily("org.kde.falkon"), BrowserFamily::other);
    const auto names = tessellon::core::webBrowserNames("org.kde.falkon");
    for (const char* name : {"org.kde.falkon", "Falkon", "Przegl\xc4\x85\x64\x61rka Falkon"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // The set made before answers from the entries as they are now, its kept answers too.
    EXPECT_TRUE(listed.contains(QStringLiteral("Falkon")));
    EXPECT_TRUE(listed.contains(std::string_view("Falkon")));
    EXPECT_TRUE(listed.contains(QStringLiteral("org.kde.falkon")));
    EXPECT_FALSE(listed.contains(QStringLiteral("org.example.Editor")));

    // A change told while the first read still goes on (as at the application's start) is read
    // once that read is done: the read may have passed the folder before the change.
    const auto starting = ApplicationIds::unread();
    std::promise<void> readLater;
    std::atomic<int> later = 0;
    const auto told = starting->addListener([&] {
        if (++later == 1)
            readLater.set_value();
    });
    starting->readAgain();
    starting->read(QStringList{folder.path()});
    EXPECT_EQ(readLater.get_future().wait_for(10s), std::future_status::ready) << "the change before the first read was lost";
    starting->removeListener(told);
}

// A program that several entries name (an editor and its settings) under a class of the user's
// choosing: the window is listed when any of those entries is, by its id, class or name.
TEST(ApplicationSet, AWindowOfAProgramSeveralEntriesNameIsListedByAnyOfThem)
{
    QTemporaryDir folder;
    writeEntry(folder.path(), QStringLiteral("org.xfce.mousepad.desktop"), "Name=Mousepad\nExec=mousepad %F\n");
    writeEntry(folder.path(), QStringLiteral("org.xfce.mousepad-settings.desktop"), "Name=Mousepad Settings\nExec=mousepad --preferences\n");
    writeEntry(folder.path(), QStringLiteral("org.example.Editor.desktop"), "Name=Editor\nExec=editor\n");
    const ApplicationIds ids(QStringList{folder.path()});
    const QString notes = QStringLiteral("Notes");
    // Asked before any window of the class was seen: answered anew once one is.
    const ApplicationSet early({QStringLiteral("org.xfce.mousepad")}, &ids);
    EXPECT_FALSE(early.contains(notes));
    EXPECT_FALSE(early.contains(std::string_view("Notes")));
    ASSERT_EQ(ids.resolve({{}, {}, QStringLiteral("mousepad"), notes, QStringLiteral("mousepad")}), notes);
    EXPECT_TRUE(early.contains(notes));
    EXPECT_TRUE(early.contains(std::string_view("Notes")));

    const std::pair<const char*, bool> cases[] = {
        {"org.xfce.mousepad", true},
        {"org.xfce.mousepad-settings", true},
        {"Mousepad", true},
        {"mousepad settings", true},
        {"notes", true},
        {"org.example.Editor", false},
        {"mouse", false},
    };
    for (const auto& [listed, expected] : cases)
        EXPECT_EQ(ApplicationSet({QString::fromUtf8(listed)}, &ids).contains(notes), expected) << listed;
    // Another program's window of another class is not taken in.
    ASSERT_EQ(ids.resolve({{}, {}, QStringLiteral("editor2"), QStringLiteral("Scratch"), QStringLiteral("editor2")}), QStringLiteral("Scratch"));
    EXPECT_FALSE(ApplicationSet({QStringLiteral("org.xfce.mousepad")}, &ids).contains(QStringLiteral("Scratch")));
}

// Another program that keeps renaming its window (6,000 classes) forgets only its own oldest: the
// class of a listed program's window still open stays taken in.
TEST(ApplicationSet, AnotherProgramsFloodOfClassesKeepsAListedWindowsClass)
{
    QTemporaryDir folder;
    writeEntry(folder.path(), QStringLiteral("org.xfce.mousepad.desktop"), "Name=Mousepad\nExec=mousepad %F\n");
    writeEntry(folder.path(), QStringLiteral("org.xfce.mousepad-settings.desktop"), "Name=Mousepad Settings\nExec=mousepad --preferences\n");
    writeEntry(folder.path(), QStringLiteral("com.brave.Browser.desktop"), "Name=Brave\nExec=brave %U\n");
    writeEntry(folder.path(), QStringLiteral("com.brave.Browser-incognito.desktop"), "Name=Brave (incognito)\nExec=brave --incognito\n");
    const ApplicationIds ids(QStringList{folder.path()});
    const QString notes = QStringLiteral("PrivateNotes");
    ASSERT_EQ(ids.resolve({{}, {}, QStringLiteral("mousepad"), notes, QStringLiteral("mousepad")}), notes);
    const ApplicationSet listed({QStringLiteral("org.xfce.mousepad")}, &ids);
    EXPECT_TRUE(listed.contains(notes));
    for (int i = 0; i < 6000; ++i) {
        const QString renamed = QStringLiteral("Flood%1").arg(i);
        ASSERT_EQ(ids.resolve({{}, {}, QStringLiteral("brave-bin"), renamed, QStringLiteral("brave")}), renamed);
    }
    EXPECT_TRUE(listed.contains(notes)) << "the flood forgot another program's class";
    EXPECT_TRUE(ApplicationSet({QStringLiteral("com.brave.Browser")}, &ids).contains(QStringLiteral("Flood5999")));
    EXPECT_FALSE(ApplicationSet({QStringLiteral("com.brave.Browser")}, &ids).contains(QStringLiteral("Flood0"))) << "kept without bound";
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
