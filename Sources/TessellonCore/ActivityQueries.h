// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/Event.h"
#include "TessellonCore/EventStore.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon::core {

// Bundle identifier to display name, as the store's application table gives them.
using AppNames = EventStore::AppNames;

// Plain-English answers for the coding agent over the events with from <= ts < to, read one row at
// a time. Both throw the store's StoreError.
//
// A header with the number of events whose description contains `query` (case-insensitively, as
// one piece of text), then the lines of the first `limit` of them.
std::string searchActivity(EventStore& store, std::string_view query, std::int64_t from, std::int64_t to,
    std::size_t limit);
// Every describable event as a line, at most `limit` of them and a note on the rest; the window is
// named only when it changes.
std::string activityDetail(EventStore& store, std::int64_t from, std::int64_t to, std::size_t limit);

// One plain-English line for the coding agent: time stamp, application name and what happened.
// Nothing when the kind has no line, or when `highlighting` is given and what happened does not
// contain it (case-insensitively). The in-window suffix is left out for events in `inWindow`.
std::optional<std::string> describeEvent(const Event& event, const AppNames& names,
    const std::optional<std::string>& highlighting = std::nullopt,
    const std::optional<std::string>& inWindow = std::nullopt);

// A window title without a trailing " - ", " – " or " — " and the application's name.
std::string windowTitle(std::string_view title, std::string_view app);

} // namespace tessellon::core
