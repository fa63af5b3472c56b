// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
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

    // What the splitter hands on, in the order of the bytes. A reader that answers each line
    // must also answer a dropped one, so it may see that line's bytes as they pass.
    struct Handlers {
        std::function<void(std::string&&)> line;             // a whole line, without its line feed
        std::function<void(std::string_view)> overlongBytes; // the bytes of a dropped line, in order
        std::function<void()> overlongEnd;                   // its line feed
    };

    explicit LineSplitter(std::size_t limit = defaultLimit) : m_limit(limit) {}

    // The lines completed by these bytes, in order, without their line feeds.
    std::vector<std::string> feed(std::string_view bytes);
    void feed(std::string_view bytes, const Handlers& handlers);
    void reset();

    std::size_t pendingSize() const { return m_pending.size(); }

private:
    std::size_t m_limit;
    std::string m_pending;
    bool m_dropping = false;
};

} // namespace tessellon::agents
