// SPDX-License-Identifier: MIT
// Stands in for the running application on the session bus: answers the tool server's requests
// with the replies given on the command line and prints every request it receives as a JSON line.
// Usage: TessellonTestResponder [--open JSON] [--run JSON] [--preview JSON] [--silent]
#include "Platform/DBus/DBusNotifications.h"
#include "Platform/ReplyFiles.h"
#include "TessellonCore/JSONValue.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSocketNotifier>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

using tessellon::core::JSONValue;
using tessellon::platform::DBusNotifications;
using tessellon::platform::Notifications;

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    std::map<std::string, JSONValue> replies{{"sh.tessellon.app.openWidget", JSONValue::object({{"ok", true}})}};
    bool silent = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--silent") {
            silent = true;
        } else if (i + 1 < argc) {
            const auto reply = JSONValue::parse(argv[++i]);
            const std::string name = flag == "--open" ? "openWidget" : flag == "--run" ? "runCommand" : "previewWidget";
            if (reply)
                replies["sh.tessellon.app." + name] = *reply;
        }
    }

    DBusNotifications notifications;
    QObject::connect(&notifications, &Notifications::received, &application,
        [&](const QString& name, const Notifications::UserInfo& userInfo) {
            JSONValue::Object info;
            for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it)
                info.insert_or_assign(it.key().toStdString(), JSONValue(it.value().toStdString()));
            const auto line = JSONValue::object({{"name", name.toStdString()}, {"userInfo", JSONValue(info)}}).write();
            std::printf("%s\n", line->c_str());
            std::fflush(stdout);
            const auto reply = replies.find(name.toStdString());
            if (!silent && reply != replies.end() && userInfo.contains(QStringLiteral("reply")))
                tessellon::platform::ReplyFiles::write(userInfo.value(QStringLiteral("reply")).toStdString(), reply->second);
        });
    for (const char* name : {"openWidget", "runCommand", "previewWidget", "showPanel"})
        notifications.observe(QStringLiteral("sh.tessellon.app.") + QLatin1String(name));
    const auto ping = [] {
        QDBusConnection::sessionBus()
            .asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")))
            .waitForFinished();
    };
    // Once the bus answers, it has taken the match rules sent before: "ready" means listening.
    ping();

    // Ends when its standard input closes, after every request the bus already routed here: the bus
    // answers a ping only after it has passed on what came before it.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) > 0)
            return;
        input.setEnabled(false);
        ping();
        QCoreApplication::processEvents();
        application.quit();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
