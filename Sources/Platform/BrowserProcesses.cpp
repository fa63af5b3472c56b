// SPDX-License-Identifier: MIT
#include "Platform/BrowserProcesses.h"

#include "Platform/FirefoxProfiles.h"

#include <QFile>
#include <QFileInfo>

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

bool privateModeArguments(core::BrowserFamily family, const QStringList& commandLine)
{
    if (commandLine.isEmpty())
        return false;
    if (family == core::BrowserFamily::epiphany)
        return epiphanyArgumentsPrivate(commandLine.mid(1));
    const bool falkon = QFileInfo(commandLine.front()).fileName().compare(QLatin1String("falkon"), Qt::CaseInsensitive) == 0;
    for (const QString& argument : commandLine.mid(1)) {
        if (argument == QLatin1String("--"))
            break;
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
            continue;
        const bool single = !argument.startsWith(QLatin1String("--"));
        const QString name = argument.mid(single ? 1 : 2).section(QLatin1Char('='), 0, 0).toLower();
        for (const char* option : {"private", "private-window", "incognito", "inprivate", "private-browsing"}) {
            if (name == QLatin1String(option))
                return true;
        }
        if (family != core::BrowserFamily::other || !single)
            continue;
        if (argument == QLatin1String("-i"))
            return true;
        // Falkon takes short options grouped, as Qt's parser does.
        if (falkon && !argument.contains(QLatin1Char('='))) {
            bool letters = true;
            for (const QChar c : argument.mid(1))
                letters = letters && c.isLetter();
            if (letters && argument.contains(QLatin1Char('i')))
                return true;
        }
    }
    return false;
}

bool windowClassPrivate(const QString& instance, const QString& windowClass)
{
    for (const QString& name : {instance, windowClass}) {
        if (name.contains(QLatin1String("private"), Qt::CaseInsensitive) || name.contains(QLatin1String("incognito"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool runsPrivately(core::BrowserFamily family, qint64 pid)
{
    if (family == core::BrowserFamily::none)
        return false;
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    QByteArray commandLine;
    if (pid > 0 && file.open(QIODevice::ReadOnly))
        commandLine = file.read(256 * 1024);
    if (commandLine.isEmpty() && family == core::BrowserFamily::epiphany)
        return true;
    QStringList arguments;
    for (const auto& argument : commandLine.split('\0'))
        arguments << QString::fromLocal8Bit(argument);
    if (!commandLine.isEmpty() && privateModeArguments(family, arguments))
        return true;
    return family == core::BrowserFamily::firefox && FirefoxProfiles::neverRemembersHistory(pid);
}

} // namespace tessellon::platform::BrowserProcesses
