// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tessellon::core {

// The members of an event's payload, a JSON object, with the read API of the map they are.
// A payload read from the store keeps its stored JSON text and parses it when a member is first read,
// so events that are only passed on, copied or counted never build their members. A text that is
// not a JSON object reads as empty.
//
// Threads: a read may parse, which changes the payload inside even through a const reference, so
// a payload (and the event that holds it) is read by one thread at a time. Copies are independent
// and may go to another thread.
class EventPayload {
public:
    using Members = JSONValue::Object;
    using value_type = Members::value_type;
    using const_iterator = Members::const_iterator;

    EventPayload() noexcept = default;
    EventPayload(Members members);
    EventPayload(std::initializer_list<value_type> members)
        : EventPayload(Members(members))
    {
    }
    EventPayload(const EventPayload& other);
    EventPayload(EventPayload&& other) noexcept = default;
    EventPayload& operator=(const EventPayload& other);
    EventPayload& operator=(EventPayload&& other) noexcept = default;
    ~EventPayload() = default;

    // A payload in its stored form, parsed when it is first read.
    static EventPayload fromText(std::string_view text)
    {
        EventPayload payload;
        payload.assignText(text);
        return payload;
    }
    // Replaces the members by a stored text, reusing this payload's text storage where it is large enough.
    void assignText(std::string_view text);

    // Storage for the texts of a batch of payloads, such as one read's: laid out one after the
    // other in large blocks instead of one allocation each. A block goes away with the last payload
    // whose text is in it (or with the arena, when it outlives them); a copy of a payload gets
    // storage of its own.
    class TextArena {
    public:
        TextArena() = default;
        TextArena(const TextArena&) = delete;
        TextArena& operator=(const TextArena&) = delete;
        ~TextArena() { seal(); }

    private:
        friend class EventPayload;
        struct Block;

        void seal() noexcept;

        Block* m_block = nullptr;
        std::size_t m_handedOut = 0;
        std::size_t m_nextSize = std::size_t(64) << 10;
    };
    // The same, with the text's storage taken from the arena.
    void assignText(std::string_view text, TextArena& arena);

    const Members& members() const;

    bool empty() const { return members().empty(); }
    std::size_t size() const { return members().size(); }
    const_iterator begin() const { return members().begin(); }
    const_iterator end() const { return members().end(); }
    const_iterator find(std::string_view key) const { return members().find(key); }
    std::size_t count(std::string_view key) const { return members().count(key); }
    bool contains(std::string_view key) const { return members().contains(key); }
    // The member under the key; throws std::out_of_range when there is none, as the map does.
    const JSONValue& at(std::string_view key) const;

    Members& members();
    JSONValue& operator[](const std::string& key) { return members()[key]; }
    template <typename... Arguments>
    auto emplace(Arguments&&... arguments)
    {
        return members().emplace(std::forward<Arguments>(arguments)...);
    }
    template <typename Value>
    auto insert_or_assign(std::string key, Value&& value)
    {
        return members().insert_or_assign(std::move(key), std::forward<Value>(value));
    }
    std::size_t erase(std::string_view key);
    void clear() noexcept
    {
        m_members.reset();
        m_text.reset();
    }

    // Equal when the members are, whichever form either side is in.
    friend bool operator==(const EventPayload& a, const EventPayload& b);
    friend bool operator==(const EventPayload& a, const Members& b) { return a.members() == b; }

private:
    // The stored text: this header, then the bytes, in an allocation of its own or in an arena's
    // block.
    struct Text {
        TextArena::Block* block = nullptr;
        std::uint32_t size = 0;
        std::uint32_t capacity = 0;
        const char* bytes() const noexcept { return reinterpret_cast<const char*>(this + 1); }
        char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
        std::string_view view() const noexcept { return {bytes(), size}; }
    };
    struct FreeText {
        void operator()(Text* text) const noexcept;
    };
    using TextPointer = std::unique_ptr<Text, FreeText>;
    static TextPointer makeText(std::string_view text);

    void parse() const;

    // At most one is set; neither means no members. Two words instead of a map and a string in
    // place, because a range read holds a million of them.
    mutable std::unique_ptr<Members> m_members;
    mutable TextPointer m_text;
};

} // namespace tessellon::core
