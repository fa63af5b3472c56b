// SPDX-License-Identifier: MIT
#include "Agents/LineSplitter.h"

namespace tessellon::agents {

std::vector<std::string> LineSplitter::feed(std::string_view bytes)
{
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const auto feed = bytes.find('\n');
        const auto piece = bytes.substr(0, feed);
        if (!m_dropping) {
            if (m_pending.size() + piece.size() > m_limit) {
                m_pending.clear();
                m_pending.shrink_to_fit();
                m_dropping = true;
            } else {
                m_pending.append(piece);
            }
        }
        if (feed == std::string_view::npos)
            break;
        if (!m_dropping)
            lines.push_back(std::move(m_pending));
        m_pending.clear();
        m_dropping = false;
        bytes.remove_prefix(feed + 1);
    }
    return lines;
}

void LineSplitter::reset()
{
    m_pending.clear();
    m_dropping = false;
}

} // namespace tessellon::agents
