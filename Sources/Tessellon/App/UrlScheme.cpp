// SPDX-License-Identifier: MIT
#include "Tessellon/App/UrlScheme.h"

#include "Tessellon/App/LaunchOptions.h"

#include <QRegularExpression>

namespace tessellon::app::UrlScheme {

// Split by hand: QUrl lower-cases the host, and "Privacy" must not name the privacy page.
std::optional<Parts> split(const QString& address)
{
    const auto colon = address.indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    Parts parts;
    parts.scheme = address.left(colon);
    QString rest = address.mid(colon + 1);
    const auto end = rest.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (end >= 0)
        rest.truncate(end);
    QString path = rest;
    if (rest.startsWith(u"//")) {
        const auto slash = rest.indexOf(u'/', 2);
        QString authority = slash < 0 ? rest.mid(2) : rest.mid(2, slash - 2);
        path = slash < 0 ? QString() : rest.mid(slash);
        if (const auto at = authority.lastIndexOf(u'@'); at >= 0)
            authority = authority.mid(at + 1);
        if (const auto port = authority.lastIndexOf(u':'); port >= 0 && !authority.endsWith(u']'))
            authority.truncate(port);
        if (!authority.isEmpty())
            parts.host = authority;
    }
    const auto components = path.split(u'/', Qt::SkipEmptyParts);
    parts.lastComponent = components.isEmpty() ? (path.isEmpty() ? QString() : QStringLiteral("/")) : components.last();
    return parts;
}

UrlAction route(const QStringList& addresses)
{
    for (const auto& address : addresses) {
        const auto parts = split(address);
        if (!parts || parts->scheme != u"tessellon")
            continue;
        UrlAction action;
        const QString host = parts->host.value_or(QString());
        if (host == u"feedback") {
            action.kind = UrlAction::Kind::feedback;
            if (parts->lastComponent == u"not-for-me")
                action.prefill = notForMePrefill;
        } else if (host == u"update" && parts->lastComponent != u"install") {
            action.kind = UrlAction::Kind::updateDismiss;
        } else {
            action.kind = UrlAction::Kind::showWindow;
            // An address must never install by itself: update/install only shows the updates
            // section, which lives on the General page.
            if (host == u"updates" || host == u"update") {
                action.page = QStringLiteral("general");
                action.updates = true;
            }
            else if (LaunchOptions::isPageName(host))
                action.page = host;
        }
        return action;
    }
    return {};
}

} // namespace tessellon::app::UrlScheme
