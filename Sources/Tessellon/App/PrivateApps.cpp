// SPDX-License-Identifier: MIT
#include "Tessellon/App/PrivateApps.h"

#include "Platform/Defaults.h"
#include "Recorder/ActivityRecording.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPrivateApps, "sh.tessellon.app.privacy")

namespace tessellon::app::PrivateApps {

const QStringList& defaults()
{
    return recorder::ActivityRecording::defaultPrivateApps();
}

QStringList read(const platform::Defaults& settings)
{
    if (!settings.contains(key))
        return defaults();
    if (auto list = settings.stringList(key))
        return *list;
    qCWarning(lcPrivateApps) << "\"privateApps\" is not a list of application ids; the default private applications apply";
    return defaults();
}

} // namespace tessellon::app::PrivateApps
