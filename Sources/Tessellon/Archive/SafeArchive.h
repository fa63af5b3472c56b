// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

struct archive;

namespace tessellon {

// Archives that come from outside (shared widget zips, update archives) are unpacked under one
// set of rules: only plain files and folders, at plain relative paths (no root, no "." or "..",
// no empty part), made below the target and nowhere else, never through a link (none is ever
// made), each file new, within limits of count and unpacked size. Each caller adds its own
// policy on top and words the problems itself.
namespace SafeArchive {

enum class Problem {
    cannotMakeFolder,
    notAnArchive,
    damaged,
    tooManyEntries,
    tooLarge,
    pathOutside,   // strict only
    linkOrSpecial, // strict only
    fileTwice,     // strict only
    cannotWrite,
};

struct Failure : std::runtime_error {
    explicit Failure(Problem what);
    Problem problem;
};

// An entry that passed the rules, about to be made.
struct Entry {
    std::filesystem::path path; // relative to the target, plain
    bool folder = false;
    bool executable = false; // the owner's execute bit
};

struct Rules {
    bool readTar = false; // zip is always read
    // Strict: an entry at an unsafe path, a link or special file, or a second file of the same
    // name refuses the archive. Otherwise such an entry is skipped.
    bool strict = false;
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
    ~FileDescriptor();
};

} // namespace SafeArchive

} // namespace tessellon
