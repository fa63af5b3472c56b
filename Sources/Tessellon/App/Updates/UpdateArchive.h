// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tessellon::app {

// A downloaded release archive (zip or tar, any compression libarchive reads) holding an install
// tree relative to the prefix: "bin/tessellon", its modules and script keeper in "lib/tessellon/"
// (the library folder of the build) and "share/…". The archive comes from the network,
// so nothing in it is trusted until its signature matches, and even then it is unpacked under
// the rules of shared widget zips, stricter: an entry those rules would skip (a link, a device,
// a path that leaves the tree) refuses the whole archive.
namespace UpdateArchive {

// What is wrong, as a clause ("it holds a link").
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Limits {
    std::size_t entries = 50000;
    std::uint64_t totalBytes = 2ull << 30; // unpacked
};

// Ed25519 (libsodium) over the archive's bytes with the 32-byte public key.
bool signatureMatches(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);

// Unpacks into `target`, which must not exist yet (made 0700). The program, both modules and the
// keeper program must be there. Throws Error; `target` may then hold part of the tree, which the caller removes.
void unpack(const std::filesystem::path& archive, const std::filesystem::path& target, const Limits& limits = {});

// Moves every file of an unpacked tree to the same place under `prefix` (each by rename, so a
// running executable keeps its old file), "bin/tessellon" last. The files it replaces wait beside
// `tree` until the last one is in place; when one can't be written, those already moved are put
// back, so the prefix never holds an executable and modules of two builds. Throws Error.
void install(const std::filesystem::path& tree, const std::filesystem::path& prefix);

} // namespace UpdateArchive

} // namespace tessellon::app
