// SPDX-License-Identifier: MIT
#include "XSession.h"

#include "Support/ChildProcess.h"
#include "Support/Programs.h"

#include <xcb/xcb.h>

#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include <poll.h>
#include <sys/wait.h>

namespace tessellon::testing {

namespace {

std::string pathOf(const std::string& program)
{
    return QStandardPaths::findExecutable(QString::fromStdString(program)).toStdString();
}

// How long a child of the session may take to come up on the busiest machine; it is waited for
// until it is there or has ended, this only ends the wait for one that hangs.
constexpr auto startLimit = std::chrono::seconds(120);

bool ended(pid_t child)
{
    return ::waitpid(child, nullptr, WNOHANG) == child;
}

// The window manager runs once it frames a new window: it has then read its settings and
// handles struts, focus and stacking. One probe is waited for until it is framed, or the window
// manager has ended: on a loaded machine framing may take longer than any fixed time. The
// probe's connection stays open for the whole session: its window ids must not come back to
// another client while the window manager may still be busy forgetting the probe.
bool windowManagerRuns(void*& keep, pid_t manager)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool runs = false;
    if (!xcb_connection_has_error(c)) {
        const char name[] = "_NET_FRAME_EXTENTS";
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t probe = xcb_generate_id(c);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(c, probe);
        xcb_flush(c);
        const auto end = std::chrono::steady_clock::now() + startLimit;
        while (atom && !runs && !xcb_connection_has_error(c)) {
            auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, probe, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
            runs = reply && xcb_get_property_value_length(reply) == 16;
            std::free(reply);
            if (runs || ended(manager) || std::chrono::steady_clock::now() > end)
                break;
            // The next change of the probe's properties, or a look at the window manager's end.
            pollfd wake{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&wake, 1, 100);
            while (auto* event = xcb_poll_for_event(c))
                std::free(event);
        }
        std::free(atom);
    }
    if (runs) {
        keep = c;
        return true;
    }
    xcb_disconnect(c);
    return false;
}

} // namespace

namespace {
QCoreApplication* (*applicationFactory)(int&, char**) = nullptr;
}

void setApplicationFactory(QCoreApplication* (*make)(int& argc, char** argv))
{
    applicationFactory = make;
}

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "PlatformX11Tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: a GUI application would outlive the X server that the session stops.
    static QCoreApplication* app = applicationFactory ? applicationFactory(argc, argv) : new QCoreApplication(argc, argv);
    return *app;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    application();
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

XSession& XSession::instance()
{
    static XSession session;
    return session;
}

std::string XSession::lacking(const std::string& program)
{
    return missingPrograms({program});
}

XSession::XSession()
{
    start();
    // The application comes after the server, so that a GUI one connects to it.
    if (!m_unavailable.empty() && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    application();
}

void XSession::start()
{
    // A child process of a test (one the test stops, say) joins the test's own server.
    if (qEnvironmentVariableIsSet(joinDisplayVariable) && qEnvironmentVariableIsSet("DISPLAY"))
        return;
    for (const char* program : {"Xvfb", "openbox"}) {
        m_unavailable = lacking(program);
        if (!m_unavailable.empty())
            return;
    }
    // A display number of our own: many servers start on this machine at once, so numbers are
    // tried at random, and the server is ours once its lock file names its process.
    std::string number;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int attempt = 0; attempt < 20 && number.empty(); ++attempt) {
        const std::string candidate = std::to_string(200 + (::getpid() * 7 + attempt * 131) % 700);
        const pid_t server = spawnProcess({pathOf("Xvfb"), ":" + candidate, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"},
            {}, null, null, null);
        // Until it is ours or has ended (the number was taken), however long it takes to start.
        const auto end = std::chrono::steady_clock::now() + startLimit;
        while (std::chrono::steady_clock::now() < end) {
            if (ended(server))
                break;
            const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(QString::fromStdString(candidate));
            QFile file(lock);
            if (file.open(QIODevice::ReadOnly) && file.readAll().trimmed().toInt() == server
                && QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(QString::fromStdString(candidate)))) {
                m_children.push_back(server);
                number = candidate;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (number.empty() && ::waitpid(server, nullptr, WNOHANG) == 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
    }
    ::close(null);
    if (number.empty()) {
        m_unavailable = "Xvfb did not start";
        return;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::setenv("XDG_SESSION_TYPE", "x11", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    // Before the window manager starts, as in a session: it draws its frames at that scale too.
    if (const QByteArray dpi = qgetenv(xftDpiVariable); !dpi.isEmpty()) {
        if (const auto missing = lacking("xrdb"); !missing.empty())
            m_unavailable = missing;
        else if (runProcess({pathOf("xrdb"), "-merge"}, "Xft.dpi: " + dpi.toStdString() + "\n").exitCode != 0)
            m_unavailable = "xrdb could not set Xft.dpi";
        if (!m_unavailable.empty())
            return;
    }
    launch({"openbox", "--sm-disable"});
    if (!windowManagerRuns(m_probe, m_children.back())) {
        m_unavailable = "openbox did not start";
        return;
    }
}

XSession::~XSession()
{
    if (m_probe)
        xcb_disconnect(static_cast<xcb_connection_t*>(m_probe));
    // A child that does not end on SIGTERM (busy, or one that keeps it blocked) is killed: the
    // test program must end, or ctest waits out its time-out.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        ::kill(*it, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(*it, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(*it, SIGKILL);
                ::waitpid(*it, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

int XSession::run(const std::vector<std::string>& argv, std::string* output)
{
    if (const auto missing = lacking(argv[0]); !missing.empty()) {
        ADD_FAILURE() << missing;
        return 127;
    }
    auto resolved = argv;
    resolved[0] = pathOf(argv[0]);
    const auto result = runProcess(resolved, {});
    if (output)
        *output = result.out;
    return result.exitCode;
}

std::string XSession::read(const std::vector<std::string>& argv)
{
    std::string output;
    run(argv, &output);
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

void XSession::launch(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    if (const auto missing = lacking(argv[0]); !missing.empty()) {
        ADD_FAILURE() << missing;
        return;
    }
    auto resolved = argv;
    resolved[0] = pathOf(argv[0]);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    m_children.push_back(spawnProcess(resolved, environment, null, null, null));
    ::close(null);
}

} // namespace tessellon::testing
