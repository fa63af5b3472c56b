// SPDX-License-Identifier: MIT
#include "Platform/SingleInstance.h"

#include <QRegularExpression>
#include <QUrl>

namespace tessellon::platform {

namespace {

constexpr qsizetype maxArguments = 16;
constexpr qsizetype maxAddressLength = 2048;

} // namespace

QStringList SingleInstance::acceptedArguments(const QStringList& arguments)
{
    static const QStringList flags{QStringLiteral("--background"), QStringLiteral("--feedback"),
        QStringLiteral("--celebrate"), QStringLiteral("--states"), QStringLiteral("--preview")};
    // Words after --show: a page name, then for the widget page a widget id.
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$"));
    QStringList accepted;
    for (qsizetype i = 0; i < arguments.size() && accepted.size() < maxArguments; ++i) {
        const QString& argument = arguments[i];
        if (flags.contains(argument)) {
            accepted << argument;
        } else if (argument == u"--show" || argument == u"--show-stats") {
            // The option goes with its words or not at all: a page without its option would be
            // read as nothing, and the words must not carry the list past its cap.
            QStringList group{argument};
            for (int taken = 0; taken < 2 && i + 1 < arguments.size() && word.match(arguments[i + 1]).hasMatch(); ++taken)
                group << arguments[++i];
            if (accepted.size() + group.size() > maxArguments)
                break;
            accepted << group;
        } else if (argument.size() <= maxAddressLength && argument.startsWith(QLatin1String("tessellon:"))) {
            const QUrl url(argument, QUrl::StrictMode);
            // Passed on as written: the first instance reads the host with its case and escapes, as it
            // does for its own arguments.
            if (url.isValid() && url.scheme() == u"tessellon")
                accepted << argument;
        }
    }
    return accepted;
}

} // namespace tessellon::platform

#include "moc_SingleInstance.cpp"
