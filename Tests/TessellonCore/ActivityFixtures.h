// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/Event.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessellon::testing {

// An event as the recorder makes it, with the fields the analysis reads.
inline core::Event activityEvent(std::int64_t ts, core::Event::Kind kind, std::optional<std::string> app = std::nullopt,
    std::optional<std::string> window = std::nullopt, std::optional<std::string> url = std::nullopt,
    core::Event::Payload payload = {})
{
    core::Event event;
    event.ts = ts;
    event.mono = static_cast<std::uint64_t>(ts) * 1000000;
    event.bootID = "boot";
    event.kind = std::move(kind);
    event.appBundle = std::move(app);
    event.window = std::move(window);
    event.url = std::move(url);
    event.payload = std::move(payload);
    return event;
}

} // namespace tessellon::testing
