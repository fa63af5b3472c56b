// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/MessagePoster.h"
#include "Platform/SyntheticAnnouncer.h"

#include <chrono>
#include <string>

namespace tessellon::platform {

// The announcer of a process that does not record (the tool server): it posts the mark and waits
// until the running application confirms that the mark holds there. With no application running
// nobody records, and nothing is waited for. No Qt; any one thread.
class ConfirmedAnnouncer final : public SyntheticAnnouncer {
public:
    // The application answers from its main thread: this long at most.
    static constexpr std::chrono::milliseconds limit{2000};

    // `poster` must outlive the announcer. `application` is the bus name the running application
    // owns.
    explicit ConfirmedAnnouncer(MessagePoster& poster, std::string application = "sh.tessellon.app");

    // The mark reaches beyond `untilMs` by the time the wait may take.
    std::optional<std::int64_t> announce(std::int64_t untilMs) override;
    void finished(std::uint32_t serverTime) override;

private:
    MessagePoster& m_poster;
    std::string m_application;
};

} // namespace tessellon::platform
