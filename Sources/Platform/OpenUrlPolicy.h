// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

namespace tessellon::platform {

// Why an address must not be handed to the desktop; empty when it may. Allowed are http and
// https with a host, mailto, tessellon, and local files and folders that are neither programs
// (an execute bit or a runnable type) nor desktop entries, judged after following links.
QString openUrlRefusal(const QUrl& url);

} // namespace tessellon::platform
