// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace tessellon::benchmarks {

// The longest time between two turns of the main thread's event loop from `start` until `done`
// holds (and 20 ms more, so the publishing turn is measured to its end), seen by a timer that asks
// for a turn every millisecond. On a busy machine it includes the time the thread waited for a
// processor.
double longestStallMs(const std::function<void()>& start, const std::function<bool()>& done);

} // namespace tessellon::benchmarks
