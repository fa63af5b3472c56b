// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QString>

#include <memory>

namespace tessellon::app {

// The regular file at `path` opened for reading, or null when it is missing, not a regular file or
// larger than `maxBytes`. Opened without blocking and checked on the open file, so nothing swapped
// in between (a pipe, a device) can hold the reader or be read.
std::unique_ptr<QFile> openCappedFile(const QString& path, qint64 maxBytes);

} // namespace tessellon::app
