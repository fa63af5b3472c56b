// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Reader.h"
#include "IslandSpec/WidgetSpec.h"
#include "IslandSpec/Words.h"
#include "TessellonCore/JSONValue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::spec {

// One widget that the coding agent suggests after looking through the activity log, with the
// user's decision on it. Stored as one JSON file of an idea run (see Suggestions).
struct Idea {
    enum class Status {
        undecided, // "new": not decided yet
        accepted,  // "accepted"
        dismissed  // "dismissed": turned down
    };

    // The date of an idea that was never stored: 0001-01-01T00:00:00Z, in ms since 1970.
    static constexpr std::int64_t distantPast = -62135596800000;

    std::string id;                       // "id": unique within its run; the file's name
    std::string name;                     // "name"
    std::string saw;                      // "saw": what the user kept doing
    std::vector<std::string> evidence;    // "evidence": one text per moment
    std::string trigger;                  // "trigger": when it would show up
    std::string does;                     // "does": what it shows and offers
    std::optional<std::string> saves;     // "saves": what it saves the user
    Status status = Status::undecided;    // "status"
    std::int64_t added = distantPast;     // "added": ms since 1970
    std::optional<std::string> draft;     // "draft": folder name of its draft widget
    std::optional<std::string> widget;    // "widget": the installed widget's identifier
    std::optional<std::string> reason;    // "reason": why the user turned it down
    std::optional<core::JSONValue> compact; // "compact": a sketch of a state's "compact" object

    Idea() = default;
    // A new idea: no identifier yet, undecided, added in the distant past.
    Idea(std::string name, std::string saw, std::vector<std::string> evidence, std::string trigger, std::string does,
        std::optional<std::string> saves = std::nullopt);

    // The one-state widget (state "idea") that shows the sketch; absent without a sketch. Throws
    // the reader's SpecError when the sketch is not a valid compact look.
    std::optional<WidgetSpec> checkedPreview() const;
    // The same widget; absent also when the sketch is not valid.
    std::optional<WidgetSpec> preview() const;

    // The stored form: dates as seconds since 1970, absent members left out.
    core::JSONValue json() const;
    // Reads the stored form: unknown members ignored, a null optional member absent; a missing or
    // null required member, a wrong type or an unknown status raises a ReadFailure.
    static Idea read(const Reader& reader);

    friend bool operator==(const Idea&, const Idea&) = default;
};

template <>
struct Words<Idea::Status> {
    static constexpr std::array<std::string_view, 3> list{"new", "accepted", "dismissed"};
};

// Dates of idea files: seconds since 1970 as a JSON number, fractions kept (to the millisecond).
core::JSONValue storedDate(std::int64_t ms);
// A number of seconds since 1970 as ms; refuses anything that is not a number within range.
std::int64_t readStoredDate(const Reader& reader);

} // namespace tessellon::spec
