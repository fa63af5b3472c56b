// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QString>

#include <cstdlib>

namespace tessellon::testing {

// Where the suites put the pictures they draw, to be looked at: TESSELLON_PICTURES, else a folder
// under the temporary one.
inline QString picturesFolder()
{
    const char* folder = std::getenv("TESSELLON_PICTURES");
    const QString path = folder ? QString::fromLocal8Bit(folder) : QDir::tempPath() + QStringLiteral("/tessellon-pictures");
    QDir().mkpath(path);
    return path;
}

} // namespace tessellon::testing
