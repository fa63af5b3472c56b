// SPDX-License-Identifier: MIT
#include "Platform/BrowserProcesses.h"

#include "Platform/FirefoxProfiles.h"

#include <QFile>

namespace tessellon::platform::BrowserProcesses {

bool epiphanyArgumentsPrivate(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--incognito-mode") || argument == QLatin1String("--private-instance")
            || argument == QLatin1String("--automation-mode"))
            return true;
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')) || argument.startsWith(QLatin1String("--")))
            continue;
        // Short options grouped: what follows -l (a session file) or -a (an application) is its value.
        for (const QChar letter : argument.mid(1)) {
            if (letter == QLatin1Char('i') || letter == QLatin1Char('p'))
                return true;
            if (letter == QLatin1Char('l') || letter == QLatin1Char('a'))
                break;
        }
    }
    return false;
}

bool runsPrivately(core::BrowserFamily family, qint64 pid)
{
    switch (family) {
    case core::BrowserFamily::firefox:
        return FirefoxProfiles::neverRemembersHistory(pid);
    case core::BrowserFamily::epiphany: {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (pid <= 0 || !file.open(QIODevice::ReadOnly))
            return true;
        const QByteArray commandLine = file.read(256 * 1024);
        if (commandLine.isEmpty())
            return true;
        QStringList arguments;
        for (const auto& argument : commandLine.split('\0').mid(1))
            arguments << QString::fromLocal8Bit(argument);
        return epiphanyArgumentsPrivate(arguments);
    }
    case core::BrowserFamily::none:
    case core::BrowserFamily::chromium:
    case core::BrowserFamily::other:
        break;
    }
    return false;
}

} // namespace tessellon::platform::BrowserProcesses
