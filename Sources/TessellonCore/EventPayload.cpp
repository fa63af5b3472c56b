// SPDX-License-Identifier: MIT
#include "TessellonCore/EventPayload.h"

#include "TessellonCore/LargePages.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tessellon::core {

namespace {

// Reads the payloads the recorder writes (objects of plain texts, numbers, booleans and small
// nestings) straight into a payload's members. Anything else, such as escapes, unusual numbers or
// text that is not JSON, is refused and left to JSONValue::parse, which reads what this reader
// accepts to the same values.
class PayloadReader {
public:
    explicit PayloadReader(std::string_view text)
        : m_at(text.data())
        , m_end(text.data() + text.size())
    {
    }

    bool readObject(JSONValue::Object& members)
    {
        skipSpace();
        if (!object(members, 0))
            return false;
        skipSpace();
        return m_at == m_end;
    }

private:
    static constexpr int deepest = 16;
    static constexpr std::pair<std::string_view, std::optional<bool>> literals[] = {
        {"true", true}, {"false", false}, {"null", std::nullopt}};

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    bool take(char c)
    {
        skipSpace();
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool peek(char c)
    {
        skipSpace();
        return m_at != m_end && *m_at == c;
    }

    bool object(JSONValue::Object& members, int depth)
    {
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        std::string key;
        do {
            JSONValue member;
            if (!take('"') || !string(key) || !take(':') || !value(member, depth))
                return false;
            // As in the full parser, a key that occurs twice keeps its later value.
            members.insert_or_assign(std::move(key), std::move(member));
            key.clear();
        } while (take(','));
        return take('}');
    }

    bool value(JSONValue& out, int depth)
    {
        skipSpace();
        if (m_at == m_end)
            return false;
        const char c = *m_at;
        if (c == '"') {
            ++m_at;
            std::string text;
            if (!string(text))
                return false;
            out = JSONValue(std::move(text));
            return true;
        }
        if (c == '{' || c == '[') {
            if (depth + 1 >= deepest)
                return false;
            if (c == '{') {
                JSONValue::Object members;
                if (!object(members, depth + 1))
                    return false;
                out = JSONValue(std::move(members));
                return true;
            }
            ++m_at;
            JSONValue::Array elements;
            if (!take(']')) {
                do {
                    if (!value(elements.emplace_back(), depth + 1))
                        return false;
                } while (take(','));
                if (!take(']'))
                    return false;
            }
            out = JSONValue(std::move(elements));
            return true;
        }
        for (const auto& [word, literal] : literals) {
            if (c == word.front() && std::string_view(m_at, static_cast<std::size_t>(m_end - m_at)).starts_with(word)) {
                m_at += word.size();
                out = literal ? JSONValue(*literal) : JSONValue();
                return true;
            }
        }
        return number(out);
    }

    // The rest of a string after its opening quote: printable ASCII and well-formed UTF-8 only.
    bool string(std::string& out)
    {
        const char* begin = m_at;
        while (m_at != m_end) {
            const auto byte = static_cast<unsigned char>(*m_at);
            if (byte == '"') {
                out.assign(begin, m_at);
                ++m_at;
                return true;
            }
            if (byte < 0x20 || byte == '\\')
                return false;
            if (byte < 0x80) {
                ++m_at;
                continue;
            }
            const std::size_t length = sequenceLength(m_at, m_end);
            if (length == 0)
                return false;
            m_at += length;
        }
        return false;
    }

    // The length of the UTF-8 sequence at `at` when it is well formed (no overlong forms, no
    // surrogates, nothing past U+10FFFF), otherwise 0.
    static std::size_t sequenceLength(const char* at, const char* end)
    {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(at[i]); };
        const auto available = static_cast<std::size_t>(end - at);
        const auto lead = byte(0);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return 0;
        }
        if (available < length || byte(1) < low || byte(1) > high)
            return 0;
        for (std::size_t i = 2; i < length; ++i) {
            if (byte(i) < 0x80 || byte(i) > 0xBF)
                return 0;
        }
        return length;
    }

    // A number in JSON's own grammar. Whole numbers read as 64-bit integers made double, the
    // others as the nearest double, as the full parser reads them; anything out of range is refused.
    bool number(JSONValue& out)
    {
        const char* begin = m_at;
        const auto digit = [&] { return m_at != m_end && *m_at >= '0' && *m_at <= '9'; };
        const auto digits = [&] {
            if (!digit())
                return false;
            while (digit())
                ++m_at;
            return true;
        };
        if (m_at != m_end && *m_at == '-')
            ++m_at;
        if (m_at != m_end && *m_at == '0')
            ++m_at;
        else if (!digits())
            return false;
        bool whole = true;
        if (m_at != m_end && *m_at == '.') {
            ++m_at;
            whole = false;
            if (!digits())
                return false;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            whole = false;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digits())
                return false;
        }
        if (whole) {
            std::int64_t integer = 0;
            const auto [end, error] = std::from_chars(begin, m_at, integer);
            if (error != std::errc() || end != m_at)
                return false;
            out = JSONValue(static_cast<double>(integer));
            return true;
        }
        double real = 0;
        const auto [end, error] = std::from_chars(begin, m_at, real);
        if (error != std::errc() || end != m_at || !std::isfinite(real))
            return false;
        out = JSONValue(real);
        return true;
    }

    const char* m_at;
    const char* m_end;
};

// The one empty object every payload without members reads as.
const EventPayload::Members& noMembers()
{
    static const EventPayload::Members empty;
    return empty;
}

} // namespace

// Added to the count of the arena's current block, and taken back with the texts placed in it, so
// that the count needs no change per text and no text going away early can bring it to zero.
constexpr std::size_t uncounted = std::size_t(1) << 48;

// A block of an arena: this header, then texts one after the other, each on a word boundary.
struct EventPayload::TextArena::Block {
    std::atomic<std::size_t> holders{uncounted};
    std::size_t used = sizeof(Block);
    std::size_t size = 0;

    char* start() noexcept { return reinterpret_cast<char*>(this); }

    void release() noexcept
    {
        if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            this->~Block();
            ::operator delete(this);
        }
    }
};

void EventPayload::TextArena::seal() noexcept
{
    if (!m_block)
        return;
    Block* const block = std::exchange(m_block, nullptr);
    const std::size_t placed = std::exchange(m_handedOut, 0);
    if (block->holders.fetch_sub(uncounted - placed, std::memory_order_acq_rel) == uncounted - placed) {
        block->~Block();
        ::operator delete(block);
    }
}

void EventPayload::FreeText::operator()(Text* text) const noexcept
{
    TextArena::Block* block = text->block;
    text->~Text();
    if (block)
        block->release();
    else
        ::operator delete(text);
}

EventPayload::TextPointer EventPayload::makeText(std::string_view text)
{
    const auto size = static_cast<std::uint32_t>(text.size());
    void* block = ::operator new(sizeof(Text) + size);
    TextPointer made(new (block) Text{nullptr, size, size});
    text.copy(made->bytes(), size);
    return made;
}

EventPayload::EventPayload(Members members)
{
    if (!members.empty())
        m_members = std::make_unique<Members>(std::move(members));
}

EventPayload::EventPayload(const EventPayload& other)
{
    if (other.m_members)
        m_members = std::make_unique<Members>(*other.m_members);
    else if (other.m_text)
        m_text = makeText(other.m_text->view());
}

EventPayload& EventPayload::operator=(const EventPayload& other)
{
    if (this != &other)
        *this = EventPayload(other);
    return *this;
}

void EventPayload::assignText(std::string_view text)
{
    // The empty object is most rows' payload: it needs neither storage nor a parse.
    if (text == "{}" || text.empty()) {
        clear();
        return;
    }
    m_members.reset();
    // Texts over 4 GB cannot come from a row; they read as any text that is not JSON.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        m_text.reset();
        return;
    }
    if (m_text && m_text->capacity >= text.size()) {
        text.copy(m_text->bytes(), text.size());
        m_text->size = static_cast<std::uint32_t>(text.size());
    } else {
        m_text = makeText(text);
    }
}

void EventPayload::assignText(std::string_view text, TextArena& arena)
{
    constexpr std::size_t word = alignof(Text);
    constexpr std::size_t largestBlock = std::size_t(4) << 20;
    const std::size_t needed = (sizeof(Text) + text.size() + word - 1) & ~(word - 1);
    // A text too large for the next block gets storage of its own.
    if (text == "{}" || text.empty() || text.size() > largestBlock || sizeof(TextArena::Block) + needed > arena.m_nextSize) {
        assignText(text);
        return;
    }
    clear();
    if (!arena.m_block || arena.m_block->used + needed > arena.m_block->size) {
        arena.seal();
        // Blocks grow from small, for short reads, to a few large pages, for long ones.
        const std::size_t size = arena.m_nextSize;
        arena.m_nextSize = std::min(size * 2, largestBlock);
        void* memory = ::operator new(size);
        adviseLargePages(memory, size);
        arena.m_block = new (memory) TextArena::Block{};
        arena.m_block->size = size;
    }
    TextArena::Block* block = arena.m_block;
    const auto size = static_cast<std::uint32_t>(text.size());
    auto* made = new (block->start() + block->used) Text{block, size, size};
    block->used += needed;
    ++arena.m_handedOut;
    text.copy(made->bytes(), size);
    m_text.reset(made);
}

void EventPayload::parse() const
{
    const std::string_view text = m_text->view();
    Members members;
    if (!PayloadReader(text).readObject(members)) {
        members.clear();
        if (auto parsed = JSONValue::parse(text); parsed && parsed->isObject())
            members = std::move(*parsed->object());
    }
    m_text.reset();
    if (!members.empty())
        m_members = std::make_unique<Members>(std::move(members));
}

const EventPayload::Members& EventPayload::members() const
{
    if (m_text)
        parse();
    return m_members ? *m_members : noMembers();
}

EventPayload::Members& EventPayload::members()
{
    if (m_text)
        parse();
    if (!m_members)
        m_members = std::make_unique<Members>();
    return *m_members;
}

const JSONValue& EventPayload::at(std::string_view key) const
{
    const auto found = find(key);
    if (found == end())
        throw std::out_of_range("no payload member " + std::string(key));
    return found->second;
}

std::size_t EventPayload::erase(std::string_view key)
{
    if (empty())
        return 0;
    Members& all = members();
    const auto found = all.find(key);
    if (found == all.end())
        return 0;
    all.erase(found);
    return 1;
}

bool operator==(const EventPayload& a, const EventPayload& b)
{
    // The same stored text reads as the same members.
    if (a.m_text && b.m_text && a.m_text->view() == b.m_text->view())
        return true;
    return a.members() == b.members();
}

} // namespace tessellon::core
