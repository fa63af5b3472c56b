// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon::platform {

// The user's runtime folder: $XDG_RUNTIME_DIR when it is set, else /run/user/<uid> when that is
// our own folder with owner-only access (agent hosts that filter the environment drop the
// variable, and the application and its tool servers must still meet in the same folder).
std::optional<std::filesystem::path> userRuntimeFolder();
// The same with the variable's value (null when unset) and the folder of per-user folders given.
std::optional<std::filesystem::path> userRuntimeFolder(const char* variable, const std::filesystem::path& perUserFolders);

// The per-user private folder for short-lived files: "tessellon" in the user's runtime folder,
// else /tmp/tessellon-<uid>. Made 0700 when missing; absent when it cannot be made or is not a
// folder of ours with owner-only access.
std::optional<std::filesystem::path> privateRuntimeFolder();

// Reply files of the tool server's requests to the application.
namespace ReplyFiles {

// A fresh name: "tessellon-" + request + "-" + UUID + ".json".
std::string newName(std::string_view request);

// True only for a name of that form (openWidget, runCommand or previewWidget) directly inside `folder`.
bool isReplyPath(const std::filesystem::path& path, const std::filesystem::path& folder);

// Writes the reply where the tool server waits for it: only at a reply path inside the private
// runtime folder, never over an existing file or link; written under a temporary name, then
// renamed (or linked, where the file system cannot rename without replacing).
bool write(const std::filesystem::path& path, const core::JSONValue& reply);

} // namespace ReplyFiles

} // namespace tessellon::platform
