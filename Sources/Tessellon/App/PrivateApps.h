// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

namespace tessellon::platform {
class Defaults;
}

namespace tessellon::app {

// The private applications (TessellonCore/PrivateApps.h) as the application's Qt side reads them.
namespace PrivateApps {

inline const QString key = QStringLiteral("privateApps");

// The default list, the same for every reader in both processes.
const QStringList& defaults();

// The user's list under "privateApps"; the default list when the key is absent, and also when it
// holds anything but a list of texts (logged): a broken setting must never record everything.
QStringList read(const platform::Defaults& defaults);

} // namespace PrivateApps

} // namespace tessellon::app
