// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessellon::recorder {

// What the session remembers of the texts copied in it, to judge a copy offered again (a clipboard
// manager's, or the same text copied later elsewhere): a keyed digest of each text, never the text.
// The key is drawn for each object from the system's generator, so a digest tells nothing without
// it and nothing of it outlives the session; nothing here is ever stored. Main thread only.
class CopiedTexts {
public:
    // Applications under which a kept text is remembered, the newest; older ones are forgotten,
    // which only withholds their text when offered again.
    static constexpr std::size_t keptRemembered = 4096;

    CopiedTexts();

    // Withheld texts remembered; past them (a program copying without end), every text is
    // withheld for the rest of the session rather than one forgotten.
    static constexpr std::size_t withheldRemembered = 65536;

    // A copy whose text was not kept (a private one, or one whose source can't be told): no later
    // copy of the text keeps it, whoever offers it. Never forgotten in the session.
    void withhold(std::string_view text);
    // A copy kept with its text under `app`.
    void keep(std::string_view text, const std::string& app);

    bool isWithheld(std::string_view text) const;
    // The application the text was last kept under; none when it never was, or was withheld since.
    std::optional<std::string> keptUnder(std::string_view text) const;

    // The keyed digest of a text, as remembered.
    QByteArray digest(std::string_view text) const;

private:
    QByteArray m_key;
    std::set<QByteArray> m_withheld;
    bool m_withholdsAll = false;
    std::map<QByteArray, std::string> m_kept;
    std::deque<QByteArray> m_keptOrder; // oldest first
};

} // namespace tessellon::recorder
