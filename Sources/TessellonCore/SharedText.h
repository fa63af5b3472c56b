// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessellon::core {

// An immutable text whose copies share one block of storage. A range read hands the same boot id,
// application, title or address to thousands of events; with this type they hold one copy between
// them, and copying an event allocates nothing for its texts.
//
// Any bytes, NULs included. Reads as std::string_view (implicitly) and as std::string through str():
// no implicit std::string, so that nothing takes a view of a temporary copy by accident.
//
// Threads: copies may go to other threads; the count of sharers is atomic and the bytes never
// change while shared.
class SharedText {
public:
    using size_type = std::size_t;
    static constexpr size_type npos = std::string_view::npos;

    SharedText() noexcept = default;
    SharedText(std::string_view text);
    SharedText(const std::string& text) : SharedText(std::string_view(text)) {}
    SharedText(const char* text) : SharedText(std::string_view(text)) {}
    SharedText(const SharedText& other) noexcept;
    SharedText(SharedText&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    SharedText& operator=(const SharedText& other) noexcept;
    SharedText& operator=(SharedText&& other) noexcept;
    ~SharedText() { release(); }

    // Replaces the text. Storage that nothing else shares is reused when it is large enough, so a
    // text assigned row after row allocates only when it grows.
    void assign(std::string_view text);

    // Never a null pointer, even when empty: an API may take that for no text at all.
    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }

    // NUL-terminated, as std::string's.
    const char* data() const noexcept { return m_block ? bytes() : ""; }
    const char* c_str() const noexcept { return data(); }
    size_type size() const noexcept { return m_block ? m_block->size : 0; }
    size_type length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    char operator[](size_type i) const noexcept { return data()[i]; }

    size_type find(std::string_view part, size_type from = 0) const noexcept { return view().find(part, from); }
    size_type find(char c, size_type from = 0) const noexcept { return view().find(c, from); }
    size_type rfind(std::string_view part, size_type from = npos) const noexcept { return view().rfind(part, from); }
    bool starts_with(std::string_view part) const noexcept { return view().starts_with(part); }
    bool ends_with(std::string_view part) const noexcept { return view().ends_with(part); }
    bool contains(std::string_view part) const noexcept { return view().find(part) != npos; }

    // Whether two texts share their storage; equal texts need not.
    bool sharesWith(const SharedText& other) const noexcept { return m_block && m_block == other.m_block; }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept
    {
        return a.m_block == b.m_block || a.view() == b.view();
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept
    {
        return a.view() <=> b.view();
    }
    // Against std::string, std::string_view and literals, without a conversion on either side.
    template <typename Text>
        requires(!std::same_as<Text, SharedText> && std::convertible_to<const Text&, std::string_view>)
    friend bool operator==(const SharedText& a, const Text& b) noexcept
    {
        return a.view() == std::string_view(b);
    }
    template <typename Text>
        requires(!std::same_as<Text, SharedText> && std::convertible_to<const Text&, std::string_view>)
    friend std::strong_ordering operator<=>(const SharedText& a, const Text& b) noexcept
    {
        return a.view() <=> std::string_view(b);
    }

    friend std::string operator+(const SharedText& a, std::string_view b) { return a.str().append(b); }
    friend std::string operator+(std::string_view a, const SharedText& b) { return std::string(a).append(b.view()); }

private:
    friend class SharedTextPool;

    // A header, then the bytes and a NUL.
    struct Block {
        std::atomic<std::size_t> sharers;
        std::size_t size;
        std::size_t capacity;
    };

    static Block* make(std::string_view text);
    const char* bytes() const noexcept { return reinterpret_cast<const char*>(m_block + 1); }
    void release() noexcept;

    Block* m_block = nullptr;
};

std::ostream& operator<<(std::ostream& out, const SharedText& text);

// Texts for a batch of new holders, such as the events of one read: equal texts are stored once,
// and the copies handed out are counted all at once when the pool forgets a text, instead of one
// by one. It remembers a bounded number of texts, so a batch of texts that never repeat holds no
// second set of them.
class SharedTextPool {
public:
    SharedTextPool() = default;
    SharedTextPool(const SharedTextPool&) = delete;
    SharedTextPool& operator=(const SharedTextPool&) = delete;
    ~SharedTextPool() { forget(); }

    SharedText text(std::string_view bytes);

private:
    static constexpr std::size_t bound = 4096;
    // Added to the count of a text the pool makes, and taken back with the copies it handed out.
    static constexpr std::size_t uncounted = std::size_t(1) << 48;

    struct Entry {
        SharedText text;
        std::size_t handedOut = 0;
    };

    void forget() noexcept;

    std::unordered_map<std::string_view, Entry> m_entries;
    Entry* m_last = nullptr; // most texts repeat the one before
};

// An optional text as a copy of its own, for records that keep a plain std::string.
inline std::optional<std::string> optionalString(const std::optional<SharedText>& text)
{
    return text ? std::optional<std::string>(text->str()) : std::nullopt;
}

} // namespace tessellon::core

template <>
struct std::hash<tessellon::core::SharedText> {
    std::size_t operator()(const tessellon::core::SharedText& text) const noexcept
    {
        return std::hash<std::string_view>{}(text.view());
    }
};
