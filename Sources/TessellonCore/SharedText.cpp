// SPDX-License-Identifier: MIT
#include "TessellonCore/SharedText.h"

#include <new>
#include <ostream>

namespace tessellon::core {

SharedText::Block* SharedText::make(std::string_view text)
{
    void* memory = ::operator new(sizeof(Block) + text.size() + 1);
    auto* block = new (memory) Block{{1}, text.size(), text.size()};
    char* bytes = reinterpret_cast<char*>(block + 1);
    text.copy(bytes, text.size());
    bytes[text.size()] = '\0';
    return block;
}

SharedText::SharedText(std::string_view text)
    : m_block(text.empty() ? nullptr : make(text))
{
}

SharedText::SharedText(const SharedText& other) noexcept
    : m_block(other.m_block)
{
    // A new sharer needs no ordering: it was handed the block by someone who holds it.
    if (m_block)
        m_block->sharers.fetch_add(1, std::memory_order_relaxed);
}

SharedText& SharedText::operator=(const SharedText& other) noexcept
{
    Block* const shared = other.m_block;
    if (shared)
        shared->sharers.fetch_add(1, std::memory_order_relaxed);
    release();
    m_block = shared;
    return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept
{
    if (this != &other) {
        release();
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

void SharedText::release() noexcept
{
    if (m_block && m_block->sharers.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        m_block->~Block();
        ::operator delete(m_block);
    }
    m_block = nullptr;
}

void SharedText::assign(std::string_view text)
{
    if (view() == text)
        return;
    // The last sharer may write: no other thread can reach the block to read it.
    if (m_block && text.size() <= m_block->capacity && m_block->sharers.load(std::memory_order_acquire) == 1) {
        char* bytes = reinterpret_cast<char*>(m_block + 1);
        text.copy(bytes, text.size());
        bytes[text.size()] = '\0';
        m_block->size = text.size();
        return;
    }
    *this = SharedText(text);
}

SharedText SharedTextPool::text(std::string_view bytes)
{
    if (!m_last || m_last->text.view() != bytes) {
        auto found = m_entries.find(bytes);
        if (found == m_entries.end()) {
            if (m_entries.size() >= bound)
                forget();
            SharedText made(bytes);
            // Until the pool counts its copies, the reserve keeps the count above any number of
            // them going away.
            if (made.m_block)
                made.m_block->sharers.fetch_add(uncounted, std::memory_order_relaxed);
            // The key views the text's own storage, which moving does not change.
            const std::string_view key = made.view();
            found = m_entries.emplace(key, Entry{std::move(made), 0}).first;
        }
        m_last = &found->second;
    }
    SharedText copy;
    copy.m_block = m_last->text.m_block;
    ++m_last->handedOut;
    return copy;
}

void SharedTextPool::forget() noexcept
{
    // The pool's own share stays until the entries go, so the count cannot reach zero here.
    for (auto& [key, entry] : m_entries) {
        if (entry.text.m_block)
            entry.text.m_block->sharers.fetch_sub(uncounted - entry.handedOut, std::memory_order_acq_rel);
    }
    m_entries.clear();
    m_last = nullptr;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text)
{
    return out << text.view();
}

} // namespace tessellon::core
