// SPDX-License-Identifier: MIT
#include "Tessellon/App/LaunchOptions.h"

#include <algorithm>

namespace tessellon::app::LaunchOptions {

namespace {

// Words that go with an option: a page, a widget id, a state. Never an option or an address.
bool isWord(const QString& argument)
{
    return !argument.isEmpty() && !argument.startsWith(u'-') && !argument.startsWith(u"tessellon:");
}

} // namespace

const QStringList& pageNames()
{
    static const QStringList names{QStringLiteral("today"), QStringLiteral("widgets"), QStringLiteral("developer"),
        QStringLiteral("general"), QStringLiteral("island"), QStringLiteral("agent"), QStringLiteral("privacy"),
        QStringLiteral("trend"), QStringLiteral("hours"), QStringLiteral("apps"), QStringLiteral("sessions"),
        QStringLiteral("widget"), QStringLiteral("importReview"), QStringLiteral("draft")};
    return names;
}

bool isPageName(const QString& name)
{
    return pageNames().contains(name);
}

bool isQuiet(bool relaunchingAfterUpdate, const QStringList& arguments)
{
    return relaunchingAfterUpdate || arguments.contains(background);
}

std::optional<ShowRequest> showRequest(const QStringList& arguments)
{
    const auto found = std::find_if(arguments.begin(), arguments.end(),
        [](const QString& argument) { return argument == u"--show" || argument == u"--show-stats"; });
    if (found == arguments.end())
        return std::nullopt;
    ShowRequest request;
    const auto rest = std::next(found);
    if (rest != arguments.end() && isPageName(*rest))
        request.page = *rest;
    if (rest != arguments.end() && std::next(rest) != arguments.end() && isWord(*std::next(rest)))
        request.widget = *std::next(rest);
    return request;
}

bool hasOption(const QStringList& arguments)
{
    return std::any_of(arguments.begin(), arguments.end(), [](const QString& argument) { return argument.startsWith(u"--"); });
}

QStringList addresses(const QStringList& arguments)
{
    QStringList found;
    for (const auto& argument : arguments)
        if (argument.startsWith(u"tessellon:"))
            found << argument;
    return found;
}

namespace {

// Qt's own command-line options, which the application object takes out of the arguments.
bool isToolkitOption(const QString& argument, bool& takesValue)
{
    static const QStringList withValue{QStringLiteral("platform"), QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"), QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowtitle"), QStringLiteral("qwindowicon"), QStringLiteral("session"),
        QStringLiteral("display"), QStringLiteral("geometry"), QStringLiteral("style"), QStringLiteral("stylesheet"),
        QStringLiteral("name"), QStringLiteral("title"), QStringLiteral("visual")};
    static const QStringList alone{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
        QStringLiteral("dograb"), QStringLiteral("sync")};
    if (!argument.startsWith(u'-'))
        return false;
    QString name = argument.mid(argument.startsWith(u"--") ? 2 : 1);
    if (const auto equals = name.indexOf(u'='); equals > 0 && withValue.contains(name.left(equals))) {
        takesValue = false;
        return true;
    }
    takesValue = withValue.contains(name);
    return takesValue || alone.contains(name);
}

} // namespace

std::optional<QString> problem(const QStringList& arguments, const std::function<bool(const QString&)>& isWidget)
{
    static const QStringList flags{background, feedback, celebrate, QStringLiteral("--states")};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasNext = i + 1 < arguments.size();
        if (flags.contains(argument) || argument.startsWith(u"tessellon:"))
            continue;
        if (argument == u"--show" || argument == u"--show-stats") {
            if (!hasNext || !isWord(arguments[i + 1]))
                continue; // the window opens on the page it has
            const QString& page = arguments[++i];
            if (!isPageName(page))
                return QStringLiteral("'%1' is not a page; the pages are %2.").arg(page, pageNames().join(QStringLiteral(", ")));
            if (page == u"widget") {
                // The editor without a widget would be an empty page.
                if (i + 1 >= arguments.size() || !isWord(arguments[i + 1]))
                    return QStringLiteral("%1 widget needs the widget to edit.").arg(argument);
                const QString& widget = arguments[++i];
                // The editor of a widget that is not there would keep nothing the user typed.
                if (isWidget && !isWidget(widget))
                    return QStringLiteral("there is no widget '%1'.").arg(widget);
            }
            continue;
        }
        if (argument == u"--preview") {
            for (int taken = 0; taken < 2 && i + 1 < arguments.size() && isWord(arguments[i + 1]); ++taken)
                ++i;
            continue;
        }
        bool takesValue = false;
        if (isToolkitOption(argument, takesValue)) {
            if (takesValue) {
                if (!hasNext)
                    return QStringLiteral("the option %1 needs a value.").arg(argument);
                ++i;
            }
            continue;
        }
        if (argument.startsWith(u'-'))
            return QStringLiteral("unknown option %1.").arg(argument);
        return QStringLiteral("unexpected argument '%1'.").arg(argument);
    }
    return std::nullopt;
}

} // namespace tessellon::app::LaunchOptions
