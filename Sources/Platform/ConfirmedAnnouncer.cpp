// SPDX-License-Identifier: MIT
#include "Platform/ConfirmedAnnouncer.h"

namespace tessellon::platform {

ConfirmedAnnouncer::ConfirmedAnnouncer(MessagePoster& poster, std::string application)
    : m_poster(poster)
    , m_application(std::move(application))
{
}

std::optional<std::int64_t> ConfirmedAnnouncer::announce(std::int64_t untilMs)
{
    // However long the answer takes, the mark still covers what the caller asked for afterwards.
    const std::int64_t until = untilMs + limit.count();
    const auto answer = m_poster.ask(syntheticMarkName, {{"until", std::to_string(until)}}, syntheticMarkConfirmation,
        m_application, limit);
    if (answer == MessagePoster::Answer::none)
        return std::nullopt;
    return until;
}

void ConfirmedAnnouncer::finished(std::uint32_t serverTime)
{
    m_poster.post(syntheticMarkName, {{"through", std::to_string(serverTime)}});
}

} // namespace tessellon::platform
