// SPDX-License-Identifier: MIT
#include "Tessellon/App/LaunchOptions.h"

#include <algorithm>

namespace tessellon::app::LaunchOptions {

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
    if (rest != arguments.end() && std::next(rest) != arguments.end())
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

} // namespace tessellon::app::LaunchOptions
