// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace tessellon::core {

// One application at a time works on a data folder: the session bus keeps one per session, but a
// launch that reaches another bus or none (over ssh -X, from another session's terminal) would
// record into the same database beside the running one. An advisory lock on a file in the folder,
// held while this object lives; the kernel lets it go however the process ends, and the programs
// the application starts do not inherit it. The tool server shares the database by design and
// takes no lock.
class DataFolderLock {
public:
    // Makes the folder as DataPaths::prepare does and takes its lock without waiting.
    explicit DataFolderLock(const std::filesystem::path& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // True when another process holds the folder's lock.
    bool heldByAnother() const { return m_heldByAnother; }
    // Why the lock could not be taken otherwise (the lock file is a link, not a file, or cannot be
    // read); empty when it is held. A launch that cannot take it does not run: it could be a
    // second instance on the same data. A folder that cannot be made is left to the launch, which
    // reports what fails when it opens the database.
    const std::string& failure() const { return m_failure; }

    static constexpr const char* fileName = "instance.lock";

private:
    int m_fd = -1;
    bool m_heldByAnother = false;
    std::string m_failure;
};

} // namespace tessellon::core
