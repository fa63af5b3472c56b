// SPDX-License-Identifier: MIT
#include "Platform/ApplicationSet.h"

#include "Platform/ApplicationIds.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>

namespace tessellon::platform {

namespace {

constexpr qsizetype maxAnswers = 256;

std::atomic<std::uint64_t> lastSerial{0};

// A switch asks the same few lists (the recorder's, the screen text's) about the same application
// many times over on the same thread: their last answers are kept there, without the lock, the
// conversion and the hashing.
template <typename Id>
struct LastAnswers {
    struct Answer {
        std::uint64_t serial = 0;
        std::uint64_t entries = 0;
        Id id;
        bool answer = false;
    };
    std::array<Answer, 4> kept;
    std::size_t next = 0;

    // The answer kept for this list and id, else `ask()`'s, kept in place of the oldest.
    template <typename Asked, typename Ask>
    bool answer(std::uint64_t serial, std::uint64_t entries, const Asked& id, const Ask& ask)
    {
        for (const auto& each : kept) {
            if (each.serial == serial && each.entries == entries && each.id == id)
                return each.answer;
        }
        Answer& slot = kept[next];
        next = (next + 1) % kept.size();
        slot = {serial, entries, Id(id), ask()};
        return slot.answer;
    }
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
    thread_local LastAnswers<QString> last;
    return last.answer(m_answers->serial, m_ids ? m_ids->generation() : 0, applicationId, [&] { return answerFor(applicationId); });
}

bool ApplicationSet::answerFor(const QString& applicationId) const
{
    std::lock_guard lock(m_answers->mutex);
    // Entries installed or learnt since may name the listed applications otherwise.
    if (const auto entries = m_ids ? m_ids->generation() : 0; entries != m_answers->entries) {
        m_answers->names.reset();
        m_answers->byId.clear();
        m_answers->entries = entries;
    }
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
    thread_local LastAnswers<std::string> last;
    return last.answer(m_answers->serial, m_ids ? m_ids->generation() : 0, applicationId,
        [&] { return answerFor(QString::fromUtf8(applicationId.data(), qsizetype(applicationId.size()))); });
}

} // namespace tessellon::platform
