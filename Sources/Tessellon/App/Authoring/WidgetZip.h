// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <stdexcept>

namespace tessellon::app {

// Writes a widget's folder as a zip someone else can import, the folder itself its top entry. The
// folder is read as it is on disk: a link is stored as a link (its target as written), never followed, so nothing outside
// the folder gets into the zip; files other than plain files, folders and links are left out.
// The zip is written next to `file` and moved over it only when complete, so a failure never
// leaves half a zip. Runs on any thread; touches only the file system.
namespace WidgetZip {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws Failure with a sentence for the user ("Couldn't write the zip.").
void write(const std::filesystem::path& folder, const std::filesystem::path& file);

} // namespace WidgetZip
} // namespace tessellon::app
