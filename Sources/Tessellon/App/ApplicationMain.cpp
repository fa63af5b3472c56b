// SPDX-License-Identifier: MIT
#include "Tessellon/App/ApplicationMain.h"

#include "Agents/ChildProcess.h"
#include "Platform/DBus/DBusSingleInstance.h"
#include "Platform/Defaults.h"
#include "Platform/LogRules.h"
#include "Platform/LongWork.h"
#include "Platform/ProcessFiles.h"
#include "Tessellon/App/AppDelegate.h"
#include "Tessellon/App/LaunchOptions.h"
#include "Tessellon/App/LinuxPlatform.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "TessellonCore/DataFolderLock.h"
#include "TessellonCore/DataPaths.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/Modules.h"
#include "TessellonCore/Secrets.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThreadPool>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcEntry, "sh.tessellon.app")

namespace {

int signalPipe[2] = {-1, -1};
// Set by the handler itself: the launch looks at it between its steps, where no loop runs yet.
volatile std::sig_atomic_t signalled = 0;

void onSignal(int)
{
    signalled = 1;
    const char byte = 1;
    // Only async-signal-safe calls here; the event loop reads the byte.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Set once the main event loop runs, and when an ending signal came.
bool inMainLoop = false;
bool endAsked = false;

// SIGTERM (the session ending, `kill`), SIGINT and SIGHUP end the event loop like Quit, so
// termination runs the same way. Before the main loop runs, quitting does nothing: a signal that
// comes during the launch (an alert's own loop is running then) leaves every loop, and the launch
// ends before the main loop starts.
void quitOnSignals(QObject* context)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        endAsked = true;
        if (inMainLoop)
            QCoreApplication::quit();
        else
            QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

// A first launch makes the activity database on a worker while the rest of the platform is built,
// once the island shows: creating its files and writing them to disk takes a good while, and a
// worker at it any earlier would take its time from the main thread's on a busy machine (the
// process's threads share one portion of the processors). An existing database is left to the
// launch, which opens it in any case and reports what failed, so a failure here is left for that
// opening to tell; a later launch that only hands its arguments over never changes the database
// of the one running.
// Invalid when there is nothing to make.
std::future<void> makeDatabase()
{
    std::error_code error;
    if (std::filesystem::exists(tessellon::core::DataPaths::database(), error) || error)
        return {};
    return std::async(std::launch::async, [] {
        try {
            tessellon::core::DataPaths::prepare();
            tessellon::core::EventStore store(tessellon::core::DataPaths::database());
        } catch (...) {
        }
    });
}

// The end once the last writes are done (the recorder's, the settings'): the process ends here
// instead of tearing its objects down, which waits for every worker and pool, and a worker may be
// at outside data for minutes (a calendar rule, a hung file system, another program's tree). What
// workers hold is memory and descriptors; children that are still running are killed as their
// owners would. Sanitizer builds end normally for their leak check.
[[noreturn]] void endAfterLastWrites(int status)
{
    tessellon::agents::ChildProcess::endEveryGroup();
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    std::exit(status);
#else
    std::_Exit(status);
#endif
}

} // namespace

// The executable runs this module only when it comes from the same build.
extern "C" __attribute__((visibility("default"))) const char* tessellonBuildIdentity()
{
    return tessellon::core::buildIdentity();
}

extern "C" __attribute__((visibility("default"))) int tessellonApplicationMain(int argc, char** argv)
{
    using namespace tessellon;
    platform::applyLogRules();
    // A mistyped option or page is said here: handed to a running instance it would be ignored
    // without a word.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    if (const auto wrong = app::LaunchOptions::problem(given, app::isInstalledWidget)) {
        std::fprintf(stderr, "tessellon: %s\nTry 'tessellon --help' for the options.\n", qUtf8Printable(*wrong));
        return 2;
    }
    // Under Wayland the application runs through XWayland; it reports what it cannot see there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("tessellon: there is no X display to start on: Tessellon needs an X11 session (or XWayland).\n", stderr);
        return 1;
    }
    QApplication application(argc, argv);
    // The GUI thread: a look at another program's files waits for it no more than a moment.
    platform::markWaitFree();
    QApplication::setApplicationName(QStringLiteral("tessellon"));
    QGuiApplication::setDesktopFileName(QStringLiteral("sh.tessellon.Tessellon"));
    // No dock: the application lives in the tray and the island, not in its windows.
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // Before the bus name is claimed: whoever sees it may ask the launch to end at once.
    quitOnSignals(&application);

    // One instance per session: a later launch hands its arguments over and ends.
    auto instance = std::make_unique<platform::DBusSingleInstance>();
    if (!instance->claim()) {
        if (instance->forward(platform::SingleInstance::acceptedArguments(arguments)))
            return 0;
        std::fputs("tessellon: another instance holds the session but does not answer.\n", stderr);
        return 1;
    }
    // And one per data folder: an instance on another bus, or on none, is not reached above.
    const core::DataFolderLock dataLock(core::DataPaths::directory());
    if (dataLock.heldByAnother()) {
        std::fprintf(stderr,
            "tessellon: Tessellon is already running on %s, started where this session's bus does not reach it "
            "(another session, or without a session bus). Quit it first.\n",
            core::DataPaths::directory().c_str());
        return 1;
    }
    // A lock that cannot be taken could hide a running instance: no launch goes on without it.
    if (!dataLock.failure().empty()) {
        const auto lockFile = core::DataPaths::directory() / core::DataFolderLock::fileName;
        std::fprintf(stderr,
            "tessellon: cannot lock %s (%s), so another instance could be working on the same data. "
            "Quit any Tessellon that runs, make sure its folder is yours and the lock a plain file you can read "
            "(remove it if it is not: Tessellon makes it again), then start Tessellon again.\n",
            lockFile.c_str(), dataLock.failure().c_str());
        return 1;
    }
    platform::SingleInstance* claimed = instance.get();

    app::LinuxPlatform desktop = app::makeLinuxPlatform(std::move(instance));
    app::PlatformBundle& platform = desktop.bundle;
    app::AppDelegate delegate(platform, arguments);
    // A signal that came during the launch ends it at the next step, before what is left is made:
    // on a busy machine the whole launch takes seconds. Nothing is torn down: that would wait for
    // what the workers prepare (the symbols, the secret patterns), much of a second there too.
    const auto endIfAsked = [&delegate] {
        if (signalled) {
            delegate.willTerminate();
            endAfterLastWrites(0);
        }
    };
    delegate.betweenLaunchSteps = endIfAsked;
    QObject::connect(claimed, &platform::SingleInstance::activated, &delegate, &app::AppDelegate::handleLaunch);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, &app::AppDelegate::willTerminate);
    // The session is ending: record the end now, the session manager may not wait for more.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &delegate, [&delegate](QSessionManager&) {
        delegate.willTerminate();
        QCoreApplication::quit();
    });

    delegate.willFinishLaunching();
    // The island first, then the rest of the platform and the launch. A first launch makes its
    // store however soon it is asked to end: the checks come once the store is made.
    delegate.showIsland();
    // The symbol set takes a good while to read. The island draws with it from its first paint,
    // which comes once the launch is done: a worker reads it meanwhile.
    platform::longWork().start([] { app::SymbolSet::standard(); });
    // The secret patterns too: the first redaction would compile them on the GUI thread.
    platform::longWork().start([] { core::prepareSecretPatterns(); });
    // Waited for before the launch opens the database (and on every way out).
    std::future<void> database = makeDatabase();
    desktop.finish(platform);
    if (database.valid())
        database.wait();
    endIfAsked();
    if (!delegate.didFinishLaunching())
        return 1;
    // The flag, not the event loop's read of the signal: the loop would first run what the launch
    // queued (the first paint, the widgets' starts, the reads ahead), most of a second on a busy machine.
    if (endAsked || signalled) {
        delegate.willTerminate();
        endAfterLastWrites(0);
    }
    inMainLoop = true;
    const int status = QApplication::exec();
    delegate.willTerminate();
    endAfterLastWrites(status);
}
