// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon::mcp {

// An id's JSON text exactly as the request wrote it, and where it starts among the bytes read.
struct RawId {
    std::string text;
    std::size_t at = 0;
};

// Reads the top-level "id" member of a JSON-RPC message from its text before (or without) parsing
// it, in pieces of any size: a line the parser refuses (too long to keep, too deep, not UTF-8) is
// still answered to its id. A key spelled with escapes counts; of two ids the later one, as the
// parser keeps it. Reading stops at the first byte that does not go on with an object's members.
class RequestIdReader {
public:
    // An id longer than `keep` bytes is not held; it reads as none.
    explicit RequestIdReader(std::size_t keep = std::numeric_limits<std::size_t>::max()) : m_keep(keep) {}

    void feed(std::string_view bytes);
    // The last id whose value ended within the bytes read.
    const std::optional<RawId>& id() const { return m_found; }
    void reset() { *this = RequestIdReader(m_keep); }

private:
    enum class State { start, beforeKey, key, keyEscape, afterKey, beforeValue, string, stringEscape,
        nested, nestedString, nestedStringEscape, scalar, afterValue, stopped };

    void take(char c);
    void endValue();

    std::size_t m_keep;
    State m_state = State::start;
    std::size_t m_position = 0;
    std::string m_key;
    bool m_keyTooLong = false;
    bool m_isId = false;
    std::size_t m_depth = 0;
    RawId m_value;
    bool m_valueTooLong = false;
    std::optional<RawId> m_found;
};

// The id of a whole line.
std::optional<RawId> readRequestId(std::string_view line);

// JSON's white space: space, tab, line feed and carriage return.
bool isJSONSpace(char c);

// Whether a token is a JSON number by its grammar, whatever its size.
bool isNumberText(std::string_view text);

// Whether the id's text can be written back as an answer's id: a string, a number of any size or null.
bool isAnswerableId(std::string_view text);

// Whether the text is one JSON value by the grammar alone, however deep it nests and whatever bytes
// its strings hold: what the parser refuses of such text, it refuses by its own limits.
bool isJSONByGrammar(std::string_view text);

// Whether the text is the start of a JSON object by the grammar that stops before its end: every
// token read is valid, and more text could make it whole.
bool isCutJSONObject(std::string_view text);

} // namespace tessellon::mcp
