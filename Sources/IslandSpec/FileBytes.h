// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessellon::spec {

enum class Links { refuse, follow };

// The bytes of a regular file of at most `maxBytes`. A symbolic link at the path is refused unless
// asked to follow it, and a pipe or device is never opened for reading, so no call can hang and no
// terminal becomes the process's controlling terminal. Throws
// std::filesystem::filesystem_error when the file is missing, not a regular file, larger than
// `maxBytes` (file_too_large) or unreadable.
std::string readFileBytes(const std::filesystem::path& file, std::uintmax_t maxBytes, Links links = Links::refuse);

// A descriptor (close-on-exec, non-blocking, the caller's to close) of the regular file at the
// path, opened for reading only once it is known to be one: a pipe, a device or a terminal behind
// the path is never opened. Throws std::filesystem::filesystem_error as readFileBytes does.
int openRegularFile(const std::filesystem::path& file, Links links = Links::refuse);

// Replaces the file with the bytes through a temporary file in the same folder and one rename,
// so that readers see the old bytes or the new ones, never a part. The temporary file's name
// starts with "." and does not end in the file's extension. Throws
// std::filesystem::filesystem_error and leaves nothing behind when it fails.
void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes);

} // namespace tessellon::spec
