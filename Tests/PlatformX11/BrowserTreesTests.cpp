// SPDX-License-Identifier: MIT
// Windows whose program can't be read (here: drawn through a relay, as ssh -X hands a remote
// program's connection on, so no process here drew them) and whose title and class name no
// browser: their accessibility tree tells a browser's, on a worker, without a read ever waiting.
#include "XSession.h"

#include "Platform/ApplicationIds.h"
#include "Platform/BrowserTrees.h"
#include "Platform/Linux/AtspiBrowserTree.h"
#include "Platform/X11/X11SharedConnection.h"
#include "Platform/X11/X11WindowTracker.h"
#include "Support/AccessibilityBus.h"
#include "Support/TestSeed.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>

#include <atomic>
#include <optional>
#include <random>
#include <string>

using namespace tessellon::platform;
using namespace tessellon::testing;

namespace browser_trees {

// A display of its own that socat relays to the session's server; empty when none started.
// Abstract socket names are shared by every test on the machine: a number another test's relay
// holds would answer with that test's server before our socat finds the name taken and ends, so
// the relay is ours only when a mark set on our server reads back through it.
QString startRelay(QProcess& socat)
{
    const QString server = qEnvironmentVariable("DISPLAY").mid(1).section(QLatin1Char('.'), 0, 0);
    const QString token = QStringLiteral("relay-%1").arg(std::random_device{}());
    if (XSession::instance().run({"xprop", "-root", "-f", "_TESSELLON_TEST_RELAY", "8s", "-set", "_TESSELLON_TEST_RELAY",
            token.toStdString()}) != 0)
        return {};
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int number = 4300 + int(random() % 25000);
        socat.start(QStringLiteral("socat"), {QStringLiteral("ABSTRACT-LISTEN:/tmp/.X11-unix/X%1,fork").arg(number),
                                                 QStringLiteral("ABSTRACT-CONNECT:/tmp/.X11-unix/X%1").arg(server)});
        if (!socat.waitForStarted())
            return {};
        const QString display = QStringLiteral(":%1").arg(number);
        bool ours = false;
        waitFor([&] {
            QProcess probe;
            auto environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DISPLAY"), display);
            probe.setProcessEnvironment(environment);
            probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_TESSELLON_TEST_RELAY")});
            if (socat.state() != QProcess::Running)
                return true;
            if (!probe.waitForFinished(5000) || probe.exitCode() != 0)
                return false;
            ours = QString::fromUtf8(probe.readAllStandardOutput()).contains(token);
            return true;
        }, std::chrono::seconds(10));
        if (ours && socat.state() == QProcess::Running)
            return display;
        socat.kill();
        socat.waitForFinished();
    }
    return {};
}

// The stand-in GTK window titled so, with a web document in its tree or a plain one, on `display`
// (none: the session's); `hang` stops it answering its tree. Ended with the test's case.
struct StandIn {
    QProcess window;

    ~StandIn()
    {
        window.closeWriteChannel();
        if (!window.waitForFinished(3000))
            window.kill();
        window.waitForFinished();
    }

    // Empty when it showed (and hangs, if asked); else why not.
    std::string start(const QString& title, bool web, bool hang, const QString& display = {})
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("0"));
        window.setProcessEnvironment(environment);
        window.start(QStringLiteral(TESSELLON_SYSTEM_PYTHON), QStringList{QStringLiteral(TESSELLON_GTK_WINDOW), QStringLiteral("--title"),
                                                                 title} + (web ? QStringList{QStringLiteral("--web")} : QStringList{}));
        if (!window.waitForReadyRead(20000) || window.readLine().trimmed() != "ready")
            return "the window did not show: " + window.readAllStandardError().toStdString();
        if (hang) {
            window.write("hang\n");
            if (!window.waitForReadyRead(5000) || window.readLine().trimmed() != "hanging")
                return "the window did not hang";
        }
        return {};
    }
};

// The tracker's read of the window titled so; none while it is not listed. `slowest` keeps the
// longest a read took.
std::optional<WindowInfo> windowTitled(const x11::X11WindowTracker& tracker, const QString& title, qint64& slowest)
{
    QElapsedTimer read;
    read.start();
    const auto windows = tracker.windows();
    slowest = std::max(slowest, read.elapsed());
    for (const auto& info : windows) {
        if (info.title == title)
            return info;
    }
    return std::nullopt;
}

// A GTK window through the relay, titled with a word drawn per run and classed as Python's script,
// names no browser: it is private while its tree shows a web document, recorded with a plain one,
// and recorded when it hangs as soon as it shows: what the bus keeps of it names no window so
// titled, as for a program without a tree. No read waits for the tree, the hung one's included.
TEST(X11BrowserTrees, AWindowWithoutAProcessHereIsJudgedByItsTree)
{
    REQUIRE_X_SESSION("socat", "xprop");
    ASSERT_TRUE(usePrivateAccessibilityBus()) << "the accessibility bus did not start";
    BrowserTrees::setReader(&readAtspiBrowserTree);
    const auto noReader = qScopeGuard([] { BrowserTrees::setReader({}); });
    QProcess socat;
    const QString relayed = startRelay(socat);
    ASSERT_FALSE(relayed.isEmpty()) << "the relay did not start";
    const auto endRelay = qScopeGuard([&] {
        socat.kill();
        socat.waitForFinished();
    });
    std::atomic<int> answers{0};
    const auto listener = BrowserTrees::addListener([&](quint64) { ++answers; });
    const auto noListener = qScopeGuard([&] { BrowserTrees::removeListener(listener); });

    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    struct Case {
        const char* what;
        bool web;
        bool hangs;
        bool privateAfter;
    };
    const Case cases[] = {
        // The hung one first: the later questions let the accessibility thread take in what
        // became of its unanswered call, which libdbus otherwise still holds at exit.
        {"a tree that never answers", true, true, false},
        {"a web document", true, false, true},
        {"a plain tree", false, false, false},
    };
    const ApplicationIds ids(QStringList{});
    x11::X11WindowTracker tracker(ids, std::make_shared<x11::X11SharedConnection>(x11::X11SharedConnection::Events::Later));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString title;
        for (int i = 0; i < 12; ++i)
            title += QLatin1Char(char('a' + random() % 26));
        title += QStringLiteral(" notes");
        StandIn standIn;
        const auto shown = standIn.start(title, c.web, c.hangs, relayed);
        ASSERT_TRUE(shown.empty()) << shown;
        const int answered = answers;
        // The first read asks, and counts the window private until the answer.
        qint64 slowest = 0;
        std::optional<WindowInfo> first;
        ASSERT_TRUE(waitFor([&] { return (first = windowTitled(tracker, title, slowest)).has_value(); }, std::chrono::seconds(10)));
        QElapsedTimer asked;
        asked.start();
        EXPECT_EQ(first->pid, 0) << "no process here drew it";
        EXPECT_TRUE(first->privateBrowsing || answers > answered) << "private until the tree answers";
        ASSERT_TRUE(waitFor([&] { return answers > answered; }, std::chrono::seconds(10))) << "no answer";
        EXPECT_LT(asked.elapsed(), BrowserTrees::deadline.count() + 1000) << "answered past the deadline";
        const auto after = windowTitled(tracker, title, slowest);
        // A read that waited for the tree would take its deadline (the hung tree never answers);
        // a busy machine under a sanitizer makes a read of the list alone take most of a second.
        EXPECT_LT(slowest, BrowserTrees::deadline.count()) << "a read waited for the tree";
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->privateBrowsing, c.privateAfter);
    }
}

// Another user's window (the probe, in a user namespace of its own, may inspect no process outside
// it, yet reaches the accessibility bus as the same user): private when its tree holds a web
// document or one that never answers (once its time ran out, it may still be a browser's), recorded
// with a plain tree. Read
// by its own user, whose process can be read, no window is asked about, and all are recorded.
TEST(X11BrowserTrees, AnotherUsersWindowIsJudgedByItsTree)
{
    REQUIRE_X_SESSION("unshare");
    QProcess works;
    works.start(QStringLiteral("unshare"), {QStringLiteral("-Uc"), QStringLiteral("true")});
    if (!works.waitForFinished(20000) || works.exitCode() != 0)
        GTEST_SKIP() << "no user namespaces here";
    ASSERT_TRUE(usePrivateAccessibilityBus()) << "the accessibility bus did not start";
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    struct Case {
        const char* what;
        bool web;
        bool hangs;
        const char* verdict;
    };
    const Case cases[] = {
        {"a web document", true, false, "1"},
        {"a plain tree", false, false, "0"},
        {"a tree that never answers", true, true, "1"},
    };
    const ApplicationIds ids(QStringList{});
    x11::X11WindowTracker tracker(ids, std::make_shared<x11::X11SharedConnection>(x11::X11SharedConnection::Events::Later));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString title;
        for (int i = 0; i < 12; ++i)
            title += QLatin1Char(char('a' + random() % 26));
        StandIn standIn;
        const auto shown = standIn.start(title, c.web, c.hangs);
        ASSERT_TRUE(shown.empty()) << shown;
        qint64 slowest = 0;
        std::optional<WindowInfo> own;
        ASSERT_TRUE(waitFor([&] { return (own = windowTitled(tracker, title, slowest)).has_value(); }, std::chrono::seconds(10)));
        EXPECT_EQ(own->pid, standIn.window.processId());
        EXPECT_FALSE(own->privateBrowsing) << "its own user reads its process";
        QProcess probe;
        probe.start(QStringLiteral("unshare"),
            {QStringLiteral("-Uc"), QStringLiteral(TESSELLON_WINDOW_VERDICT_PROBE), QString::number(own->id), QStringLiteral("--tree")});
        ASSERT_TRUE(probe.waitForFinished(30000));
        // Private at once, while the tree is asked; then as it answered.
        const QByteArray verdicts = probe.readAllStandardOutput().trimmed();
        EXPECT_EQ(verdicts, QByteArray("1 ") + c.verdict) << probe.readAllStandardError().toStdString();
    }
}

} // namespace browser_trees
