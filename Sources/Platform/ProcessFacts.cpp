// SPDX-License-Identifier: MIT
#include "Platform/ProcessFacts.h"

#include <algorithm>

namespace tessellon::platform::ProcessFacts {

namespace detail {

Cache& cache()
{
    // Left at exit: a reader thread left waiting on a hung file system may still keep its answer.
    static auto* kept = new Cache;
    return *kept;
}

Entry& entryOf(Cache& kept, qint64 pid, const ProcessRun& run)
{
    auto found = kept.known.find(pid);
    if (found == kept.known.end() || found->second.run != run) {
        if (kept.known.size() >= maxKept && found == kept.known.end()) {
            const auto oldest = std::min_element(
                kept.known.begin(), kept.known.end(), [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
            kept.known.erase(oldest);
        }
        Entry fresh;
        fresh.run = run;
        found = kept.known.insert_or_assign(pid, std::move(fresh)).first;
    }
    found->second.used = ++kept.uses;
    return found->second;
}

} // namespace detail

void forget(qint64 pid)
{
    auto& kept = detail::cache();
    std::lock_guard lock(kept.mutex);
    kept.known.erase(pid);
}

} // namespace tessellon::platform::ProcessFacts
