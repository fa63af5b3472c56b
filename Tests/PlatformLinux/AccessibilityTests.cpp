// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusAccessibilityStatus.h"
#include "Platform/Linux/AtspiAccessibility.h"

#include "EventLoop.h"
#include "Support/AccessibilityBus.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>

#include <glib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace tessellon::platform;
using tessellon::testing::waitFor;

namespace {

// The test window, shown on the test's X server with its accessibility always on.
class TestWindow {
public:
    // Without `alwaysOn` Qt follows the session's accessibility switch, as any Qt application does.
    explicit TestWindow(bool alwaysOn = true)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (alwaysOn)
            environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        else
            environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Qt finds the bus through the session bus; given the variable, this Qt never joins.
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TESSELLON_ACCESSIBLE_WINDOW), {});
        m_ready = m_process.waitForStarted() && line() == "ready";
    }
    ~TestWindow()
    {
        ::kill(pid_t(pid()), SIGCONT);
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    bool ready() const { return m_ready; }
    qint64 pid() const { return m_process.processId(); }
    bool send(const char* command)
    {
        m_process.write(QByteArray(command) + '\n');
        return line() == "ok";
    }
    // Bounded only against a window that never answers: a Qt start under the sanitizers on a busy
    // machine took more than 5 s.
    QByteArray line(int milliseconds = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && timer.elapsed() < milliseconds)
            m_process.waitForReadyRead(50);
        return m_process.readLine().trimmed();
    }

private:
    QProcess m_process;
    bool m_ready = false;
};

const AccessibleElement* findElement(const QList<AccessibleElement>& elements, const QString& role, const QString& name)
{
    for (const AccessibleElement& element : elements) {
        if (element.role == role && element.name == name)
            return &element;
    }
    return nullptr;
}

class AtspiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tessellon::testing::application();
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs an X server and a session bus (run under xvfb-run and dbus-run-session)";
        ASSERT_TRUE(ownBus) << "no session bus of the test's own";
        // The shared display's root window may name another accessibility bus, and libatspi
        // looks there before asking the session bus.
        const std::string address = tessellon::testing::accessibilityBusAddress();
        ASSERT_FALSE(address.empty()) << "the accessibility bus did not start";
        qputenv("AT_SPI_BUS_ADDRESS", QByteArray::fromStdString(address));
        ASSERT_TRUE(window.ready());
        ASSERT_TRUE(accessibility.isSupported());
        // The window's tree appears on the bus a little after it is shown; under the sanitizers on a
        // busy machine that took more than 10 s.
        QString error;
        ASSERT_TRUE(waitFor([&] {
            error.clear();
            return findElement(accessibility.outline(window.pid(), {}, &error), QStringLiteral("AXButton"),
                       QStringLiteral("Press me"))
                != nullptr;
        }, 30000)) << "the last outline said: " << error.toStdString();
    }

    // Before the window starts and before anything in the process uses the session bus (the
    // D-Bus library keeps the address it first read).
    bool ownBus = tessellon::testing::usePrivateAccessibilityBus();
    TestWindow window;
    AtspiAccessibility accessibility;
};

TEST_F(AtspiTest, OutlinesTheWindowWithoutPasswords)
{
    QString error;
    const auto elements = accessibility.outline(window.pid(), {}, &error);
    ASSERT_FALSE(elements.isEmpty()) << error.toStdString();
    EXPECT_EQ(elements.first().depth, 0);
    EXPECT_EQ(elements.first().role, QStringLiteral("AXWindow"));
    EXPECT_EQ(elements.first().name, QStringLiteral("Accessible test window"));

    const auto* button = findElement(elements, QStringLiteral("AXButton"), QStringLiteral("Press me"));
    ASSERT_NE(button, nullptr);
    EXPECT_GT(button->depth, 0);
    EXPECT_FALSE(button->frame.isEmpty());
    EXPECT_FALSE(button->actions.isEmpty());
    const auto* name = findElement(elements, QStringLiteral("AXTextField"), QStringLiteral("Name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->value, QStringLiteral("hello there"));
    const auto* password = findElement(elements, QStringLiteral("AXTextField"), QStringLiteral("Password"));
    ASSERT_NE(password, nullptr);
    EXPECT_TRUE(password->password);
    for (const AccessibleElement& element : elements) {
        EXPECT_FALSE(element.value.contains(QStringLiteral("secret")) || element.name.contains(QStringLiteral("secret")))
            << "a password leaked through " << element.roleName.toStdString();
    }

    const auto limited = accessibility.outline(window.pid(), {.maxElements = 2}, &error);
    EXPECT_EQ(limited.size(), 2);
    EXPECT_TRUE(accessibility.outline(999999, {}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(AtspiTest, TellsAPasswordFieldHasTheFocus)
{
    // Other tests' windows may take the activation on the shared X server, so the window asks
    // for it again until its field shows as focused.
    const auto focusUntil = [&](const char* command, const QString& name) -> std::optional<AccessibleElement> {
        std::optional<AccessibleElement> focused;
        for (int attempt = 0; attempt < 10 && window.send(command); ++attempt) {
            if (waitFor([&] {
                    focused = accessibility.focusedElement();
                    return focused && focused->pid == window.pid() && focused->name == name;
                }, 500))
                return focused;
        }
        return std::nullopt;
    };
    // The answer while the field kept the focus from before the question until after it.
    const auto passwordFocusedAt = [&](const char* command, const QString& name) -> std::optional<bool> {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (!focusUntil(command, name))
                return std::nullopt;
            const auto answer = accessibility.passwordFocused();
            const auto still = accessibility.focusedElement();
            if (still && still->pid == window.pid() && still->name == name)
                return answer;
        }
        return std::nullopt;
    };
    const auto password = focusUntil("focus password", QStringLiteral("Password"));
    ASSERT_TRUE(password.has_value()) << "the password field never showed as focused";
    EXPECT_TRUE(password->password);
    EXPECT_TRUE(password->value.isEmpty());
    EXPECT_EQ(passwordFocusedAt("focus password", QStringLiteral("Password")), std::optional<bool>(true));

    const auto name = focusUntil("focus name", QStringLiteral("Name"));
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->password);
    EXPECT_EQ(passwordFocusedAt("focus name", QStringLiteral("Name")), std::optional<bool>(false));
}

TEST_F(AtspiTest, FindsTheElementAtAPointAndPressesIt)
{
    QString error;
    const auto elements = accessibility.outline(window.pid(), {}, &error);
    const auto* button = findElement(elements, QStringLiteral("AXButton"), QStringLiteral("Press me"));
    ASSERT_NE(button, nullptr);

    const auto atPoint = accessibility.elementAt(button->frame.center(), window.pid());
    ASSERT_TRUE(atPoint.has_value());
    EXPECT_EQ(atPoint->role, QStringLiteral("AXButton"));
    EXPECT_EQ(atPoint->name, QStringLiteral("Press me"));

    ASSERT_TRUE(accessibility.perform(button->handle, {}, &error)) << error.toStdString();
    EXPECT_EQ(window.line(), QByteArray("pressed"));
    EXPECT_FALSE(accessibility.perform(button->handle, QStringLiteral("NoSuchAction"), &error));
    EXPECT_FALSE(accessibility.perform(0, {}, &error));
    EXPECT_FALSE(accessibility.perform(quint64(elements.size()) + 1, {}, &error));
}

// A click on a field without a name of its own lands on its nearest labelled ancestor, here the
// box that Qt names after the group around it.
TEST_F(AtspiTest, AClickOnAnUnnamedFieldIsNamedByItsAncestor)
{
    QString error;
    const auto elements = accessibility.outline(window.pid(), {}, &error);
    const auto field = std::find_if(elements.begin(), elements.end(), [](const AccessibleElement& e) {
        return e.role == QStringLiteral("AXTextField") && e.name.isEmpty();
    });
    ASSERT_NE(field, elements.end());
    const auto parent = std::find_if(std::make_reverse_iterator(field), elements.rend(),
        [&](const AccessibleElement& e) { return e.depth == field->depth - 1; });
    ASSERT_NE(parent, elements.rend());
    ASSERT_EQ(parent->name, QStringLiteral("Shipping"));
    const auto atPoint = accessibility.elementAt(field->frame.center(), window.pid());
    ASSERT_TRUE(atPoint.has_value());
    EXPECT_EQ(atPoint->name, QStringLiteral("Shipping"));
    EXPECT_EQ(atPoint->roleName, parent->roleName);
}

TEST_F(AtspiTest, ReadsTheAddressFieldOfTheToolBar)
{
    const auto read = accessibility.browserWindow(window.pid());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->address, std::optional<QString>(QStringLiteral("https://example.com/page")));
    EXPECT_EQ(read->name, QStringLiteral("Accessible test window"));
    EXPECT_FALSE(read->privateIndicator);
    ASSERT_TRUE(window.send("address https://other.example/next"));
    EXPECT_TRUE(waitFor([&] {
        const auto again = accessibility.browserWindow(window.pid());
        return again && again->address == std::optional<QString>(QStringLiteral("https://other.example/next"));
    }, 3000)) << "read again from the field found before";
    EXPECT_FALSE(accessibility.browserWindow(999999).has_value());
}

TEST_F(AtspiTest, AHungApplicationCostsAboutATenthOfASecond)
{
    QString error;
    const auto elements = accessibility.outline(window.pid(), {}, &error);
    const auto* button = findElement(elements, QStringLiteral("AXButton"), QStringLiteral("Press me"));
    ASSERT_NE(button, nullptr);
    const QPoint point = button->frame.center();
    ASSERT_EQ(::kill(pid_t(window.pid()), SIGSTOP), 0);
    QElapsedTimer timer;
    timer.start();
    const auto atPoint = accessibility.elementAt(point, window.pid());
    const qint64 pointTime = timer.restart();
    accessibility.focusedElement();
    const qint64 focusTime = timer.restart();
    // The focused field's application does not answer: whether it is a password field is unknown.
    const auto password = accessibility.passwordFocused();
    const qint64 passwordTime = timer.restart();
    const auto address = accessibility.browserWindow(window.pid());
    const qint64 addressTime = timer.elapsed();
    ::kill(pid_t(window.pid()), SIGCONT);
    EXPECT_FALSE(atPoint.has_value());
    // The library's own limit is 25 s; a few tenths show the bound holds.
    EXPECT_LT(pointTime, 1000);
    EXPECT_LT(focusTime, 1000);
    EXPECT_FALSE(password.has_value());
    EXPECT_LT(passwordTime, 1000);
    // Its window is not found in time: the read is unfinished, without an address.
    EXPECT_TRUE(!address || (address->unfinished && !address->address));
    EXPECT_LT(addressTime, 1000);
}

// A browser that answers slowly, with a strip of tabs before its address field (as Chromium's):
// each read goes on where the last one ran out of time, so the address field is found after a few
// reads, where starting over each time would never get there.
TEST_F(AtspiTest, ReadsTheAddressOfASlowApplicationAcrossReads)
{
    ASSERT_TRUE(window.send("address bank.example/konto"));
    ASSERT_TRUE(window.send("tabs 40"));
    ASSERT_TRUE(window.send("slow 20"));
    int reads = 0;
    int unfinished = 0;
    std::optional<BrowserWindow> read;
    QElapsedTimer timer;
    timer.start();
    for (; reads < 8 && (!read || read->unfinished); ++reads) {
        read = accessibility.browserWindow(window.pid());
        unfinished += read && read->unfinished;
    }
    const qint64 took = timer.elapsed();
    ASSERT_TRUE(window.send("slow 0"));
    std::printf("%d reads, %d unfinished, %lld ms\n", reads, unfinished, static_cast<long long>(took));
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->unfinished);
    EXPECT_EQ(read->address, std::optional<QString>(QStringLiteral("bank.example/konto")));
    EXPECT_GT(unfinished, 0) << "the application was not slow enough to show anything";
}

// The sockets that the main thread's GLib context, the one Qt's event loop runs there, polls.
std::set<int> socketsOfTheMainContext()
{
    std::set<int> sockets;
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return sockets;
    std::vector<GPollFD> polled(512);
    gint timeout = 0;
    const int count = std::min(g_main_context_query(context, G_MAXINT, &timeout, polled.data(), gint(polled.size())),
        gint(polled.size()));
    g_main_context_release(context);
    for (int i = 0; i < count; ++i) {
        struct stat status {};
        if (::fstat(polled[std::size_t(i)].fd, &status) == 0 && S_ISSOCK(status.st_mode))
            sockets.insert(polled[std::size_t(i)].fd);
    }
    return sockets;
}

// A private accessibility bus, and libatspi pointed at it; its address, empty when it did not start.
std::string pointTheLibraryAtAPrivateBus()
{
    if (!tessellon::testing::usePrivateAccessibilityBus())
        return {};
    const std::string address = tessellon::testing::accessibilityBusAddress();
    if (!address.empty())
        qputenv("AT_SPI_BUS_ADDRESS", QByteArray::fromStdString(address));
    return address;
}

// libatspi's connections (its bus, and the connection of its own that each GTK application
// offers when first met) are served by the accessibility thread from the first: the main thread
// never polls them, so it never dispatches into the library's unlocked state. The main thread
// looks at what its context polls all the while the library meets a few applications.
TEST(AtspiThreads, TheMainThreadNeverPollsAConnectionOfTheLibrary)
{
    tessellon::testing::application();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    const std::string address = pointTheLibraryAtAPrivateBus();
    ASSERT_FALSE(address.empty()) << "the accessibility bus did not start";
    constexpr int windows = 4;
    std::vector<std::unique_ptr<QProcess>> gtk;
    const auto cleanup = qScopeGuard([&] {
        for (auto& process : gtk) {
            process->closeWriteChannel();
            if (!process->waitForFinished(3000))
                process->kill();
        }
    });
    for (int i = 0; i < windows; ++i) {
        gtk.push_back(std::make_unique<QProcess>());
        gtk.back()->start(QStringLiteral(TESSELLON_SYSTEM_PYTHON), {QStringLiteral(TESSELLON_GTK_WINDOW)});
    }
    int ready = 0;
    ASSERT_TRUE(waitFor([&] {
        for (auto& process : gtk)
            ready += process->canReadLine() && process->readLine().trimmed() == "ready";
        return ready == windows;
    }, 20000));
    const auto before = socketsOfTheMainContext();

    std::atomic<bool> done{false};
    std::atomic<int> reached{0};
    std::thread asker([&] {
        AtspiAccessibility accessibility;
        if (accessibility.isSupported()) {
            for (auto& process : gtk) {
                QElapsedTimer timer;
                timer.start();
                while (timer.elapsed() < 10000
                    && !findElement(accessibility.outline(process->processId(), {}), QStringLiteral("AXButton"),
                        QStringLiteral("Press me")))
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                reached += timer.elapsed() < 10000;
            }
        }
        done = true;
    });
    std::set<int> polled;
    while (!done) {
        for (const int socket : socketsOfTheMainContext()) {
            if (!before.count(socket))
                polled.insert(socket);
        }
    }
    asker.join();
    ASSERT_EQ(reached, windows) << "not every window's button showed";
    EXPECT_TRUE(polled.empty()) << "the main thread polled " << polled.size() << " of the library's sockets";
}

// A process found without an application on the accessibility bus is not looked for again at each
// click (a terminal's clicks ask nothing); once it registers with the bus, it is.
TEST(AtspiRegistrations, AProcessThatRegistersAfterItsFirstClickIsLookedForAgain)
{
    tessellon::testing::application();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    const std::string address = pointTheLibraryAtAPrivateBus();
    ASSERT_FALSE(address.empty()) << "the accessibility bus did not start";
    QProcess late;
    late.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    late.start(QStringLiteral(TESSELLON_SYSTEM_PYTHON), {QStringLiteral(TESSELLON_LATE_APPLICATION), QString::fromStdString(address)});
    const auto cleanup = qScopeGuard([&] {
        late.closeWriteChannel();
        if (!late.waitForFinished(3000))
            late.kill();
    });
    const auto line = [&] {
        QElapsedTimer timer;
        timer.start();
        while (!late.canReadLine() && timer.elapsed() < 30000)
            late.waitForReadyRead(50);
        return late.readLine().trimmed();
    };
    ASSERT_EQ(line(), "ready");
    AtspiAccessibility accessibility;
    ASSERT_TRUE(accessibility.isSupported());
    const qint64 pid = late.processId();
    const QPoint point(10, 10);
    EXPECT_FALSE(accessibility.isWithoutApplication(pid)) << "not looked for yet";
    EXPECT_FALSE(accessibility.elementAt(point, pid));
    EXPECT_TRUE(accessibility.isWithoutApplication(pid));
    EXPECT_FALSE(accessibility.elementAt(point, pid));
    EXPECT_TRUE(accessibility.isWithoutApplication(pid)) << "the second click forgot the first one's look";

    late.write("register\n");
    ASSERT_EQ(line(), "ok");
    EXPECT_TRUE(waitFor([&] { return !accessibility.isWithoutApplication(pid); }, 3000)) << "the registration was not heard";
    // Its application is listed now: a click looks into it and does not take it to have none.
    accessibility.elementAt(point, pid);
    EXPECT_FALSE(accessibility.isWithoutApplication(pid));
}

// Qt applications show their windows to accessibility only when the session's switch was on at
// their start. With the switch turned on, a Qt window started without an override of its own is
// read; the switch is turned off again when the status goes.
TEST(AccessibilityStatus, TheSwitchLetsAQtWindowStartedAfterItShowItsWindow)
{
    tessellon::testing::application();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    const std::string address = pointTheLibraryAtAPrivateBus();
    ASSERT_FALSE(address.empty()) << "the accessibility bus did not start";
    // The test's own session bus, whatever this process connected to before.
    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("status-test"));
    ASSERT_TRUE(bus.isConnected());
    const auto switchedOn = [&] {
        auto get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
        const QDBusReply<QDBusVariant> reply = bus.call(get);
        return reply.isValid() && reply.value().variant().toBool();
    };
    ASSERT_FALSE(switchedOn());
    AtspiAccessibility accessibility;
    ASSERT_TRUE(accessibility.isSupported());
    const auto shows = [&](const TestWindow& window) {
        return findElement(accessibility.outline(window.pid(), {}), QStringLiteral("AXButton"), QStringLiteral("Press me")) != nullptr;
    };
    {
        TestWindow before(false);
        ASSERT_TRUE(before.ready());
        QString why;
        EXPECT_FALSE(waitFor([&] { return shows(before); }, 2000));
        EXPECT_TRUE(accessibility.outline(before.pid(), {}, &why).isEmpty());
        EXPECT_EQ(why, Accessibility::notShown());
    }
    {
        DBusAccessibilityStatus status(bus);
        bool settled = false;
        QObject::connect(&status, &DBusAccessibilityStatus::settled, [&] { settled = true; });
        ASSERT_TRUE(waitFor([&] { return settled; }));
        EXPECT_TRUE(switchedOn());
        TestWindow after(false);
        ASSERT_TRUE(after.ready());
        EXPECT_TRUE(waitFor([&] { return shows(after); }, 30000));
    }
    EXPECT_FALSE(switchedOn()) << "turned off again";
}

} // namespace

extern "C" int atspi_init(void);

namespace {

// libatspi aborts on its first call after a start that found no bus; a start made elsewhere in the
// process must leave the platform unsupported, not bring the process down.
TEST(AtspiStart, AStartElsewhereThatFoundNoBusIsNotSupport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qunsetenv("AT_SPI_BUS_ADDRESS");
            qunsetenv("DISPLAY");
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tessellon-bus");
            const int started = atspi_init();
            AtspiAccessibility accessibility;
            std::exit(started == 2 && !accessibility.isSupported() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

#include "Platform/Fake/FakeAccessibility.h"

namespace {

// A click on an unlabelled element names the nearest labelled one of its first three ancestors,
// never the window; without one, the element itself.
TEST(FakeAccessibility, AClickIsNamedByTheNearestLabelledAncestor)
{
    const auto element = [](const char* role, const char* name, const char* description, int depth) {
        AccessibleElement e;
        e.role = QString::fromUtf8(role);
        e.name = QString::fromUtf8(name);
        e.description = QString::fromUtf8(description);
        e.frame = QRect(0, 0, 100, 100);
        e.depth = depth;
        return e;
    };
    struct Case {
        const char* what;
        QList<AccessibleElement> window;
        const char* role; // of the element a click lands on
    };
    const Case cases[] = {
        {"a labelled element itself", {element("AXWindow", "W", "", 0), element("AXGroup", "Shipping", "", 1), element("AXButton", "OK", "", 2)}, "AXButton"},
        {"a description labels too", {element("AXWindow", "W", "", 0), element("AXGroup", "Shipping", "", 1), element("AXImage", "", "Logo", 2)}, "AXImage"},
        {"the parent", {element("AXWindow", "W", "", 0), element("AXGroup", "Shipping", "", 1), element("AXTextField", "", "", 2)}, "AXGroup"},
        {"the third ancestor", {element("AXWindow", "W", "", 0), element("AXTab", "Orders", "", 1), element("AXGroup", "", "", 2),
                                  element("AXGroup", "", "", 3), element("AXCell", "", "", 4)}, "AXTab"},
        {"not the fourth", {element("AXWindow", "W", "", 0), element("AXTab", "Orders", "", 1), element("AXGroup", "", "", 2),
                              element("AXGroup", "", "", 3), element("AXGroup", "", "", 4), element("AXCell", "", "", 5)}, "AXCell"},
        {"never the window", {element("AXWindow", "W", "", 0), element("AXGroup", "", "", 1), element("AXCell", "", "", 2)}, "AXCell"},
    };
    for (const auto& entry : cases) {
        FakeAccessibility fake;
        fake.setWindow(42, entry.window);
        const auto found = fake.elementAt(QPoint(50, 50), 42);
        ASSERT_TRUE(found.has_value()) << entry.what;
        EXPECT_EQ(found->role, QString::fromUtf8(entry.role)) << entry.what;
    }
}

TEST(FakeAccessibility, KeepsTheContract)
{
    FakeAccessibility fake;
    const auto element = [](const char* role, const char* name, QRect frame, int depth) {
        AccessibleElement e;
        e.role = QString::fromUtf8(role);
        e.name = QString::fromUtf8(name);
        e.frame = frame;
        e.depth = depth;
        return e;
    };
    AccessibleElement button = element("AXButton", "OK", QRect(10, 10, 20, 20), 2);
    button.actions = QStringList{QStringLiteral("Press")};
    fake.setWindow(42, {element("AXWindow", "W", QRect(0, 0, 100, 100), 0), element("AXGroup", "", QRect(0, 0, 100, 50), 1), button});

    QString error;
    EXPECT_TRUE(fake.outline(7, {}, &error).isEmpty());
    const auto elements = fake.outline(42, {}, &error);
    ASSERT_EQ(elements.size(), 3);
    EXPECT_EQ(elements[2].handle, 3u);
    EXPECT_EQ(fake.outline(42, {.maxElements = 2}, &error).size(), 2);
    EXPECT_EQ(fake.elementAt(QPoint(15, 15), 42)->name, QStringLiteral("OK")) << "the deepest element";
    EXPECT_FALSE(fake.elementAt(QPoint(15, 15), 7).has_value());
    EXPECT_EQ(fake.elementAt(QPoint(50, 40), 42)->role, QStringLiteral("AXGroup")) << "nothing labelled below the window";
    EXPECT_FALSE(fake.perform(3, {}, &error)) << "handles belong to the last outline, which had two";
    fake.outline(42, {}, &error);
    EXPECT_TRUE(fake.perform(3));
    EXPECT_FALSE(fake.perform(3, QStringLiteral("Open")));
    EXPECT_FALSE(fake.perform(2));
    EXPECT_EQ(fake.performed().size(), 1);
    fake.setBrowserWindow(42, BrowserWindow{QStringLiteral("https://example.com"), QStringLiteral("W"), false});
    EXPECT_EQ(fake.browserWindow(42)->address, std::optional<QString>(QStringLiteral("https://example.com")));
    EXPECT_FALSE(fake.browserWindow(7).has_value());
}

} // namespace
