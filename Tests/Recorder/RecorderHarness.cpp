// SPDX-License-Identifier: MIT
// The activity recording on the real desktop parts, without the rest of the application: for the
// scripted desktop session and the kill test. Prints "ready" once recording, and stops cleanly
// (closing bursts, writing everything) on SIGTERM or SIGINT, printing "stopped". With --commands,
// a line "sites HOST…" on standard input sets the private sites, as the settings page does, and
// prints "ok"; a line "browser ID" prints "ok" once the desktop entries were read again and the
// recording took in a read that makes ID a browser.
//   RecorderHarness --database PATH [--idle-threshold S] [--idle-poll S] [--heartbeat-ms N]
//                   [--logind-on-session-bus] [--commands]
#include "Platform/ApplicationIds.h"
#include "Platform/DBus/DBusNotifications.h"
#include "Platform/DBus/DBusSession.h"
#include "Platform/Defaults.h"
#include "Platform/Linux/AtspiAccessibility.h"
#include "Platform/Linux/AtspiBrowserTree.h"
#include "Platform/SyntheticMarker.h"
#include "Platform/X11/X11Clipboard.h"
#include "Platform/X11/X11IdleTime.h"
#include "Platform/X11/X11KeyTap.h"
#include "Platform/X11/X11PointerWatch.h"
#include "Platform/X11/X11WindowTracker.h"
#include "Platform/Xdg/XdgApplications.h"
#include "Recorder/ActivityRecording.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/PrivateSites.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QScopeGuard>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace tessellon;
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    auto option = [&](const char* name) -> std::optional<QString> {
        const auto at = arguments.indexOf(QString::fromLatin1(name));
        if (at < 0 || at + 1 >= arguments.size())
            return std::nullopt;
        return arguments.at(at + 1);
    };
    const auto database = option("--database");
    if (!database) {
        std::fprintf(stderr, "usage: RecorderHarness --database PATH [--idle-threshold S] [--idle-poll S] [--heartbeat-ms N]\n");
        return 2;
    }
    recorder::RecordingTimes times;
    times.idleThresholdSeconds = option("--idle-threshold").value_or(QStringLiteral("120")).toDouble();
    times.idlePollSeconds = option("--idle-poll").value_or(QStringLiteral("5")).toDouble();
    times.heartbeatMs = option("--heartbeat-ms").value_or(QStringLiteral("3600000")).toInt();

    const QDBusConnection sessionBus = QDBusConnection::sessionBus();
    const bool logindOnSession = arguments.contains(QStringLiteral("--logind-on-session-bus"));
    // As the application: windows whose program can't be read are judged by their accessibility tree too.
    platform::BrowserTrees::setReader(&platform::readAtspiBrowserTree);
    platform::Defaults defaults;
    platform::ApplicationIds ids;
    platform::DBusNotifications notifications;
    platform::SyntheticMarker marker(notifications);
    platform::DBusSession session(nullptr, logindOnSession ? sessionBus : QDBusConnection::systemBus(), sessionBus);
    platform::x11::X11IdleTime idle;
    platform::x11::X11Clipboard clipboard(ids);
    platform::x11::X11WindowTracker windows(ids);
    platform::x11::X11KeyTap keys;
    platform::x11::X11PointerWatch pointer;
    platform::XdgApplications applications;

    std::unique_ptr<recorder::ActivityRecording> recording;
    try {
        recording = std::make_unique<recorder::ActivityRecording>(
            recorder::RecordingPlatform{keys, pointer, idle, clipboard, windows, session, &applications, &marker,
                [] { return std::make_unique<platform::AtspiAccessibility>(); }, &ids},
            defaults, std::filesystem::path(database->toStdString()));
    } catch (const core::StoreError& failure) {
        std::fprintf(stderr, "%s\n", failure.description.c_str());
        return 1;
    }
    recording->setTimes(times);

    if (::pipe(signalPipe) != 0)
        return 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QSocketNotifier stopping(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopping, &QSocketNotifier::activated, &app, [&] {
        recording->stop();
        std::printf("stopped\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });

    std::unique_ptr<QSocketNotifier> commands;
    // Browsers asked about by "browser ID", answered at a read of the entries told after the
    // recording's own notice of it.
    std::vector<std::string> awaited;
    const auto answerAwaited = [&] {
        std::erase_if(awaited, [](const std::string& id) {
            if (core::browserFamily(id) == core::BrowserFamily::none)
                return false;
            std::printf("ok\n");
            std::fflush(stdout);
            return true;
        });
    };
    if (arguments.contains(QStringLiteral("--commands"))) {
        commands = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(commands.get(), &QSocketNotifier::activated, &app, [&] {
            char line[1024] = {};
            const ssize_t size = ::read(STDIN_FILENO, line, sizeof line - 1);
            if (size <= 0) {
                commands->setEnabled(false);
                return;
            }
            const QStringList words = QString::fromUtf8(line, int(size)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() == 2 && words.front() == QLatin1String("browser")) {
                awaited.push_back(words.back().trimmed().toStdString());
                return;
            }
            if (!words.isEmpty() && words.front().trimmed() == QLatin1String("sites")) {
                QStringList sites;
                for (const auto& word : words.mid(1))
                    sites << word.trimmed();
                defaults.setStringList(QStringLiteral("privateSites"), sites);
            }
            std::printf("ok\n");
            std::fflush(stdout);
        });
    }

    recording->start("harness", true);
    // After the recording's own listener: its notice of a read comes first.
    const auto entries = ids.addListener([&app, &answerAwaited] { QMetaObject::invokeMethod(&app, answerAwaited, Qt::QueuedConnection); });
    const auto forget = qScopeGuard([&] { ids.removeListener(entries); });
    std::printf("ready input=%s\n", recording->input().isRunning() ? "ok" : "off");
    std::fflush(stdout);
    return app.exec();
}
