// SPDX-License-Identifier: MIT
#include "XSession.h"

#include "Platform/X11/X11QtSelectionNotices.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace tessellon::platform;
using namespace tessellon::testing;

namespace {

xcb_connection_t* qtX()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// A window of the application that reads the primary selection at a middle press, as a text
// field pastes it.
class PastingWindow : public QWindow {
public:
    struct Read {
        QStringList formats;
        QString text;
    };
    std::vector<Read> reads;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::MiddleButton)
            return;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
        reads.push_back({data ? data->formats() : QStringList(), QGuiApplication::clipboard()->text(QClipboard::Selection)});
    }
};

class QtSelectionNotices : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_X_SESSION("xclip", "xdotool");
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(files.isValid());
        // A window of ours to paste into, shown before Qt's notices go quiet.
        window = std::make_unique<PastingWindow>(); // once the application is there
        window->setGeometry(100, 100, 240, 160);
        window->show();
        ASSERT_TRUE(waitFor([&] { return window->isExposed(); }));
        notices.start();
        ASSERT_TRUE(notices.isQuiet());
    }
    xcb_window_t owner(xcb_atom_t selection)
    {
        auto* reply = xcb_get_selection_owner_reply(qtX(), xcb_get_selection_owner(qtX(), selection), nullptr);
        const xcb_window_t found = reply ? reply->owner : XCB_NONE;
        std::free(reply);
        return found;
    }
    xcb_atom_t clipboardAtom()
    {
        auto* reply = xcb_intern_atom_reply(qtX(), xcb_intern_atom(qtX(), 0, 9, "CLIPBOARD"), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }
    // Another program owns the selection ("primary" or "clipboard") with this text, offered as
    // this type (xclip's plain text forms when empty); returns once it owns it.
    void selectElsewhere(const std::string& selection, const std::string& text, const std::string& type = {})
    {
        const xcb_atom_t atom = selection == "primary" ? xcb_atom_t(XCB_ATOM_PRIMARY) : clipboardAtom();
        const xcb_window_t before = owner(atom);
        const QString path = files.filePath(QStringLiteral("selected-%1.txt").arg(++m_files));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
        file.close();
        std::vector<std::string> argv{"xclip", "-quiet", "-selection", selection};
        if (!type.empty())
            argv.insert(argv.end(), {"-t", type});
        argv.insert(argv.end(), {"-i", path.toStdString()});
        XSession::instance().launch(argv);
        ASSERT_TRUE(waitFor([&] {
            const xcb_window_t now = owner(atom);
            return now != XCB_NONE && now != before;
        }));
    }
    void middleClick()
    {
        const std::size_t before = window->reads.size();
        XSession::instance().run({"xdotool", "mousemove", "--window", std::to_string(window->winId()), "20", "20", "click", "2"});
        ASSERT_TRUE(waitFor([&] { return window->reads.size() > before; }));
    }

    QTemporaryDir files;
    std::unique_ptr<PastingWindow> window;
    x11::X11QtSelectionNotices notices;

private:
    int m_files = 0;
};

TEST_F(QtSelectionNotices, QtHearsNoSelectionChangeUntilAMiddlePress)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    QSignalSpy selection(clipboard, &QClipboard::selectionChanged);
    QSignalSpy copied(clipboard, &QClipboard::dataChanged);

    selectElsewhere("primary", "unheard");
    // The clipboard's notice comes after the selection's on Qt's connection: once Qt has it, it
    // has handled the selection's too, had it heard it.
    selectElsewhere("clipboard", "copied");
    ASSERT_TRUE(waitFor([&] { return copied.count() > 0; }));
    EXPECT_EQ(selection.count(), 0);

    middleClick();
    EXPECT_FALSE(notices.isQuiet());
    EXPECT_EQ(window->reads.back().text.toStdString(), "unheard");
    selectElsewhere("primary", "heard");
    EXPECT_TRUE(waitFor([&] { return selection.count() > 0; }));
}

// Qt keeps the formats it read from the selection until a notice tells it the selection changed:
// the read at a middle press and the change after it are both heard.
TEST_F(QtSelectionNotices, EachPasteReadsTheSelectionAsItIsNow)
{

    struct Step {
        const char* text;
        const char* type; // as offered; empty for xclip's plain text forms
        const char* format; // among the formats read
        const char* pasted; // the text pasted
    };
    const Step steps[] = {
        {"<b>marked</b>", "text/html", "text/html", ""},
        {"plain", "", "text/plain", "plain"},
        {"again plain", "", "text/plain", "again plain"},
        {"<i>marked again</i>", "text/html", "text/html", ""},
        {"plain at last", "", "text/plain", "plain at last"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.text);
        selectElsewhere("primary", step.text, step.type);
        middleClick();
        const auto& read = window->reads.back();
        EXPECT_TRUE(read.formats.contains(QString::fromLatin1(step.format))) << read.formats.join(u' ').toStdString();
        EXPECT_EQ(read.text.toStdString(), step.pasted);
    }
}

} // namespace
