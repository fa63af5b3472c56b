// SPDX-License-Identifier: MIT
#include "Tessellon/App/PrivateApps.h"

#include "Platform/Defaults.h"
#include "TessellonCore/PrivateApps.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPrivateApps, "sh.tessellon.app.privacy")

namespace tessellon::app::PrivateApps {

namespace {

QStringList listOf(const std::vector<std::string>& ids)
{
    QStringList list;
    for (const auto& id : ids)
        list.append(QString::fromStdString(id));
    return list;
}

} // namespace

const QStringList& defaults()
{
    static const QStringList apps = listOf(core::PrivateApps::defaults());
    return apps;
}

QStringList read(const platform::Defaults& settings)
{
    const auto setting = settings.json(key);
    if (setting && core::PrivateApps::usesDefaults(setting))
        qCWarning(lcPrivateApps) << "\"privateApps\" is not a list of application ids; the default private applications apply";
    return listOf(core::PrivateApps::read(setting));
}

} // namespace tessellon::app::PrivateApps
