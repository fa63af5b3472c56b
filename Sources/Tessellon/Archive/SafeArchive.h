// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

struct archive;

namespace tessellon {

// Archives that come from outside (shared widget zips, update archives) are unpacked under one
// set of rules: only plain files and folders (and, where the caller takes them, symbolic links),
// at plain relative paths (no root, no "." or "..", no empty part), made below the target and
// nowhere else, never through a link: every folder on the way is opened without following one,
// and a link is made as a link, its target as written, and never written through. Each entry is
// new, within limits of count and unpacked size. Each caller adds its own policy on top and words
// the problems itself.
namespace SafeArchive {

enum class Problem {
    cannotMakeFolder,
    notAnArchive,
    damaged,
    tooManyEntries,
    tooLarge,
    pathOutside,   // strict only
    linkOrSpecial, // strict only: a link where links are not taken, a device, a pipe, a socket
    fileTwice,     // strict only: a second entry of the same name, or a file where a folder is
    throughLink,   // strict only: an entry below a link the archive made
    cannotWrite,
};

struct Failure : std::runtime_error {
    explicit Failure(Problem what, std::string name = {});
    Problem problem;
    std::string entry; // the entry's name as the archive gives it, when one entry is at fault
};

// An entry that passed the rules, about to be made.
struct Entry {
    std::filesystem::path path; // relative to the target, plain
    bool folder = false;
    bool executable = false;          // the owner's execute bit
    std::optional<std::string> link; // a symbolic link's target, as written
};

struct Rules {
    bool readTar = false; // zip is always read
    // Strict: an entry at an unsafe path, a link (unless taken) or special file, a second entry of
    // the same name, or one below a link refuses the archive. Otherwise such an entry is skipped.
    bool strict = false;
    // Symbolic links are made as links (any target, inside or not: judging them is the caller's).
    bool links = false;
    std::size_t entries = 0;
    std::uint64_t totalBytes = 0; // unpacked
    unsigned fileMode = 0600;
    unsigned executableMode = 0700;
    // The caller's own policy, asked before each entry is made; it refuses the archive by throwing.
    std::function<void(const Entry&)> check;
};

// Unpacks `file` into `target`, which must not exist yet (made 0700), and returns the number of
// entries read. Throws Failure and what `check` throws; `target` may then hold part of the tree.
std::size_t unpack(const std::filesystem::path& file, const std::filesystem::path& target, const Rules& rules);

struct ArchiveDeleter {
    void operator()(archive* a) const;
};
// A libarchive reader or writer.
using Archive = std::unique_ptr<archive, ArchiveDeleter>;

struct FileDescriptor {
    int fd = -1;
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();
};

} // namespace SafeArchive

} // namespace tessellon
