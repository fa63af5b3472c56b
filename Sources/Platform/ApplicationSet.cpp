// SPDX-License-Identifier: MIT
#include "Platform/ApplicationSet.h"

#include "Platform/ApplicationIds.h"

#include <algorithm>

namespace tessellon::platform {

namespace {

constexpr qsizetype maxAnswers = 256;

} // namespace

ApplicationSet::ApplicationSet(const QStringList& listed, const ApplicationIds* ids)
    : m_listed(listed)
    , m_ids(ids)
{
    for (const auto& name : listed) {
        if (name.isEmpty())
            continue;
        if (m_ids) {
            for (const auto& folded : m_ids->foldedNames(name))
                m_names.insert(folded);
        } else {
            m_names.insert(name.toCaseFolded());
        }
    }
}

bool ApplicationSet::contains(const QString& applicationId) const
{
    if (applicationId.isEmpty() || m_names.isEmpty())
        return false;
    std::lock_guard lock(m_answers->mutex);
    if (const auto known = m_answers->byId.constFind(applicationId); known != m_answers->byId.cend())
        return *known;
    // Ids are the applications a session shows: few, but not kept without bound.
    if (m_answers->byId.size() >= maxAnswers)
        m_answers->byId.clear();
    const bool answer = lookUp(applicationId);
    m_answers->byId.insert(applicationId, answer);
    return answer;
}

bool ApplicationSet::lookUp(const QString& applicationId) const
{
    if (!m_ids)
        return m_names.contains(applicationId.toCaseFolded());
    const auto names = m_ids->foldedNames(applicationId);
    return std::any_of(names.cbegin(), names.cend(), [this](const QString& name) { return m_names.contains(name); });
}

bool ApplicationSet::contains(std::string_view applicationId) const
{
    return contains(QString::fromUtf8(applicationId.data(), qsizetype(applicationId.size())));
}

} // namespace tessellon::platform
