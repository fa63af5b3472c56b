// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Reader.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessellon::spec {

// One source of live data for a widget; its value goes into the context data under `as`.
// Running watches is the widget runtime's work, scheduling script watches the watch plan's.
struct Watch {
    // What makes a script watch run again besides its schedule.
    struct Event {
        enum class Kind { file, clipboard, app }; // "file:<path>", "clipboard", "app"
        Kind kind = Kind::clipboard;
        std::string path; // for `file` only, as written (the runtime resolves it)

        friend bool operator==(const Event&, const Event&) = default;
    };

    // Listens for a notification of that name.
    struct Notification {
        std::string name;                  // "notification"
        std::string as;                    // "as"
        std::optional<std::string> enrich; // "enrich": a script run with each notification's data
        std::optional<std::string> refresh; // "refresh": a script, for the runtime's use
        friend bool operator==(const Notification&, const Notification&) = default;
    };
    // Runs a script of the widget on a schedule and on its events.
    struct Script {
        std::string script;          // "script"
        std::optional<double> every; // "every", seconds; 60 without one and without events
        std::vector<Event> on;       // "on"
        std::string as;              // "as"
        friend bool operator==(const Script&, const Script&) = default;
    };
    // The next meeting from the user's calendars ("calendar": "next").
    struct Calendar {
        std::string as;
        friend bool operator==(const Calendar&, const Calendar&) = default;
    };

    enum class Kind { notification, script, calendar }; // in the order of Payload's alternatives
    using Payload = std::variant<Notification, Script, Calendar>;

    Payload payload;

    Kind kind() const noexcept { return static_cast<Kind>(payload.index()); }
    // The data key that receives the watch's value.
    const std::string& field() const;
    bool isScript() const noexcept { return kind() == Kind::script; }

    // Reads "as" first, then the first of "notification", "calendar" and "script" that is present.
    // Script names must stay inside the widget folder, and "every" must be a positive number of
    // seconds: a watch that runs back to back is refused.
    static Watch read(const Reader& reader);

    friend bool operator==(const Watch&, const Watch&) = default;
};

} // namespace tessellon::spec

template <>
struct std::hash<tessellon::spec::Watch> {
    std::size_t operator()(const tessellon::spec::Watch& watch) const noexcept;
};
