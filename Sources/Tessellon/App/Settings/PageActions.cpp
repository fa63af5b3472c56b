// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/PageActions.h"

#include "Platform/Applications.h"

#include <QUrl>

namespace tessellon::app {

QString prettyJSON(const core::JSONValue& value)
{
    const auto text = value.write({.pretty = true, .escapeSlashes = false, .spaceBeforeColon = true});
    return text ? QString::fromStdString(*text) : QString();
}

QString homeAbbreviated(const QString& path, const QString& home)
{
    QString base = home;
    while (base.endsWith(u'/'))
        base.chop(1);
    // The root as home would turn every path into "~".
    if (base.isEmpty() || !path.startsWith(base))
        return path;
    if (path.size() == base.size())
        return QStringLiteral("~");
    if (path[base.size()] != u'/')
        return path;
    return u'~' + path.mid(base.size());
}

bool openInstallGuide(platform::Applications& opener, const std::optional<std::string>& guide)
{
    if (!guide)
        return false;
    const QUrl address(QString::fromStdString(*guide), QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != u"https" || address.host().isEmpty())
        return false;
    return opener.openUrl(address);
}

bool openFolder(platform::Applications& opener, const QString& folder)
{
    return opener.openUrl(QUrl::fromLocalFile(folder));
}

} // namespace tessellon::app
