// SPDX-License-Identifier: MIT
#include "Agents/LineSplitter.h"

namespace tessellon::agents {

std::vector<std::string> LineSplitter::feed(std::string_view bytes)
{
    std::vector<std::string> lines;
    feed(bytes, Handlers{[&](std::string&& line) { lines.push_back(std::move(line)); }, {}, {}});
    return lines;
}

void LineSplitter::feed(std::string_view bytes, const Handlers& handlers)
{
    while (!bytes.empty()) {
        const auto feed = bytes.find('\n');
        const auto piece = bytes.substr(0, feed);
        if (m_dropping) {
            if (handlers.overlongBytes)
                handlers.overlongBytes(piece);
        } else if (m_pending.size() + piece.size() > m_limit) {
            if (handlers.overlongBytes) {
                handlers.overlongBytes(m_pending);
                handlers.overlongBytes(piece);
            }
            m_pending.clear();
            m_pending.shrink_to_fit();
            m_dropping = true;
        } else {
            m_pending.append(piece);
        }
        if (feed == std::string_view::npos)
            break;
        if (!m_dropping)
            handlers.line(std::move(m_pending));
        else if (handlers.overlongEnd)
            handlers.overlongEnd();
        m_pending.clear();
        m_dropping = false;
        bytes.remove_prefix(feed + 1);
    }
}

void LineSplitter::reset()
{
    m_pending.clear();
    m_dropping = false;
}

} // namespace tessellon::agents
