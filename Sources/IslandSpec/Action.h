// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Reader.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessellon::spec {

// One thing a widget does when a key fires, a control in the island is used, a state is entered
// or a command runs. Texts marked "template" are filled with the widget's data when the action
// is performed, never when it is read. Performing actions is the widget runtime's work.
struct Action {
    // Runs a script from the widget's folder.
    struct Run {
        std::string script;                      // "run"; never filled
        std::optional<std::string> whileRunning; // "while": the state shown while it runs
        std::optional<std::string> then;         // "then": the state entered when it succeeds
        std::optional<std::string> otherwise;    // "else": the state entered when it fails
        std::optional<std::string> streamTo;     // "stream_to": the data key that receives its output
        friend bool operator==(const Run&, const Run&) = default;
    };
    struct Copy { // "copy": puts the filled text on the clipboard
        std::string text;
        friend bool operator==(const Copy&, const Copy&) = default;
    };
    struct CopyImage { // "copy_image": puts the image the filled text names on the clipboard
        std::string text;
        friend bool operator==(const CopyImage&, const CopyImage&) = default;
    };
    struct PasteIn { // "paste_in": pastes the filled text into the front application
        std::string text;
        friend bool operator==(const PasteIn&, const PasteIn&) = default;
    };
    struct OpenURL { // "open_url": opens the filled address
        std::string text;
        friend bool operator==(const OpenURL&, const OpenURL&) = default;
    };
    struct Set { // "set": data key to template
        std::map<std::string, std::string> values;
        friend bool operator==(const Set&, const Set&) = default;
    };
    struct Go { // "go": enters a state of the same widget
        std::string state;
        friend bool operator==(const Go&, const Go&) = default;
    };
    struct OpenWidget {
        std::string id;                          // "open_widget"
        std::optional<std::string> state;        // "state": a state of that widget
        std::map<std::string, std::string> with; // "with": templates handed to the opened widget
        friend bool operator==(const OpenWidget&, const OpenWidget&) = default;
    };
    struct Refresh { // "refresh": runs the script watch of that script again at once
        std::string script;
        friend bool operator==(const Refresh&, const Refresh&) = default;
    };
    // Sends the filled prompt to the coding agent.
    struct Ask {
        std::string prompt;                      // "ask"; a template
        std::string streamTo;                    // "stream_to": the data key that receives the reply
        std::optional<std::string> whileRunning; // "while"
        std::optional<std::string> then;         // "then"
        std::optional<std::string> otherwise;    // "else"
        friend bool operator==(const Ask&, const Ask&) = default;
    };
    struct Reply { // "reply": shows the filled text as the reply in the island's chat
        std::string text;
        friend bool operator==(const Reply&, const Reply&) = default;
    };
    struct StartOver { // the bare word "start_over"
        friend bool operator==(const StartOver&, const StartOver&) = default;
    };
    struct Dismiss { // the bare word "dismiss"
        friend bool operator==(const Dismiss&, const Dismiss&) = default;
    };

    // The cases, in the order of Payload's alternatives.
    enum class Kind { run, copy, copyImage, pasteIn, openURL, set, go, openWidget, refresh, ask, reply, startOver, dismiss };
    using Payload = std::variant<Run, Copy, CopyImage, PasteIn, OpenURL, Set, Go, OpenWidget, Refresh, Ask, Reply,
        StartOver, Dismiss>;

    Payload payload;

    Kind kind() const noexcept { return static_cast<Kind>(payload.index()); }

    // Reads one action: the word "dismiss" or "start_over", or an object whose first present
    // member of run, ask, reply, copy, copy_image, paste_in, open_url, set, go, refresh and
    // open_widget decides the case. Refuses anything else with "unknown action: …".
    static Action read(const Reader& reader);

    // The texts that are filled before the action runs, in a fixed order per case.
    std::vector<std::string> templates() const;
    // The command inputs its templates name ({{ input.name }}), in order, repeats kept.
    std::vector<std::string> inputsUsed() const;

    // A state of the same widget that the action may enter, with the member that names it.
    struct Target {
        std::string key; // "go", "while", "then" or "else"
        std::string state;
        friend bool operator==(const Target&, const Target&) = default;
    };
    std::vector<Target> targets() const;

    friend bool operator==(const Action&, const Action&) = default;
};

} // namespace tessellon::spec

template <>
struct std::hash<tessellon::spec::Action> {
    std::size_t operator()(const tessellon::spec::Action& action) const noexcept;
};
