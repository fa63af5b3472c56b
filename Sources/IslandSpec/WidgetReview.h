// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::spec {

// What a widget folder would do, stated from its contents alone before the user installs it:
// plain data for the import review page and the list of application permissions.
struct WidgetReview {
    // One entry of the folder other than its own widget.json.
    struct File {
        std::string name;                // the path inside the folder, parts joined by "/"
        std::optional<std::string> text; // the content of a regular file that is UTF-8 text
        // For text, one concern line per concern found ("<label>: <what matched>, …"); for any
        // other file one line: "Not text…", "Too large to show…" or, beyond the caps below,
        // "Not read…"; for a symbolic link the one line starting "A link to ", ending
        // ", outside its folder" when it leads out of the folder (linkKeepsInside).
        std::vector<std::string> flags;

        friend bool operator==(const File&, const File&) = default;
    };

    // Files are read up to this size; a larger one is listed as too large to show (a zip may
    // carry a text file of any size, and every text shown is held, sent and drawn whole).
    static constexpr std::uintmax_t maxFileBytes = 256 * 1024;
    // At most this many files are shown with their text, and this many bytes in all, in the order
    // of their names; the rest are listed by name with a line saying they were not read.
    static constexpr std::size_t maxReadFiles = 100;
    static constexpr std::uintmax_t maxTotalBytes = 8 * 1024 * 1024;

    std::string widgetText;                  // widget.json as read
    std::string id;                          // "id"
    std::string name;                        // "name", else the id
    std::optional<std::string> description;  // "description"
    std::vector<std::string> runsOnItsOwn;   // one sentence per thing that starts without the user
    std::optional<std::string> shortcut;     // its own shortcut, as shown (KeyCombo::symbol)
    std::vector<std::string> agentPrompts;   // every "ask" prompt, unfilled, each once
    std::vector<std::string> links;          // every "open_url" address, unfilled, each once
    std::vector<File> files;                 // sorted by name

    // The applications that the file texts drive through AppleScript ("tell application …") or
    // JavaScript for Automation (Application("…")), each once, in order of first appearance.
    std::vector<std::string> controlsApps() const;

    friend bool operator==(const WidgetReview&, const WidgetReview&) = default;
};

// Reviews the widget folder: reads its widget.json and every other entry below it, at any depth
// and hidden ones included, without following symbolic links, running or writing anything.
// Throws std::filesystem::filesystem_error when widget.json cannot be read and the reader's
// SpecError when it is not a valid widget. Keeps no state; any thread may call it.
WidgetReview reviewWidget(const std::filesystem::path& folder);

// A name, flag or line chosen by whoever made a shared widget, as one line that shows what it
// holds: line breaks, control characters, the marks that reorder text (a right-to-left override
// turns "evil\u202Ecod.sh" into what reads as "evilhs.doc") and other invisible ones are written as
// escapes ("\n", "\x1B", "\u202E"), and so are bytes that are not UTF-8.
std::string visibleLine(std::string_view text);

// The message that hands a reviewed folder's files to an agent as data: widget.json, then every
// file with a text, each as one block between "<<marker name>>" and "<<END marker>>", then one
// block naming the files not shown with their flags. The marker must be fresh and unguessable
// (the files can't then close a block); names and flags, chosen by whoever made the zip, are kept
// to one line each (visibleLine) so that nothing they say stands outside a block or starts a line
// of its own. Texts go in whole.
std::string reviewMessage(const WidgetReview& review, std::string_view marker);

} // namespace tessellon::spec
