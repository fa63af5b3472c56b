// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

namespace tessellon::platform {
class Defaults;
}

namespace tessellon::app {

// The applications whose windows, input, clipboard and screen are never recorded, by
// application id (the desktop-entry id).
namespace PrivateApps {

inline const QString key = QStringLiteral("privateApps");

// The recording's own default list: one list for every reader.
const QStringList& defaults();

// The user's list under "privateApps"; the default list when the key is absent, and also when it
// holds anything but a list of texts (logged): a broken setting must never record everything.
QStringList read(const platform::Defaults& defaults);

} // namespace PrivateApps

} // namespace tessellon::app
