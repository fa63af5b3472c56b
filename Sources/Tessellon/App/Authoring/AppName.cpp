// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/AppName.h"

#include "Platform/Applications.h"

#include <QFileInfo>

namespace tessellon::app {

std::optional<std::string> appName(const platform::Applications& applications, const std::string& id)
{
    const auto found = applications.find(QString::fromStdString(id));
    if (!found)
        return std::nullopt;
    QString name = found->name;
    if (name.isEmpty())
        name = QFileInfo(found->path).completeBaseName();
    if (name.endsWith(QLatin1String(".app")))
        name.chop(4);
    return name.toStdString();
}

} // namespace tessellon::app
