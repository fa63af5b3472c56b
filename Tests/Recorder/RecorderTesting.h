// SPDX-License-Identifier: MIT
#pragma once

#include "Support/EventWait.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>

namespace tessellon::testing {

inline QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "RecorderTests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Processes events until done() holds or the time is up; whether it held.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    return tessellon::testing::waitForEvents(done, int(timeout.count()));
}

} // namespace tessellon::testing
