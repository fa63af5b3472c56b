// SPDX-License-Identifier: MIT
#include "Platform/ApplicationSet.h"

#include "Platform/ApplicationIds.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace tessellon::platform {

namespace {

constexpr qsizetype maxAnswers = 256;

std::atomic<std::uint64_t> lastSerial{0};

// A switch asks about the same application many times over on the same thread: its last answer
// is kept there, without the lock, the conversion and the hashing.
template <typename Id>
struct LastAnswer {
    std::uint64_t serial = 0;
    Id id;
    bool answer = false;
};

} // namespace

ApplicationSet::Answers::Answers()
    : serial(++lastSerial)
{
}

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
    thread_local LastAnswer<QString> last;
    if (last.serial == m_answers->serial && last.id == applicationId)
        return last.answer;
    const bool answer = answerFor(applicationId);
    last = {m_answers->serial, applicationId, answer};
    return answer;
}

bool ApplicationSet::answerFor(const QString& applicationId) const
{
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
    if (applicationId.empty() || m_listed.isEmpty())
        return false;
    thread_local LastAnswer<std::string> last;
    if (last.serial == m_answers->serial && last.id == applicationId)
        return last.answer;
    const bool answer = answerFor(QString::fromUtf8(applicationId.data(), qsizetype(applicationId.size())));
    last.serial = m_answers->serial;
    last.id.assign(applicationId);
    last.answer = answer;
    return answer;
}

} // namespace tessellon::platform
