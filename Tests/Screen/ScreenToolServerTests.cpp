// SPDX-License-Identifier: MIT
// "tessellon mcp" in chat mode on a real desktop: a private Xvfb with openbox, an AT-SPI bus of
// the test's own, a Qt and a GTK test window, and a private terminal.
#include "XSession.h"
#include "XWindows.h"

#include "Support/AccessibilityBus.h"

#include "Platform/ApplicationIds.h"
#include "Platform/X11/X11WindowTracker.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/JSONValue.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <xcb/xcb.h>

#include <csignal>
#include <optional>
#include <thread>

using namespace tessellon::platform;
using namespace tessellon::testing;
using tessellon::core::JSONValue;

namespace {

// A child whose standard output is read line by line.
class Child {
public:
    Child(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(program, arguments);
    }
    ~Child()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

    // The next line that satisfies `wanted`, skipping others; empty when none comes in time.
    QByteArray line(const std::function<bool(const QByteArray&)>& wanted = {}, int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (!wanted || wanted(line))
                    return line;
            }
            m_process.waitForReadyRead(50);
        }
        return {};
    }
    void write(const QByteArray& line) { m_process.write(line + '\n'); }
    qint64 pid() const { return m_process.processId(); }
    // Ends its input and waits for it to end; its exit code (-1 when it did not end in time).
    int finish(int timeoutMs = 10000)
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(timeoutMs))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    void terminate() { m_process.terminate(); }
    // Whether it ended, in time, by a signal rather than by returning.
    bool endedBySignal(int timeoutMs = 10000)
    {
        return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::CrashExit;
    }

private:
    QProcess m_process;
};

QProcessEnvironment environmentWith(const QList<std::pair<QString, QString>>& entries)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : entries)
        environment.insert(name, value);
    return environment;
}

class ChatToolsOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // First: the process's D-Bus library keeps the session bus address it first read.
        usePrivateAccessibilityBus();
        application();
        REQUIRE_X_SESSION("xterm", "xdotool");
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
        for (const char* folder : {"config/tessellon", "data", "runtime"})
            QDir(home.path()).mkpath(QString::fromLatin1(folder));
        QFile settings(home.filePath(QStringLiteral("config/tessellon/settings.json")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(settingsText());
        settings.close();
        prepareHome();
        ids = std::make_unique<ApplicationIds>(QStringList{home.path()});
        tracker = std::make_unique<x11::X11WindowTracker>(*ids);
        startServer();
    }

    // A tool server of its own, as each agent session starts: it has read no profile yet.
    void startServer()
    {
        server.reset();
        server = std::make_unique<Child>(QStringLiteral(TESSELLON_EXECUTABLE), QStringList{QStringLiteral("mcp")},
            environmentWith({{QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config"))},
                {QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data"))},
                // No desktop entries: applications go by their window class, as this test's tracker sees them.
                {QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("data"))},
                {QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime"))}}));
        const auto initialized = request("initialize",
            JSONValue::object({{"protocolVersion", "2025-06-18"}, {"capabilities", JSONValue::object({})},
                {"clientInfo", JSONValue::object({{"name", "screen-test"}, {"version", "1"}})}}));
        ASSERT_TRUE(initialized["result"]) << *initialized.write();
    }

    virtual QByteArray settingsText() const { return R"({"privateApps": ["Vault"]})"; }
    virtual void prepareHome() {}

    JSONValue request(const std::string& method, JSONValue params)
    {
        const int id = ++lastId;
        const auto message = JSONValue::object({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
        server->write(QByteArray::fromStdString(*message.write()));
        const QByteArray reply = server->line([&](const QByteArray& line) {
            const auto value = JSONValue::parse(line.toStdString());
            return value && (*value)["id"] && (*value)["id"]->number() == id;
        }, 30000);
        return JSONValue::parse(reply.toStdString()).value_or(JSONValue());
    }

    // The tool's result: its texts joined, its picture, its error flag.
    struct Result {
        std::string text;
        QImage picture;
        bool isError = true;
    };
    Result call(const std::string& tool, JSONValue arguments = JSONValue::object({}))
    {
        const auto reply = request("tools/call", JSONValue::object({{"name", tool}, {"arguments", std::move(arguments)}}));
        Result result;
        const JSONValue* body = reply["result"];
        if (!body)
            return {*reply.write(), {}, true};
        result.isError = (*body)["isError"] && (*body)["isError"]->boolean() == true;
        for (const auto& item : *(*body)["content"]->array()) {
            if (*item["type"]->string() == "text")
                result.text += *item["text"]->string();
            else
                result.picture = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(*item["data"]->string())), "PNG");
        }
        return result;
    }

    bool frontIs(qint64 pid)
    {
        return waitFor([&] {
            const auto front = tracker->frontWindow();
            return front && front->pid == pid;
        });
    }

    // The tool's answer once the tool server takes the application named `name` for the one in
    // front, as every answer says ("NAME is private; …", "NAME: the picture shows …", "NAME — …"):
    // it reads the front window afresh at each call, and on a busy machine it learns of a new one
    // later than this test's own tracker does.
    Result answerFrom(const std::string& name, const std::string& tool, JSONValue arguments = JSONValue::object({}))
    {
        const auto names = [&](const Result& result) {
            return result.text.starts_with(name + " ") || result.text.starts_with(name + ":");
        };
        Result result = call(tool, arguments);
        QElapsedTimer waited;
        waited.start();
        while (!names(result) && waited.elapsed() < 20000) {
            QTest::qWait(100);
            result = call(tool, arguments);
        }
        return result;
    }

    // The outline once it shows `label` (the tree reaches the bus a little after the window shows).
    std::string outlineShowing(const std::string& label)
    {
        std::string outline;
        waitFor([&] {
            outline = call("read_screen").text;
            return outline.find(label) != std::string::npos;
        }, std::chrono::seconds(15));
        return outline;
    }

    static std::string idOf(const std::string& outline, const QString& line)
    {
        const auto match = QRegularExpression(QStringLiteral("(e\\d+) ") + line).match(QString::fromStdString(outline));
        return match.hasMatch() ? match.captured(1).toStdString() : std::string();
    }

    QTemporaryDir home;
    std::unique_ptr<ApplicationIds> ids;
    std::unique_ptr<x11::X11WindowTracker> tracker;
    std::unique_ptr<Child> server;
    int lastId = 0;
};

TEST_F(ChatToolsOnX11, ListsFourteenToolsReadsAndDrivesQtAndGtkWindowsAndHidesPrivateOnes)
{
    std::vector<std::string> names;
    const JSONValue listed = request("tools/list", JSONValue::object({}));
    ASSERT_TRUE(listed["result"]) << *listed.write();
    for (const auto& tool : *(*listed["result"])["tools"]->array())
        names.push_back(*tool["name"]->string());
    EXPECT_EQ(names, (std::vector<std::string>{"list_widgets", "run_widget_command", "open_widget", "show_widget",
                         "create_widget", "widget_docs", "check_widget", "preview_widget", "screenshot", "read_screen",
                         "click", "type", "press_key", "open"}));

#ifdef TESSELLON_ACCESSIBLE_WINDOW
    {
        Child qt(QStringLiteral(TESSELLON_ACCESSIBLE_WINDOW), {},
            environmentWith({{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")},
                {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}}));
        ASSERT_EQ(qt.line(), "ready");
        ASSERT_TRUE(frontIs(qt.pid()));
        const std::string outline = outlineShowing("button \"Press me\"");
        RecordProperty("qt-outline", outline);
        const std::string button = idOf(outline, QStringLiteral("button \"Press me\" @ \\d+,\\d+ \\d+×\\d+"));
        ASSERT_FALSE(button.empty()) << outline;
        EXPECT_NE(outline.find("text field \"Name\""), std::string::npos) << outline;
        EXPECT_EQ(call("click", JSONValue::object({{"element", button}})).text, "pressed " + button);
        EXPECT_EQ(qt.line(), "pressed");
    }
#endif

    Child gtk(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TESSELLON_GTK_WINDOW)}, environmentWith({}));
    ASSERT_EQ(gtk.line(), "ready");
    ASSERT_EQ(XSession::instance().run({"xdotool", "search", "--sync", "--name", "^GTK test window$", "windowactivate", "--sync"}), 0);
    ASSERT_TRUE(frontIs(gtk.pid()));
    const std::string outline = outlineShowing("\"Press me\"");
    RecordProperty("gtk-outline", outline);
    const std::string button = idOf(outline, QStringLiteral("button \"Press me\""));
    ASSERT_FALSE(button.empty()) << outline;
    EXPECT_NE(outline.find("\"Note\""), std::string::npos) << outline;
    EXPECT_EQ(call("click", JSONValue::object({{"element", button}})).text, "pressed " + button);
    EXPECT_EQ(gtk.line(), "pressed");

    // Non-ASCII text typed into the focused field, after a click into it.
    const std::string field = idOf(outline, QStringLiteral("text[^\\n]*\"Note\""));
    ASSERT_FALSE(field.empty()) << outline;
    call("click", JSONValue::object({{"element", field}}));
    const auto typed = call("type", JSONValue::object({{"text", "héllo wörld ✓ ſ"}}));
    EXPECT_FALSE(typed.isError) << typed.text;
    EXPECT_EQ(typed.text, "typed");
    EXPECT_EQ(gtk.line([](const QByteArray& line) { return line.endsWith("ſ"); }).toStdString(), "text: héllo wörld ✓ ſ");

    // The front window at twice its size, with where it is.
    const auto window = answerFrom(tracker->frontWindow()->applicationId.toStdString(), "screenshot");
    ASSERT_FALSE(window.isError) << window.text;
    const auto caption = QRegularExpression(QStringLiteral("x (-?\\d+)–(-?\\d+), y (-?\\d+)–(-?\\d+) in screen points\\.$"))
                             .match(QString::fromStdString(window.text));
    ASSERT_TRUE(caption.hasMatch()) << window.text;
    const int width = caption.captured(2).toInt() - caption.captured(1).toInt();
    window.picture.save(QDir::current().filePath(QStringLiteral("chat-window.png")));
    EXPECT_NEAR(window.picture.width(), 2 * width, 2 * 40) << window.text;

    // A private terminal is black in the whole-display picture.
    XSession::instance().launch({"xterm", "-T", "vault", "-class", "Vault", "-bg", "red", "-geometry", "60x20+40+500", "-e", "sleep", "600"});
    std::optional<WindowInfo> vault;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& info : tracker->windows())
            if (info.applicationId == QStringLiteral("Vault"))
                vault = info;
        return vault.has_value();
    }));
    ASSERT_EQ(XSession::instance().run({"xdotool", "search", "--sync", "--name", "^GTK test window$", "windowactivate", "--sync"}), 0);
    ASSERT_TRUE(frontIs(gtk.pid()));
    const auto whole = answerFrom(tracker->frontWindow()->applicationId.toStdString(), "screenshot", JSONValue::object({{"whole_screen", true}}));
    ASSERT_FALSE(whole.isError) << whole.text;
    whole.picture.save(QDir::current().filePath(QStringLiteral("chat-whole.png")));
    ASSERT_EQ(whole.picture.size(), QSize(1440, 810));
    const double scale = 1440.0 / 1920.0;
    const QPoint inside = vault->frame.center();
    EXPECT_EQ(whole.picture.pixel(int(inside.x() * scale), int(inside.y() * scale)) & 0xffffffu, 0u);

    // Its own picture and any input into it are refused.
    ASSERT_EQ(XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(vault->id)}), 0);
    ASSERT_TRUE(waitFor([&] { return tracker->frontWindow() && tracker->frontWindow()->applicationId == QStringLiteral("Vault"); }));
    for (const char* tool : {"screenshot", "read_screen", "type"}) {
        const auto refused = answerFrom("Vault", tool, JSONValue::object({{"text", "x"}}));
        EXPECT_TRUE(refused.isError) << tool;
        EXPECT_EQ(refused.text, "Vault is private; Tessellon doesn't look at it") << tool;
    }
}

#ifdef TESSELLON_ACCESSIBLE_WINDOW
// The default private list, and KeePassXC's desktop entry as a machine with it installed has.
class DefaultPrivacyOnX11 : public ChatToolsOnX11 {
protected:
    QByteArray settingsText() const override { return "{}"; }
    void prepareHome() override
    {
        QDir(home.path()).mkpath(QStringLiteral("data/applications"));
        QFile entry(home.filePath(QStringLiteral("data/applications/org.keepassxc.KeePassXC.desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=KeePassXC\nExec=keepassxc %f\nStartupWMClass=keepassxc\n");
    }

    QProcessEnvironment windowEnvironment(const QList<std::pair<QString, QString>>& more = {}) const
    {
        auto environment = environmentWith({{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")},
            {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}});
        for (const auto& [name, value] : more)
            environment.insert(name, value);
        return environment;
    }

    // The tools that show the front window refuse it, and say which application it is.
    void expectRefused(const std::string& name)
    {
        for (const char* tool : {"screenshot", "read_screen"}) {
            const auto refused = answerFrom(name, tool);
            EXPECT_TRUE(refused.isError) << tool << ": " << refused.text;
            EXPECT_EQ(refused.text, name + " is private; Tessellon doesn't look at it") << tool;
            EXPECT_TRUE(refused.picture.isNull()) << tool;
        }
    }

    // A tool's answer once the front window settled: right after a window comes to the front the
    // window manager may not have named it yet, nor the window shown.
    Result settled(const char* tool)
    {
        auto result = call(tool);
        for (int tries = 0; (result.text == "no app in front" || result.text == "the app has no window on screen") && tries < 50; ++tries) {
            QTest::qWait(100);
            result = call(tool);
        }
        return result;
    }

    // GNOME Web as its process and window name it: executable epiphany-browser, class epiphany/Epiphany.
    std::unique_ptr<Child> gnomeWeb(const QStringList& arguments)
    {
        const QString program = home.filePath(QStringLiteral("bin/epiphany-browser"));
        QDir(home.path()).mkpath(QStringLiteral("bin"));
        if (!QFile::exists(program)) {
            EXPECT_TRUE(QFile::copy(QStringLiteral(TESSELLON_ACCESSIBLE_WINDOW), program));
        }
        auto child = std::make_unique<Child>(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-c"), QStringLiteral("import os, sys; os.execv(sys.argv[1], sys.argv[2:])"), program,
                QStringLiteral("Epiphany")} + arguments,
            windowEnvironment({{QStringLiteral("RESOURCE_NAME"), QStringLiteral("epiphany")}}));
        EXPECT_EQ(child->line(), "ready");
        return child;
    }
};

// KeePassXC copied under another name keeps its class, in another case; Firefox never
// remembering history titles its windows as normal ones. Neither is looked at.
TEST_F(DefaultPrivacyOnX11, RenamedPasswordManagerAndFirefoxNeverRememberingHistoryAreRefused)
{
    {
        const QString vault = home.filePath(QStringLiteral("bin/vault"));
        QDir(home.path()).mkpath(QStringLiteral("bin"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TESSELLON_ACCESSIBLE_WINDOW), vault));
        // Its executable and window instance "vault", its class "KeePassXC".
        Child renamed(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import os, sys; os.execv(sys.argv[1], sys.argv[2:])"), vault, QStringLiteral("KeePassXC")},
            windowEnvironment({{QStringLiteral("RESOURCE_NAME"), QStringLiteral("vault")}}));
        ASSERT_EQ(renamed.line(), "ready");
        renamed.write("title Entry: bank login");
        ASSERT_EQ(renamed.line(), "ok");
        ASSERT_TRUE(frontIs(renamed.pid()));
        expectRefused("KeePassXC");
    }

    const QString profile = home.filePath(QStringLiteral("never-profile"));
    QDir().mkpath(profile);
    QFile prefs(profile + QStringLiteral("/prefs.js"));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write("// Mozilla User Preferences\nuser_pref(\"browser.privatebrowsing.autostart\", true);\n");
    prefs.close();
    const QString firefox = home.filePath(QStringLiteral("bin/firefox"));
    ASSERT_TRUE(QFile::link(QStringLiteral(TESSELLON_ACCESSIBLE_WINDOW), firefox));
    Child browser(firefox, {QStringLiteral("--profile"), profile}, windowEnvironment());
    ASSERT_EQ(browser.line(), "ready");
    browser.write("title Statement of account \u2014 Mozilla Firefox");
    ASSERT_EQ(browser.line(), "ok");
    ASSERT_TRUE(frontIs(browser.pid()));
    expectRefused("firefox");

    // Black in a picture of the whole display, with a normal window in front.
    std::optional<WindowInfo> shown;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& info : tracker->windows())
            if (info.pid == browser.pid())
                shown = info;
        return shown.has_value();
    }));
    XSession::instance().launch({"xterm", "-T", "in-front", "-geometry", "20x5+1500+900", "-e", "sleep", "600"});
    ASSERT_EQ(XSession::instance().run({"xdotool", "search", "--sync", "--name", "^in-front$", "windowactivate", "--sync"}), 0);
    ASSERT_TRUE(waitFor([&] { return tracker->frontWindow() && tracker->frontWindow()->title == QStringLiteral("in-front"); }));
    const auto whole = answerFrom(tracker->frontWindow()->applicationId.toStdString(), "screenshot", JSONValue::object({{"whole_screen", true}}));
    ASSERT_FALSE(whole.isError) << whole.text;
    const double scale = double(whole.picture.width()) / 1920.0;
    const QPoint inside = shown->frame.center();
    EXPECT_EQ(whole.picture.pixel(int(inside.x() * scale), int(inside.y() * scale)) & 0xffffffu, 0u);
}

// Behind the front window, a browser's windows are judged as the front one is, by their tree too: a
// Chromium titles its incognito windows as normal ones and marks them in their accessible name
// only, in the user's language. Those are black in a picture of the whole display; a normal one is
// pictured.
TEST_F(DefaultPrivacyOnX11, BrowserWindowsBehindTheFrontOneAreJudgedByTheirTreeToo)
{
    const QString chromium = home.filePath(QStringLiteral("bin/chromium"));
    QDir(home.path()).mkpath(QStringLiteral("bin"));
    ASSERT_TRUE(QFile::link(QStringLiteral(TESSELLON_ACCESSIBLE_WINDOW), chromium));
    struct Case {
        const char* what;
        QString title, name;
        QPoint at;
        bool black;
    };
    const Case cases[] = {
        {"incognito", QStringLiteral("Konto - Chromium"), QStringLiteral("Konto - Chromium (Incognito)"), QPoint(60, 80), true},
        {"incognito in Swedish", QStringLiteral("Saldo - Chromium"), QStringLiteral("Saldo - Chromium (Inkognito)"), QPoint(560, 80), true},
        {"a normal window", QStringLiteral("Nyheter - Chromium"), QStringLiteral("Nyheter - Chromium"), QPoint(1060, 80), false},
    };
    std::vector<std::unique_ptr<Child>> browsers;
    std::vector<WindowInfo> shown;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        browsers.push_back(std::make_unique<Child>(chromium, QStringList{QStringLiteral("title ") + c.title, QStringLiteral("name ") + c.name},
            windowEnvironment()));
        ASSERT_EQ(browsers.back()->line(), "ready");
        const qint64 pid = browsers.back()->pid();
        ASSERT_EQ(XSession::instance().run({"xdotool", "search", "--sync", "--name", "^" + c.title.toStdString() + "$", "windowmove",
                      "--sync", std::to_string(c.at.x()), std::to_string(c.at.y())}), 0);
        std::optional<WindowInfo> window;
        QRect last;
        ASSERT_TRUE(waitFor([&] {
            for (const auto& info : tracker->windows()) {
                if (info.pid == pid)
                    last = info.frame;
                if (info.pid == pid && (info.frame.topLeft() - c.at).manhattanLength() < 60)
                    window = info;
            }
            return window.has_value();
        })) << last.x() << "," << last.y() << " " << last.width() << "x" << last.height();
        shown.push_back(*window);
    }
    XSession::instance().launch({"xterm", "-T", "in-front", "-geometry", "20x5+1500+900", "-e", "sleep", "600"});
    ASSERT_EQ(XSession::instance().run({"xdotool", "search", "--sync", "--name", "^in-front$", "windowactivate", "--sync"}), 0);
    ASSERT_TRUE(waitFor([&] { return tracker->frontWindow() && tracker->frontWindow()->title == QStringLiteral("in-front"); }));
    // A window's tree reaches the bus a little after the window shows, and one whose tree can't be
    // read yet is taken for private: pictures are taken until every normal window shows, and no
    // picture ever shows a private one.
    const std::string front = tracker->frontWindow()->applicationId.toStdString();
    Result whole;
    bool normalShown = false;
    waitFor([&] {
        whole = answerFrom(front, "screenshot", JSONValue::object({{"whole_screen", true}}));
        if (whole.isError)
            return false;
        const double scale = double(whole.picture.width()) / 1920.0;
        normalShown = true;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const QPoint inside = shown[i].frame.center();
            const bool black = (whole.picture.pixel(int(inside.x() * scale), int(inside.y() * scale)) & 0xffffffu) == 0u;
            if (cases[i].black) {
                EXPECT_TRUE(black) << cases[i].what;
            } else {
                normalShown = normalShown && !black;
            }
        }
        return normalShown;
    }, std::chrono::seconds(20));
    ASSERT_FALSE(whole.isError) << whole.text;
    whole.picture.save(QDir::current().filePath(QStringLiteral("browsers-behind-whole.png")));
    EXPECT_TRUE(normalShown) << "a normal window behind the front one is pictured";
}

// Firefox takes its options in any case and its profile from the environment too; GNOME Web's
// incognito instance shows nothing that is kept. None is looked at, with no private site set; a
// Firefox whose profile remembers history, chosen the same way, is.
TEST_F(DefaultPrivacyOnX11, FirefoxProfilesChosenInOtherWaysAndGnomeWebIncognitoAreRefused)
{
    const auto profile = [&](const QString& name, bool never) {
        const QString folder = home.filePath(name);
        QDir().mkpath(folder);
        QFile prefs(folder + QStringLiteral("/prefs.js"));
        EXPECT_TRUE(prefs.open(QIODevice::WriteOnly));
        prefs.write(never ? "user_pref(\"browser.privatebrowsing.autostart\", true);\n" : "user_pref(\"browser.startup.page\", 3);\n");
        return folder;
    };
    const QString never = profile(QStringLiteral("never-profile"), true);
    const QString normal = profile(QStringLiteral("normal-profile"), false);
    // The home's default remembers history: only the way the profile is chosen makes it private.
    const QString browserHome = home.filePath(QStringLiteral("browser-home"));
    QDir().mkpath(browserHome + QStringLiteral("/.mozilla/firefox"));
    QFile ini(browserHome + QStringLiteral("/.mozilla/firefox/profiles.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Install1]\nDefault=" + normal.toUtf8() + "\n[Profile0]\nName=Never\nPath=" + never.toUtf8() + "\n[Profile1]\nName=Normal\nPath="
        + normal.toUtf8() + "\n");
    ini.close();
    const QString firefox = home.filePath(QStringLiteral("bin/firefox"));
    QDir(home.path()).mkpath(QStringLiteral("bin"));
    ASSERT_TRUE(QFile::link(QStringLiteral(TESSELLON_ACCESSIBLE_WINDOW), firefox));

    struct Case {
        const char* what;
        QStringList arguments;
        QList<std::pair<QString, QString>> environment;
        bool refused;
    };
    const Case cases[] = {
        {"-p NAME", {QStringLiteral("-p"), QStringLiteral("Never")}, {}, true},
        {"-Profile DIR", {QStringLiteral("-Profile"), never}, {}, true},
        {"XRE_PROFILE_PATH", {}, {{QStringLiteral("XRE_PROFILE_PATH"), never}}, true},
        {"-p NAME, a normal profile", {QStringLiteral("-p"), QStringLiteral("Normal")}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto environment = c.environment;
        environment.append({QStringLiteral("HOME"), browserHome});
        Child browser(firefox, c.arguments, windowEnvironment(environment));
        ASSERT_EQ(browser.line(), "ready") << c.what;
        browser.write("title Statement of account \u2014 Mozilla Firefox");
        ASSERT_EQ(browser.line(), "ok") << c.what;
        ASSERT_TRUE(frontIs(browser.pid())) << c.what;
        if (c.refused) {
            expectRefused("firefox");
            // Still so once the profile was read.
            QTest::qWait(500);
            expectRefused("firefox");
            continue;
        }
        // The tool server waits for its profile's read: the first picture is given.
        const auto shown = answerFrom("firefox", "screenshot");
        EXPECT_FALSE(shown.isError) << c.what << ": " << shown.text;
        EXPECT_FALSE(shown.picture.isNull()) << c.what;
    }

    SCOPED_TRACE("GNOME Web --incognito-mode");
    const auto incognito = gnomeWeb({QStringLiteral("--incognito-mode"), QStringLiteral("title Statement of account")});
    ASSERT_TRUE(frontIs(incognito->pid()));
    expectRefused("Epiphany");
}

// A fresh tool server is asked before the browser's profile was read, and the read is slow (the
// stand-in holds thousands of open files, each of which the read looks at): each tool, asked
// first, waits for it, and all take the same verdict. A normal profile is pictured and read, one
// that never remembers history refused, whether its answer came in time or not.
TEST_F(DefaultPrivacyOnX11, TheFirstQuestionWaitsForASlowProfileReadAndEveryToolTakesItsVerdict)
{
    const auto profile = [&](const QString& name, bool never) {
        const QString folder = home.filePath(name);
        QDir().mkpath(folder);
        QFile prefs(folder + QStringLiteral("/prefs.js"));
        EXPECT_TRUE(prefs.open(QIODevice::WriteOnly));
        prefs.write(never ? "user_pref(\"browser.privatebrowsing.autostart\", true);\n" : "user_pref(\"browser.startup.page\", 3);\n");
        return folder;
    };
    const QString firefox = home.filePath(QStringLiteral("bin/firefox"));
    QDir(home.path()).mkpath(QStringLiteral("bin"));
    ASSERT_TRUE(QFile::link(QStringLiteral(TESSELLON_ACCESSIBLE_WINDOW), firefox));
    const QString slowStart = QStringLiteral(
        "import os, resource, sys\n"
        "soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)\n"
        "files = 8000 if hard == resource.RLIM_INFINITY else min(hard, 8000)\n"
        "resource.setrlimit(resource.RLIMIT_NOFILE, (files, hard))\n"
        "null = os.open('/dev/null', os.O_RDONLY)\n"
        "for fd in range(null + 1, files - 512): os.dup2(null, fd)\n"
        "os.execv(sys.argv[1], sys.argv[1:])\n");
    struct Tool {
        const char* name;
        JSONValue arguments;
    };
    const Tool tools[] = {{"screenshot", JSONValue::object({})}, {"screenshot", JSONValue::object({{"whole_screen", true}})},
        {"read_screen", JSONValue::object({})}};
    const struct {
        const char* what;
        QString profile;
        bool refused;
    } cases[] = {{"a normal profile", profile(QStringLiteral("normal"), false), false},
        {"a never-remembering profile", profile(QStringLiteral("never"), true), true}};
    for (const auto& c : cases) {
        for (const auto& tool : tools) {
            SCOPED_TRACE(std::string(c.what) + ", " + tool.name + " " + *tool.arguments.write());
            // A new process each time: its profile not read yet.
            Child browser(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), slowStart, firefox, QStringLiteral("--profile"), c.profile},
                windowEnvironment());
            ASSERT_EQ(browser.line({}, 30000), "ready");
            browser.write("title Statement of account \u2014 Mozilla Firefox");
            ASSERT_EQ(browser.line(), "ok");
            ASSERT_TRUE(frontIs(browser.pid()));
            const auto answer = answerFrom("firefox", tool.name, tool.arguments);
            if (c.refused) {
                EXPECT_EQ(answer.text, "firefox is private; Tessellon doesn't look at it");
                EXPECT_TRUE(answer.picture.isNull());
                continue;
            }
            EXPECT_NE(answer.text, "firefox is private; Tessellon doesn't look at it");
            if (std::string(tool.name) == "screenshot") {
                EXPECT_FALSE(answer.isError) << answer.text;
                EXPECT_FALSE(answer.picture.isNull());
            }
        }
    }

    // Behind the front window, in a picture of the whole display, as in front: a normal one shown.
    SCOPED_TRACE("behind another window");
    Child browser(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), slowStart, firefox, QStringLiteral("--profile"), cases[0].profile},
        windowEnvironment());
    ASSERT_EQ(browser.line({}, 30000), "ready");
    browser.write("title Statement of account \u2014 Mozilla Firefox");
    ASSERT_EQ(browser.line(), "ok");
    ASSERT_TRUE(frontIs(browser.pid()));
    std::optional<WindowInfo> shown;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& info : tracker->windows())
            if (info.pid == browser.pid())
                shown = info;
        return shown.has_value();
    }));
    startServer();
    XSession::instance().launch({"xterm", "-T", "in-front", "-geometry", "20x5+1500+900", "-e", "sleep", "600"});
    ASSERT_EQ(XSession::instance().run({"xdotool", "search", "--sync", "--name", "^in-front$", "windowactivate", "--sync"}), 0);
    ASSERT_TRUE(waitFor([&] { return tracker->frontWindow() && tracker->frontWindow()->title == QStringLiteral("in-front"); }));
    const auto whole = answerFrom(tracker->frontWindow()->applicationId.toStdString(), "screenshot", JSONValue::object({{"whole_screen", true}}));
    ASSERT_FALSE(whole.isError) << whole.text;
    const double scale = double(whole.picture.width()) / 1920.0;
    const QPoint inside = shown->frame.center();
    EXPECT_NE(whole.picture.pixel(int(inside.x() * scale), int(inside.y() * scale)) & 0xffffffu, 0u);
}

// A real Firefox ESR with a normal profile, in front: each tool asked first of a fresh tool server
// (before it read the profile) shows it, as it reads it. Opt-in, as the other real-Firefox runs:
// its start and tree keep their own pace.
TEST_F(DefaultPrivacyOnX11, ARealFirefoxWithANormalProfileIsShownAtAFreshToolServersFirstQuestion)
{
    if (qEnvironmentVariable("TESSELLON_FIREFOX_SESSION") != QLatin1String("1"))
        GTEST_SKIP() << "set TESSELLON_FIREFOX_SESSION=1 to drive a real Firefox";
    const QString program = QStringLiteral("/usr/bin/firefox-esr");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "firefox-esr is not installed";
    const QString browserHome = home.filePath(QStringLiteral("browser-home"));
    const QString profile = browserHome + QStringLiteral("/profile");
    QDir().mkpath(profile);
    QFile page(browserHome + QStringLiteral("/first.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<title>First page</title><p>First page");
    page.close();
    Child browser(program,
        {QStringLiteral("--no-remote"), QStringLiteral("--profile"), profile, QUrl::fromLocalFile(page.fileName()).toString()},
        environmentWith({{QStringLiteral("HOME"), browserHome}, {QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1")}}));
    // A first start on a new profile takes its time.
    ASSERT_EQ(XSession::instance().run({"xdotool", "search", "--sync", "--name", "First page", "windowactivate", "--sync"}), 0);
    ASSERT_TRUE(waitFor([&] {
        const auto front = tracker->frontWindow();
        return front && front->title.contains(QStringLiteral("First page"));
    }, std::chrono::seconds(90)));
    const std::string name = tracker->frontWindow()->applicationId.toStdString();
    const struct {
        const char* name;
        JSONValue arguments;
    } tools[] = {{"screenshot", JSONValue::object({})}, {"screenshot", JSONValue::object({{"whole_screen", true}})},
        {"read_screen", JSONValue::object({})}};
    for (const auto& tool : tools) {
        SCOPED_TRACE(std::string(tool.name) + " " + *tool.arguments.write());
        startServer();
        const auto answer = answerFrom(name, tool.name, tool.arguments);
        EXPECT_NE(answer.text, name + " is private; Tessellon doesn't look at it");
        if (std::string(tool.name) == "screenshot") {
            EXPECT_FALSE(answer.isError) << answer.text;
            EXPECT_FALSE(answer.picture.isNull());
        }
    }
}

// With a private site set: GNOME Web's address is read, and a browser its desktop entry names as
// one counts as a browser (its address read, or refused when it can't be): refused on the private
// site or when unreadable, black in a picture of the whole display behind another window.
class PrivateSitesOnX11 : public DefaultPrivacyOnX11 {
protected:
    QByteArray settingsText() const override { return R"({"privateSites": ["bank.localhost"]})"; }
    void prepareHome() override
    {
        QDir(home.path()).mkpath(QStringLiteral("data/applications"));
        for (const auto& [name, body] : {std::pair("webby.desktop", "Name=Webby\nExec=webby %u\nCategories=Network;WebBrowser;\n"),
                 std::pair("linky.desktop", "Name=Linky\nExec=linky %u\nStartupWMClass=Linky\nMimeType=x-scheme-handler/http;\n")}) {
            QFile entry(home.filePath(QStringLiteral("data/applications/") + QLatin1String(name)));
            ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
            entry.write(QByteArray("[Desktop Entry]\nType=Application\n") + body);
        }
    }
};

TEST_F(PrivateSitesOnX11, GnomeWebAndBrowsersByTheirDesktopEntriesAreRefusedOnPrivateSitesAndBlackedBehind)
{
    const auto web = gnomeWeb({QStringLiteral("address news.example/heute"), QStringLiteral("title Nachrichten")});
    ASSERT_TRUE(frontIs(web->pid()));
    // A normal page is shown, once its address was read.
    Result shown;
    EXPECT_TRUE(waitFor([&] {
        shown = settled("screenshot");
        return !shown.isError;
    }, std::chrono::seconds(15))) << shown.text;
    web->write("address bank.localhost/konto");
    ASSERT_EQ(web->line(), "ok");
    web->write("title Kontostand");
    ASSERT_EQ(web->line(), "ok");
    expectRefused("Epiphany");
    const auto webWindow = tracker->frontWindow();
    ASSERT_TRUE(webWindow);

    {
        // Over GNOME Web's window, and closed before the picture below.
        const QString webby = home.filePath(QStringLiteral("bin/webby"));
        QDir(home.path()).mkpath(QStringLiteral("bin"));
        ASSERT_TRUE(QFile::link(QStringLiteral(TESSELLON_ACCESSIBLE_WINDOW), webby));
        Child byCategory(webby, {QStringLiteral("address bank.localhost/saldo"), QStringLiteral("title Saldo")}, windowEnvironment());
        ASSERT_EQ(byCategory.line(), "ready");
        ASSERT_TRUE(frontIs(byCategory.pid()));
        expectRefused("Webby");
    }

    // A terminal under the class of a browser by its http handler: no address to read.
    XSession::instance().launch({"xterm", "-T", "linky-page", "-class", "Linky", "-geometry", "40x10+900+500", "-e", "sleep", "600"});
    ASSERT_EQ(XSession::instance().run({"xdotool", "search", "--sync", "--name", "^linky-page$", "windowactivate", "--sync"}), 0);
    ASSERT_TRUE(waitFor([&] { return tracker->frontWindow() && tracker->frontWindow()->title == QStringLiteral("linky-page"); }));
    expectRefused("Linky");

    // Behind a terminal in front, GNOME Web is black in the picture of the whole display.
    XSession::instance().launch({"xterm", "-T", "in-front", "-geometry", "20x5+1500+900", "-e", "sleep", "600"});
    ASSERT_EQ(XSession::instance().run({"xdotool", "search", "--sync", "--name", "^in-front$", "windowactivate", "--sync"}), 0);
    ASSERT_TRUE(waitFor([&] { return tracker->frontWindow() && tracker->frontWindow()->title == QStringLiteral("in-front"); }));
    const auto whole = answerFrom(tracker->frontWindow()->applicationId.toStdString(), "screenshot", JSONValue::object({{"whole_screen", true}}));
    ASSERT_FALSE(whole.isError) << whole.text;
    whole.picture.save(QDir::current().filePath(QStringLiteral("private-sites-whole.png")));
    const double scale = double(whole.picture.width()) / 1920.0;
    std::optional<WindowInfo> behind;
    for (const auto& info : tracker->windows())
        if (info.pid == web->pid())
            behind = info;
    ASSERT_TRUE(behind && behind->isShown);
    // A point of GNOME Web's window that no later window covers, and, not black, the terminal's.
    const QPoint inside = behind->frame.topLeft() + QPoint(20, 40);
    EXPECT_EQ(whole.picture.pixel(int(inside.x() * scale), int(inside.y() * scale)) & 0xffffffu, 0u);
    const QPoint front = tracker->frontWindow()->frame.center();
    EXPECT_NE(whole.picture.pixel(int(front.x() * scale), int(front.y() * scale)) & 0xffffffu, 0u);
}
#endif

// The agent's own input while the recording runs with its real input listeners: every agent
// session is a fresh "tessellon mcp" whose first key follows its start at once, and none of it may
// be stored as the user's. Another tool's input in the same window still is.
TEST(AgentInputOnX11, NoKeyTextOrClickOfAFreshToolServerIsRecorded)
{
#ifndef TESSELLON_RECORDER_HARNESS
    GTEST_SKIP() << "needs the recorder harness of the recorder's tests";
#else
    usePrivateAccessibilityBus(); // and with it a session bus of this test's own
    application();
    REQUIRE_X_SESSION("xterm", "xdotool");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "needs a session bus";
    QTemporaryDir home;
    for (const char* folder : {"config", "data", "runtime"})
        QDir(home.path()).mkpath(QString::fromLatin1(folder));
    const auto environment = environmentWith({{QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config"))},
        {QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data"))},
        {QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("data"))},
        {QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime"))}});
    const QString database = home.filePath(QStringLiteral("activity.sqlite"));

    XSession::instance().launch({"xterm", "-T", "agent-target", "-geometry", "80x24+50+50", "-e", "sleep", "600"});
    ApplicationIds ids(QStringList{home.path()});
    x11::X11WindowTracker tracker(ids);
    ASSERT_EQ(XSession::instance().run({"xdotool", "search", "--sync", "--name", "^agent-target$", "windowactivate", "--sync"}), 0);
    std::optional<WindowInfo> target;
    ASSERT_TRUE(waitFor([&] {
        target = tracker.frontWindow();
        return target && target->title == QStringLiteral("agent-target");
    }));
    const QPoint inside = target->frame.center();

    // The application's name on the bus: tool servers look for it before they send input.
    ASSERT_TRUE(bus.registerService(QStringLiteral("sh.tessellon.app")));
    Child recording(QStringLiteral(TESSELLON_RECORDER_HARNESS), {QStringLiteral("--database"), database}, environment);
    ASSERT_EQ(recording.line(), "ready input=ok");

    // Another tool's input counts: two keys, a shortcut and a click.
    ASSERT_EQ(XSession::instance().run({"xdotool", "type", "ab"}), 0);
    ASSERT_EQ(XSession::instance().run({"xdotool", "key", "ctrl+b"}), 0);
    ASSERT_EQ(XSession::instance().run({"xdotool", "mousemove", std::to_string(inside.x()), std::to_string(inside.y() + 20),
                  "click", "1"}), 0);

    const auto call = [](int id, const char* tool, JSONValue arguments) {
        return QByteArray::fromStdString(*JSONValue::object({{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
            {"params", JSONValue::object({{"name", tool}, {"arguments", std::move(arguments)}})}}).write());
    };
    for (int run = 0; run < 5; ++run) {
        Child server(QStringLiteral(TESSELLON_EXECUTABLE), {QStringLiteral("mcp")}, environment);
        // All at once, as an agent that acts first thing.
        server.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
        server.write(call(2, "press_key", JSONValue::object({{"keys", "cmd+a"}})));
        server.write(call(3, "type", JSONValue::object({{"text", "xyz"}})));
        server.write(call(4, "click", JSONValue::object({{"x", inside.x()}, {"y", inside.y()}})));
        for (const auto& [id, expected] : std::vector<std::pair<int, std::string>>{
                 {2, "pressed cmd+a"}, {3, "typed"}, {4, "clicked " + std::to_string(inside.x()) + "," + std::to_string(inside.y())}}) {
            const auto reply = JSONValue::parse(server.line([&](const QByteArray& line) {
                const auto value = JSONValue::parse(line.toStdString());
                return value && (*value)["id"] && (*value)["id"]->number() == id;
            }).toStdString());
            ASSERT_TRUE(reply && (*reply)["result"]) << run << ": " << id;
            const JSONValue& result = *(*reply)["result"];
            EXPECT_FALSE(result["isError"] && result["isError"]->boolean() == true) << run << ": " << *result.write();
            EXPECT_EQ(*(*(*result["content"]->array())[0]["text"]).string(), expected) << run;
        }
        // The mark ended with the tool server's last event: a key of another tool shortly after
        // the answers, while the tool server still runs, is the user's.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(XSession::instance().run({"xdotool", "key", "c"}), 0);
        EXPECT_EQ(server.finish(), 0) << run;
    }
    recording.terminate();
    ASSERT_EQ(recording.line(), "stopped");
    bus.unregisterService(QStringLiteral("sh.tessellon.app"));

    std::vector<std::string> shortcuts;
    long keystrokes = 0;
    std::vector<std::string> clicks;
    tessellon::core::EventStore store(database.toStdString());
    for (const auto& event : store.events(0, std::numeric_limits<std::int64_t>::max())) {
        const auto number = [&](const char* key) {
            const auto found = event.payload.find(key);
            return found != event.payload.end() && found->second.number() ? long(*found->second.number()) : 0L;
        };
        if (event.kind == tessellon::core::Event::Kind::inputShortcut)
            shortcuts.push_back(*event.payload.at("keys").string());
        else if (event.kind == tessellon::core::Event::Kind::inputTyping)
            keystrokes += number("keystrokes");
        else if (event.kind == tessellon::core::Event::Kind::inputClick)
            clicks.push_back(std::to_string(number("x")) + "," + std::to_string(number("y")));
    }
    EXPECT_EQ(shortcuts, std::vector<std::string>{"ctrl+b"});
    EXPECT_EQ(keystrokes, 2 + 5);
    EXPECT_EQ(clicks, std::vector<std::string>{std::to_string(inside.x()) + "," + std::to_string(inside.y() + 20)});
#endif
}

// The server's whole keyboard mapping: the symbols of every keycode.
std::vector<xcb_keysym_t> keyboardMapping()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const auto count = std::uint8_t(setup->max_keycode - setup->min_keycode + 1);
    std::vector<xcb_keysym_t> symbols;
    if (auto* reply = xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr)) {
        const xcb_keysym_t* first = xcb_get_keyboard_mapping_keysyms(reply);
        symbols.assign(first, first + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
    }
    xcb_disconnect(connection);
    return symbols;
}

// Keycodes borrowed to type characters the layout lacks go back however the tool server ends.
TEST(AgentInputOnX11, BorrowedKeycodesGoBackOnEveryWayOut)
{
    usePrivateAccessibilityBus();
    application();
    REQUIRE_X_SESSION("xterm", "xdotool");
    QTemporaryDir home;
    const auto environment = environmentWith({{QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config"))},
        {QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data"))},
        {QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("data"))}});
    XSession::instance().launch({"xterm", "-T", "keymap-target", "-e", "sleep", "600"});
    ASSERT_EQ(XSession::instance().run({"xdotool", "search", "--sync", "--name", "^keymap-target$", "windowactivate", "--sync"}), 0);
    const auto before = keyboardMapping();
    ASSERT_FALSE(before.empty());

    // More characters without a key than there are spare keycodes: typing them takes seconds.
    QString keyless;
    for (char32_t c = 0x4e00; c < 0x4e00 + 400; ++c)
        keyless += QString::fromUcs4(&c, 1);
    struct Case {
        const char* how;
        int signal; // 0: the agent closes the tool server's input
    };
    const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"end of input", 0}};
    for (const auto& c : cases) {
        Child server(QStringLiteral(TESSELLON_EXECUTABLE), {QStringLiteral("mcp")}, environment);
        server.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
        const QString text = c.signal ? keyless : keyless.left(8);
        server.write(QByteArray::fromStdString(*JSONValue::object({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"},
            {"params", JSONValue::object({{"name", "type"}, {"arguments", JSONValue::object({{"text", text.toStdString()}})}})}}).write()));
        // Mid-typing: once the first keycode is borrowed.
        // Should none be, what the server answered tells why (the answers of both calls).
        ASSERT_TRUE(waitFor([&] { return keyboardMapping() != before; }, std::chrono::seconds(15)))
            << c.how << ": no keycode was borrowed; the server said " << server.line({}, 2000).toStdString() << " then "
            << server.line({}, 2000).toStdString();
        if (c.signal) {
            ::kill(pid_t(server.pid()), c.signal);
            EXPECT_TRUE(server.endedBySignal()) << c.how;
        } else {
            EXPECT_EQ(server.finish(), 0) << c.how;
        }
        EXPECT_TRUE(keyboardMapping() == before) << c.how << ": a borrowed keycode kept its character";
    }
}

// Resident memory of a process, in kB; 0 when it can't be read.
long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return 0;
}

// The tool server runs no event loop: what its window tracker tells the main thread after the
// first screen tool must not pile up while the front window keeps changing.
TEST(AgentInputOnX11, FrontWindowChangesDoNotPileUpAfterAScreenTool)
{
    usePrivateAccessibilityBus();
    application();
    REQUIRE_X_SESSION("xdotool");
    QTemporaryDir home;
    TestWindows windows;
    const std::uint32_t first = windows.open("first front", "FrontOne", QRect(40, 40, 300, 200));
    const std::uint32_t second = windows.open("second front", "FrontTwo", QRect(400, 40, 300, 200));
    ASSERT_EQ(XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(first)}), 0);
    Child server(QStringLiteral(TESSELLON_EXECUTABLE), {QStringLiteral("mcp")},
        environmentWith({{QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config"))},
            {QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data"))},
            {QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("data"))}}));
    server.write(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"screenshot","arguments":{}}})");
    const auto shot = JSONValue::parse(server.line().toStdString());
    ASSERT_TRUE(shot && (*shot)["result"] && (*(*shot)["result"])["isError"]->boolean() == false)
        << (shot ? shot->write()->substr(0, 200) : "no answer");

    // The front window as a window manager announces it, switched back and forth.
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    auto* atomReply = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
    ASSERT_NE(atomReply, nullptr);
    const xcb_atom_t active = atomReply->atom;
    std::free(atomReply);
    // Each switch waits until the server has it, and leaves the tracker time to see it.
    const auto flip = [&](int times) {
        for (int i = 0; i < times; ++i) {
            const std::uint32_t window = i % 2 ? second : first;
            xcb_change_property(x, XCB_PROP_MODE_REPLACE, root, active, XCB_ATOM_WINDOW, 32, 1, &window);
            std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    };
    // Once the server is idle again (its CPU time stands still for a second), what it holds.
    const auto settledKb = [&] {
        const auto cpu = [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(server.pid()));
            if (!stat.open(QIODevice::ReadOnly))
                return QByteArray();
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            return fields.size() > 12 ? fields[11] + ' ' + fields[12] : QByteArray();
        };
        QByteArray last, now = cpu();
        for (int i = 0; i < 60 && now != last; ++i) {
            QThread::msleep(1000);
            last = now;
            now = cpu();
        }
        return residentKb(server.pid());
    };
    flip(6000);
    const long before = settledKb();
    flip(6000);
    const long after = settledKb();
    xcb_disconnect(x);
    RecordProperty("resident-kb-before", int(before));
    RecordProperty("resident-kb-after", int(after));
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 300) << "kB more after another 6000 front-window changes";
}

// Under a window manager that decorates windows the picture is the window's contents: the caption
// gives that same area, not the frame with its title bar.
TEST(AgentInputOnX11, TheCaptionGivesTheAreaThePictureShows)
{
    usePrivateAccessibilityBus();
    application();
    REQUIRE_X_SESSION("xdotool");
    QTemporaryDir home;
    TestWindows windows;
    const std::uint32_t window = windows.open("decorated", "Decorated", QRect(40, 40, 420, 260));
    ASSERT_EQ(XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(window)}), 0);
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    auto* origin = xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, window, root, 0, 0), nullptr);
    ASSERT_NE(origin, nullptr);
    const QPoint inside(origin->dst_x, origin->dst_y);
    std::free(origin);
    xcb_disconnect(x);

    Child server(QStringLiteral(TESSELLON_EXECUTABLE), {QStringLiteral("mcp")},
        environmentWith({{QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config"))},
            {QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data"))},
            {QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("data"))}}));
    server.write(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"screenshot","arguments":{}}})");
    const auto reply = JSONValue::parse(server.line().toStdString());
    ASSERT_TRUE(reply && (*reply)["result"]);
    const auto& content = *(*(*reply)["result"])["content"]->array();
    ASSERT_EQ(content.size(), 2u) << *reply->write();
    const QImage picture = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(*content[0]["data"]->string())), "PNG");
    const QString caption = QString::fromStdString(*content[1]["text"]->string());
    const auto edges = QRegularExpression(QStringLiteral("x (-?\\d+)–(-?\\d+), y (-?\\d+)–(-?\\d+) in screen points\\.$")).match(caption);
    ASSERT_TRUE(edges.hasMatch()) << caption.toStdString();
    const int left = edges.captured(1).toInt(), top = edges.captured(3).toInt();
    const QRect said(left, top, edges.captured(2).toInt() - left, edges.captured(4).toInt() - top);
    RecordProperty("caption", caption.toStdString());
    // The same shape as the area the caption gives, and that area where the window's contents are.
    EXPECT_NEAR(double(picture.width()) / picture.height(), double(said.width()) / said.height(), 0.01) << caption.toStdString();
    EXPECT_EQ(said.topLeft(), inside) << caption.toStdString();
    EXPECT_EQ(picture.width(), 2 * said.width()) << caption.toStdString();
}

// Before the application ever ran (no settings), or with a setting the application can't use, the
// chat's screen keeps the application's default private list: a messenger in front is not pictured.
TEST(AgentInputOnX11, TheDefaultPrivateApplicationsHoldWithoutAUsableSetting)
{
    usePrivateAccessibilityBus();
    application();
    REQUIRE_X_SESSION("xdotool");
    TestWindows windows;
    const std::uint32_t messenger = windows.open("Signal", "signal-desktop", QRect(40, 40, 420, 260));
    ASSERT_EQ(XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(messenger)}), 0);
    for (const char* settings : {"", R"({"privateApps": ["signal-desktop", 1]})", R"({"privateApps": ["signal-desktop")"}) {
        QTemporaryDir home;
        if (*settings) {
            QDir(home.path()).mkpath(QStringLiteral("config/tessellon"));
            QFile file(home.filePath(QStringLiteral("config/tessellon/settings.json")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        Child server(QStringLiteral(TESSELLON_EXECUTABLE), {QStringLiteral("mcp")},
            environmentWith({{QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config"))},
                {QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data"))},
                {QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("data"))}}));
        server.write(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"screenshot","arguments":{"whole_screen":true}}})");
        const auto reply = JSONValue::parse(server.line().toStdString());
        ASSERT_TRUE(reply && (*reply)["result"]) << settings;
        const JSONValue& result = *(*reply)["result"];
        EXPECT_EQ(result["isError"]->boolean(), true) << settings;
        EXPECT_EQ(*(*result["content"]->array())[0]["text"]->string(), "signal-desktop is private; Tessellon doesn't look at it")
            << settings;
    }
}

} // namespace
