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
}

const QSet<QString>& ApplicationSet::names() const
{
    if (!m_answers->names) {
        QSet<QString> names;
        for (const auto& name : m_listed) {
            if (name.isEmpty())
                continue;
            if (m_ids) {
                for (const auto& folded : m_ids->foldedNames(name))
                    names.insert(folded);
            } else {
                names.insert(name.toCaseFolded());
            }
        }
        m_answers->names = std::move(names);
    }
    return *m_answers->names;
}

bool ApplicationSet::contains(const QString& applicationId) const
{
    if (applicationId.isEmpty() || m_listed.isEmpty())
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
    const QSet<QString>& listedNames = names();
    if (!m_ids)
        return listedNames.contains(applicationId.toCaseFolded());
    const auto folded = m_ids->foldedNames(applicationId);
    return std::any_of(folded.cbegin(), folded.cend(), [&listedNames](const QString& name) { return listedNames.contains(name); });
}

bool ApplicationSet::contains(std::string_view applicationId) const
{
    return contains(QString::fromUtf8(applicationId.data(), qsizetype(applicationId.size())));
}

} // namespace tessellon::platform
