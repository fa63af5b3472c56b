// SPDX-License-Identifier: MIT
#pragma once

typedef struct _GMainContext GMainContext;

namespace tessellon::platform {

// The main context that every connection of libatspi is set up on: the accessibility thread's,
// once it runs (none before). Any thread.
GMainContext* atspiConnectionContext();

} // namespace tessellon::platform
