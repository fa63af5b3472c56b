// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>

class QObject;
class QTimer;

namespace tessellon::app {

// A timer on the main thread whose body runs there, owned by `owner` (it stops with it).
// Intervals of a second or more may be coalesced by about a tenth of the interval (a coarse
// timer); shorter ones fire on time. Main thread only.
QTimer* onMain(QObject* owner, std::chrono::milliseconds every, bool repeats, std::function<void()> body);

} // namespace tessellon::app
