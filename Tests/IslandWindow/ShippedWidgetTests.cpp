// SPDX-License-Identifier: MIT
// Shipped widgets on the real island, opened by their real shortcuts in the orders a user meets:
// with a dialog of the main window open, and right after a copy.
#include "WindowFixture.h"

#include "Platform/X11/X11Clipboard.h"
#include "Support/ChildProcess.h"
#include "Support/ShortcutSetup.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Island/IslandView.h"
#include "Tessellon/Widgets/Runtime/WatchSources.h"
#include "TessellonCore/DataPaths.h"
#include "Support/TestSeed.h"

#include <QDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <filesystem>
#include <iostream>
#include <random>

#include <csignal>
#include <sys/wait.h>

namespace tessellon::widgets::testing {
namespace {

using tessellon::testing::XSession;

// Counts the times Qt tells a window that a modal one blocks it.
class BlockedCount final : public QObject {
public:
    int blocked = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked)
            ++blocked;
        return QObject::eventFilter(watched, event);
    }
};

class ShippedWidgetTest : public WindowTest {
protected:
    void TearDown() override
    {
        for (const pid_t copier : copiers) {
            ::kill(copier, SIGTERM);
            ::waitpid(copier, nullptr, 0);
        }
        keys.reset();
        controller.reset();
        dialog.reset();
        mainWindow.reset();
        WindowTest::TearDown();
    }

    // The shipped widget's folder as the application ships it.
    void ship(const std::string& id)
    {
        const auto from = std::filesystem::path(TESSELLON_SOURCE_DIR) / "Resources/widgets/library" / id;
        std::filesystem::create_directories(shipped / "library" / id);
        std::filesystem::copy(from, shipped / "library" / id, std::filesystem::copy_options::recursive);
    }
    // The island and its controller; the watches hear the clipboard when one is given.
    void startIsland(platform::Clipboard* clipboard = nullptr)
    {
        makeWindow();
        defaults->setString(QStringLiteral("fallbackWidget"), QString());
        WatchFacilities facilities;
        facilities.clipboard = clipboard;
        // The test's own copies, all of which may be read (the recording judges them in the application).
        facilities.clipboardMayBeRead = [](std::uint64_t) { return std::optional(true); };
        controller = std::make_unique<WidgetController>(*window, *defaults, shipped.path(), nullptr, WidgetController::Log{}, nullptr,
            std::make_unique<WidgetRuntime>(*model, nullptr, std::make_unique<WatchSources>(std::move(facilities))));
        controller->start({});
        ASSERT_TRUE(controller->runtime().errors().empty()) << controller->runtime().errors().front();
        keys = std::make_unique<tessellon::testing::AttachedKeyTap>(*controller);
        ASSERT_TRUE(keys->attach());
    }
    // A main window of ours with a dialog in front of it, modal as QDialog::exec makes it.
    void openDialog()
    {
        mainWindow = std::make_unique<QWidget>();
        mainWindow->setWindowTitle(QStringLiteral("Tessellon main"));
        mainWindow->setGeometry(200, 300, 700, 500);
        mainWindow->installEventFilter(&mainBlocked);
        mainWindow->show();
        dialog = std::make_unique<QDialog>(mainWindow.get());
        dialog->setWindowTitle(QStringLiteral("Add App"));
        search = new QLineEdit(dialog.get());
        auto* layout = new QVBoxLayout(dialog.get());
        layout->addWidget(search);
        dialog->resize(360, 120);
        dialog->setModal(true);
        dialog->show();
        ASSERT_TRUE(waitFor([&] { return dialog->isActiveWindow() && search->hasFocus(); }, 8000)) << "the dialog has the keyboard";
    }

    std::string shown() const { return tessellon::testing::shownState(*controller); }
    std::string data(const std::string& key) const
    {
        const auto& values = controller->runtime().data();
        const auto found = values.find(key);
        return found != values.end() && found->second.string() ? *found->second.string() : std::string();
    }
    std::string resultText() const
    {
        const auto& values = controller->runtime().data();
        const auto result = values.find("result");
        if (result == values.end() || !result->second.object())
            return {};
        const auto text = result->second.object()->find("text");
        return text != result->second.object()->end() && text->second.string() ? *text->second.string() : std::string();
    }

    tessellon::testing::TemporaryFolder shipped;
    std::unique_ptr<WidgetController> controller;
    std::unique_ptr<tessellon::testing::AttachedKeyTap> keys;
    std::unique_ptr<QWidget> mainWindow;
    std::unique_ptr<QDialog> dialog;
    QLineEdit* search = nullptr;
    BlockedCount mainBlocked;
    std::vector<pid_t> copiers;
};

// A dialog of the main window is open and has the keyboard. App Notes opens by its shortcut, takes
// what is typed and stores the line; Escape gives the keyboard back to the dialog. Then a widget's
// card opens under the pointer and its key acts. The dialog keeps the main window blocked all along,
// and gets none of the island's keys.
TEST_F(ShippedWidgetTest, TheIslandWorksWhileADialogOfTheMainWindowIsOpen)
{
    REQUIRE_X_SESSION("xdotool", "jq");
    ship("app-notes");
    shipped.write("library/deck/widget.json", R"({"id": "deck", "initial": "main", "states": {"main": {
        "compact": {"leading": {"symbol": "bolt.fill"}}, "expanded": {"blocks": [{"text": "Deck"}]},
        "keys": [{"key": "k", "label": "Hit", "do": [{"set": {"hits": "{{ hits | }}k"}}]}]}}})");
    shipped.write("library.json", R"({"on": ["app-notes", "deck"]})");
    startIsland();
    // The dialog is ours: App Notes keeps its note for Tessellon.
    controller->contextChanged(std::nullopt, std::string("sh.tessellon.Tessellon"));
    BlockedCount islandBlocked;
    window->installEventFilter(&islandBlocked);
    openDialog();
    xdotool({"type", "--delay", "15", "abc"});
    ASSERT_TRUE(waitFor([&] { return search->text() == QStringLiteral("abc"); })) << search->text().toStdString();
    EXPECT_GE(mainBlocked.blocked, 1) << "the dialog is modal to the main window";

    const auto note = core::DataPaths::widgetData() / "app-notes" / "sh.tessellon.Tessellon.txt";
    xdotool({"key", "ctrl+alt+n"});
    ASSERT_TRUE(waitFor([&] { return shown() == "app-notes.note"; }, 10000)) << shown();
    EXPECT_TRUE(waitFor([&] { return window->hasKeyboard(); })) << "the island took the keyboard";
    xdotool({"type", "--delay", "15", "kept beside a dialog"});
    xdotool({"key", "Return"});
    EXPECT_TRUE(waitFor([&] { return resultText() == "kept beside a dialog"; }, 10000)) << resultText();
    window->view().settle();
    pump(150);
    screenshot("app-notes-beside-a-dialog");
    EXPECT_EQ(tessellon::testing::readFile(note), "kept beside a dialog\n");
    EXPECT_EQ(search->text().toStdString(), "abc") << "the dialog got none of it";
    EXPECT_EQ(islandBlocked.blocked, 0) << "the island is a surface of its own";

    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return shown().empty(); })) << shown();
    EXPECT_TRUE(waitFor([&] { return dialog->isActiveWindow(); })) << "the keyboard went back to the dialog";
    xdotool({"type", "--delay", "15", "d"});
    EXPECT_TRUE(waitFor([&] { return search->text() == QStringLiteral("abcd"); })) << search->text().toStdString();

    WidgetRuntime::Opening byItself;
    byItself.asTask = false;
    ASSERT_TRUE(controller->runtime().open("deck", byItself));
    window->view().settle();
    pump(50);
    const QPoint over = window->islandRect().center().toPoint();
    xdotool({"mousemove", std::to_string(over.x()), std::to_string(over.y())});
    EXPECT_TRUE(waitFor([&] { return model->isExpanded(); })) << "hovering opens the card";
    xdotool({"key", "k"});
    EXPECT_TRUE(waitFor([&] { return data("hits") == "k"; })) << data("hits");
    xdotool({"mousemove", "1400", "900"});
    EXPECT_TRUE(waitFor([&] { return !model->isExpanded(); }));
    EXPECT_EQ(search->text().toStdString(), "abcd");
    EXPECT_EQ(islandBlocked.blocked, 0);
    EXPECT_TRUE(dialog->isVisible() && dialog->isModal());
}

// Copy, then the clipboard's shortcut while "Copied" still shows, as users do: the history opens
// over the flash that showed by itself and stays; the shortcut again puts away what the user
// opened. The pause between the copy and the press is random (seeded per run), before and after
// the flash ends by itself.
TEST_F(ShippedWidgetTest, TheClipboardsShortcutRightAfterACopyOpensItsHistory)
{
    REQUIRE_X_SESSION("xdotool", "xclip", "jq");
    ship("clipboard");
    shipped.write("library.json", R"({"on": ["clipboard"]})");
    platform::x11::X11Clipboard clipboard(*ids);
    startIsland(&clipboard);

    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const int pauses[] = {0, 700, int(random() % 2500), int(random() % 2500)};
    for (int round = 0; round < int(std::size(pauses)); ++round) {
        SCOPED_TRACE("pause " + std::to_string(pauses[round]) + " ms");
        const std::string text = "copied " + std::to_string(round) + " " + std::to_string(random());
        shipped.write("copy.txt", text);
        // In the foreground: it serves the copy until the next one takes the clipboard.
        copiers.push_back(tessellon::testing::spawnProcess(
            {QStandardPaths::findExecutable(QStringLiteral("xclip")).toStdString(), "-quiet", "-selection", "clipboard", "-i",
             (shipped / "copy.txt").string()},
            {}, -1, -1, -1));
        ASSERT_TRUE(waitFor([&] { return shown() == "clipboard.copied"; }, 10000)) << shown();
        pump(pauses[round]);
        xdotool({"key", "ctrl+alt+v"});
        ASSERT_TRUE(waitFor([&] { return shown() == "clipboard.history"; })) << shown();
        pump(300);
        EXPECT_EQ(shown(), "clipboard.history") << "it stays";
        if (round == 0) {
            window->view().settle();
            pump(150);
            screenshot("clipboard-history-after-a-copy");
        }
        xdotool({"key", "ctrl+alt+v"});
        EXPECT_TRUE(waitFor([&] { return shown() != "clipboard.history"; })) << "the shortcut again puts it away";
        // Shown again by itself: away until the next copy.
        if (shown() == "clipboard.copied")
            controller->runtime().dismiss("test");
        ASSERT_EQ(shown(), "");
    }
}

} // namespace
} // namespace tessellon::widgets::testing
