// SPDX-License-Identifier: MIT
#pragma once

#include <QFuture>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>

namespace tessellon::spec {
struct WidgetFolders;
}
namespace tessellon::platform {
class Defaults;
}

namespace tessellon::widgets {

class WidgetRuntime;

// Widgets shared as zip files: one widget folder as the archive's single top entry (or its files
// at the top). Archives come from anyone, so unpacking takes only files, folders and links (made
// as links, never written through) at safe relative paths, within limits, into a private folder
// of its own; an archive with anything else is refused with a sentence that names the entry.
namespace SharedWidgets {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
    std::string description() const { return what(); }
};

struct Limits {
    std::size_t entries = 5000;
    std::uint64_t totalBytes = 200ull * 1024 * 1024; // unpacked
};

inline constexpr const char* cannotWrite = "Couldn't write the zip.";
inline constexpr const char* cannotOpen = "It isn't a zip that could be opened.";
inline constexpr const char* noWidget = "There's no widget.json in it.";

// Writes the widget folder (its plain files and folders) into a zip at `destination`. An
// existing regular file there is replaced at once by rename; anything else there is refused.
// Throws Error.
void exportFolder(const std::filesystem::path& folder, const std::filesystem::path& destination);

// Unpacks the zip into a new private folder "import-<UUID>" below `temporaryRoot` and returns
// the folder that holds widget.json (the import folder, else the first of its entries by name).
// Throws Error saying what was refused and why (a path outside the folder, a device, a name twice,
// an entry below a link, too many entries, too large; cannotOpen when it is no zip), and then
// leaves no folder behind.
std::filesystem::path unpack(const std::filesystem::path& zip, const std::filesystem::path& temporaryRoot,
                             const Limits& limits = {});

// unpack() on a worker thread: the folder, or the error's description.
QFuture<std::variant<std::filesystem::path, std::string>> unpackInBackground(std::filesystem::path zip,
                                                                             std::filesystem::path temporaryRoot);

// Copies a reviewed widget folder into the user's widgets under a free identifier, switches it
// off in "widgetSwitches", marks it imported and reloads the runtime. Returns the identifier.
// Throws what the widget folders throw.
std::string install(const std::filesystem::path& folder, const spec::WidgetFolders& folders, platform::Defaults& defaults,
                    WidgetRuntime& runtime);

// The widgets installed from an import that the user has not edited since ("importedWidgets"):
// their files came from someone else, so an agent working on them is told so and asks in vain.
inline constexpr const char* importedKey = "importedWidgets";
bool isImported(const platform::Defaults& defaults, const std::string& id);
void setImported(platform::Defaults& defaults, const std::string& id, bool imported);
// Whether the widget's own actions and scripts may run: once the user turned it on (`on`) or
// changed it; until then an imported widget shows, a preview included, without running anything.
bool isTrusted(const platform::Defaults& defaults, const std::string& id, bool on);

} // namespace SharedWidgets

} // namespace tessellon::widgets
