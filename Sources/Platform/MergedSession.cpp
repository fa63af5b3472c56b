// SPDX-License-Identifier: MIT
#include "Platform/MergedSession.h"

#include <algorithm>

namespace tessellon::platform {

namespace {

constexpr Session::Reason reasons[] = {
    Session::Reason::Asleep, Session::Reason::Locked, Session::Reason::Inactive, Session::Reason::ScreensAsleep};

} // namespace

MergedSession::MergedSession(std::vector<std::unique_ptr<Session>> sources, QObject* parent)
    : Session(parent)
    , m_sources(std::move(sources))
{
    std::erase(m_sources, nullptr);
    for (const auto& source : m_sources)
        connect(source.get(), &Session::changed, this, [this](Reason reason, bool) { onChanged(reason); });
    for (const Reason reason : reasons)
        m_holds[std::size_t(reason)] = merged(reason);
}

MergedSession::~MergedSession() = default;

bool MergedSession::isSupported(Reason reason) const
{
    return std::any_of(m_sources.begin(), m_sources.end(), [&](const auto& source) { return source->isSupported(reason); });
}

bool MergedSession::holds(Reason reason) const
{
    return m_holds[std::size_t(reason)];
}

bool MergedSession::merged(Reason reason) const
{
    return std::any_of(m_sources.begin(), m_sources.end(),
        [&](const auto& source) { return source->isSupported(reason) && source->holds(reason); });
}

void MergedSession::onChanged(Reason reason)
{
    const bool now = merged(reason);
    if (now == m_holds[std::size_t(reason)])
        return;
    m_holds[std::size_t(reason)] = now;
    emit changed(reason, now);
}

} // namespace tessellon::platform

#include "moc_MergedSession.cpp"
