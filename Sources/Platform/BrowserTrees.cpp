// SPDX-License-Identifier: MIT
#include "Platform/BrowserTrees.h"

#include "Platform/ListenerRegistry.h"
#include "Platform/ProcessRun.h"

#include <QThreadPool>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace tessellon::platform::BrowserTrees {

namespace {

constexpr std::size_t maxRemembered = 512;
// An application registers with the bus a moment after its window shows.
constexpr auto noTreeAskedAgain = std::chrono::seconds(5);

struct Entry {
    std::optional<ProcessRun> run; // for a window of a process here
    QString title;                 // for any other: the title it was asked about by
    std::optional<Sight> answer;
    std::chrono::steady_clock::time_point answeredAt;
    bool asking = false;
};

// A window of a process here is asked about by its program run, every other by its own id.
using Key = std::pair<bool, quint64>;

struct Answers {
    std::mutex mutex;
    Reader reader;
    std::map<Key, Entry> known;
    std::condition_variable answered;
    // Last: ended first at exit, waiting for the questions that use the rest.
    QThreadPool workers;

    Answers() { workers.setMaxThreadCount(2); }
};

ListenerRegistry<quint64>& listeners()
{
    static auto* kept = new ListenerRegistry<quint64>;
    return *kept;
}

Answers& answers()
{
    static Answers kept;
    return kept;
}

// The entry of the window, made afresh for a process that ran another program since; the mutex is
// held (the run was read before it was taken: reading it may wait on the program's file system).
Entry& entryOf(Answers& kept, quint64 window, std::optional<ProcessRun> run, qint64 pid, Key& key)
{
    key = run ? Key{true, quint64(pid)} : Key{false, window};
    if (kept.known.size() >= maxRemembered && !kept.known.contains(key))
        std::erase_if(kept.known, [](const auto& entry) { return !entry.second.asking; });
    Entry& entry = kept.known[key];
    if (entry.run != run && !entry.asking)
        entry = Entry{std::move(run), {}, std::nullopt, {}, false};
    return entry;
}

void ask(Answers& kept, Entry& entry, const Key& key, quint64 window, const QString& title)
{
    entry.asking = true;
    entry.title = title;
    // A window without a process here is found by its title.
    const qint64 pid = key.first ? qint64(key.second) : 0;
    kept.workers.start([&kept, key, window, pid, title, reader = kept.reader] {
        const Sight sight = reader(pid, title, deadline);
        {
            std::lock_guard lock(kept.mutex);
            if (const auto found = kept.known.find(key); found != kept.known.end()) {
                found->second.asking = false;
                found->second.answer = sight;
                found->second.answeredAt = std::chrono::steady_clock::now();
            }
        }
        kept.answered.notify_all();
        listeners().tell(window);
    });
}

} // namespace

void setReader(Reader reader)
{
    Answers& kept = answers();
    std::lock_guard lock(kept.mutex);
    kept.reader = std::move(reader);
    kept.known.clear();
}

bool looksLikeBrowser(quint64 window, qint64 pid, const QString& title)
{
    std::optional<ProcessRun> run = pid > 0 ? readProcessRun(pid) : std::nullopt;
    Answers& kept = answers();
    std::lock_guard lock(kept.mutex);
    if (!kept.reader)
        return false;
    Key key;
    Entry& entry = entryOf(kept, window, std::move(run), pid, key);
    // X hands a closed window's id to a later one, whose client may be another program: a window
    // without a process here is asked again under another title, and only a browser's answer holds
    // meanwhile.
    if (!key.first && entry.title != title && entry.answer != Sight::browser)
        entry.answer.reset();
    const bool retitled = !key.first && entry.title != title;
    const bool again =
        retitled || (entry.answer == Sight::noTree && std::chrono::steady_clock::now() - entry.answeredAt >= noTreeAskedAgain);
    if (!entry.asking && (!entry.answer || again))
        ask(kept, entry, key, window, title);
    // A tree that did not answer tells nothing of the program: it may be a browser's.
    return entry.answer ? *entry.answer == Sight::browser || *entry.answer == Sight::unreadable : true;
}

bool awaitAnswer(quint64 window, qint64 pid, std::chrono::milliseconds limit)
{
    std::optional<ProcessRun> run = pid > 0 ? readProcessRun(pid) : std::nullopt;
    Answers& kept = answers();
    std::unique_lock lock(kept.mutex);
    if (!kept.reader)
        return false;
    Key key;
    entryOf(kept, window, std::move(run), pid, key);
    // Looked up afresh at each wake: a full memory may have dropped the entry meanwhile.
    const auto found = [&] {
        const auto at = kept.known.find(key);
        return at == kept.known.end() ? nullptr : &at->second;
    };
    kept.answered.wait_for(lock, limit, [&] { return !found() || !found()->asking; });
    return found() && found()->answer.has_value();
}

std::uint64_t addListener(std::function<void(quint64 window)> listener)
{
    return listeners().add(std::move(listener));
}

void removeListener(std::uint64_t handle)
{
    listeners().remove(handle);
}

} // namespace tessellon::platform::BrowserTrees
