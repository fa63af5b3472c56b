// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace tessellon::platform {

// Those told of an answer that came after its asker left, each by the handle it was added under.
// Told under the registry's own lock only (never an answers' lock): a listener may ask again at
// once, and one removed is not told after remove() returned. Any thread. Each is made with new
// and left at exit: a reader left in a read on a hung file system may still tell it.
template <typename Told> class ListenerRegistry {
public:
    std::uint64_t add(std::function<void(Told)> listener)
    {
        std::lock_guard lock(m_mutex);
        m_byHandle.emplace(++m_last, std::move(listener));
        return m_last;
    }

    void remove(std::uint64_t handle)
    {
        std::lock_guard lock(m_mutex);
        m_byHandle.erase(handle);
    }

    void tell(Told told)
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [handle, listener] : m_byHandle)
            listener(told);
    }

private:
    std::mutex m_mutex;
    std::uint64_t m_last = 0;
    std::map<std::uint64_t, std::function<void(Told)>> m_byHandle;
};

} // namespace tessellon::platform
