// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::agents {

// Cuts a byte stream into lines ended by a line feed. Bytes after the last line feed wait for the
// rest of their line; a line that grows past the limit is dropped whole, up to its line feed, so
// a peer cannot make us buffer without end.
class LineSplitter {
public:
    static constexpr std::size_t defaultLimit = std::size_t{64} * 1024 * 1024;

    explicit LineSplitter(std::size_t limit = defaultLimit) : m_limit(limit) {}

    // The lines completed by these bytes, in order, without their line feeds.
    std::vector<std::string> feed(std::string_view bytes);
    void reset();

    std::size_t pendingSize() const { return m_pending.size(); }

private:
    std::size_t m_limit;
    std::string m_pending;
    bool m_dropping = false;
};

} // namespace tessellon::agents
