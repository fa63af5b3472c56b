// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>

typedef struct _GMainContext GMainContext;

namespace tessellon::platform {

// The main context that every connection of libatspi is set up on: the accessibility thread's,
// once it runs (none before). Any thread.
GMainContext* atspiConnectionContext();

// Runs `work` on the accessibility thread, where every call into libatspi is made, told whether the
// library is connected to the bus; waits at most `limit` for it. False when it has not finished by
// then: it still runs later, so it must own what it touches. Any thread.
bool runOnAtspiThread(std::function<void(bool connected)> work, std::chrono::milliseconds limit);

} // namespace tessellon::platform
