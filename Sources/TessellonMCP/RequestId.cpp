// SPDX-License-Identifier: MIT
#include "TessellonMCP/RequestId.h"

#include "TessellonCore/JSONValue.h"

#include <algorithm>

namespace tessellon::mcp {

namespace {

// The value of four hex digits; none when any is not one.
std::optional<unsigned> hexCode(std::string_view digits)
{
    unsigned code = 0;
    for (const char c : digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        code = code * 16 + digit;
    }
    return code;
}

// Whether a key's JSON text (without its quotes) spells "id"; escapes such as \u0069 count.
bool spellsId(std::string_view key)
{
    std::string decoded;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key[i] != '\\') {
            decoded += key[i];
        } else if (i + 1 < key.size() && key[i + 1] == 'u') {
            // The line has not been parsed yet: four hex digits are not promised.
            const auto code = i + 5 < key.size() ? hexCode(key.substr(i + 2, 4)) : std::nullopt;
            if (!code)
                return false;
            decoded += *code < 0x80 ? static_cast<char>(*code) : '\x01';
            i += 5;
        } else {
            decoded += '\x01';
            ++i;
        }
        if (decoded.size() > 2)
            return false;
    }
    return decoded == "id";
}

// The longest key text that can still spell "id" (\u0069\u0064).
constexpr std::size_t keyLimit = 12;

} // namespace

void RequestIdReader::feed(std::string_view bytes)
{
    for (const char c : bytes) {
        if (m_state == State::stopped)
            return;
        take(c);
        ++m_position;
    }
}

void RequestIdReader::endValue()
{
    if (m_isId)
        m_found = m_valueTooLong ? std::nullopt : std::optional<RawId>(std::move(m_value));
    m_state = State::afterValue;
}

void RequestIdReader::take(char c)
{
    const auto keepValue = [&] {
        if (!m_isId)
            return;
        if (m_value.text.size() < m_keep)
            m_value.text += c;
        else
            m_valueTooLong = true;
    };
    switch (m_state) {
    case State::start:
        if (c == '{')
            m_state = State::beforeKey;
        else if (!isJSONSpace(c))
            m_state = State::stopped;
        return;
    case State::beforeKey:
        if (c == '"') {
            m_key.clear();
            m_keyTooLong = false;
            m_state = State::key;
        } else if (!isJSONSpace(c)) {
            m_state = State::stopped;
        }
        return;
    case State::key:
    case State::keyEscape:
        if (m_state == State::key && c == '"') {
            m_isId = !m_keyTooLong && spellsId(m_key);
            m_state = State::afterKey;
            return;
        }
        m_state = m_state == State::key && c == '\\' ? State::keyEscape : State::key;
        if (m_key.size() < keyLimit)
            m_key += c;
        else
            m_keyTooLong = true;
        return;
    case State::afterKey:
        if (c == ':')
            m_state = State::beforeValue;
        else if (!isJSONSpace(c))
            m_state = State::stopped;
        return;
    case State::beforeValue:
        if (isJSONSpace(c))
            return;
        if (m_isId) {
            // A later id replaces an earlier one even when it cannot be read.
            m_found.reset();
            m_value = RawId{{}, m_position};
            m_valueTooLong = false;
        }
        if (c == '"') {
            m_state = State::string;
        } else if (c == '{' || c == '[') {
            m_depth = 1;
            m_state = State::nested;
        } else {
            m_state = State::scalar;
            if (c == ',' || c == '}' || c == ']') {
                endValue();
                take(c);
                return;
            }
        }
        keepValue();
        return;
    case State::string:
        keepValue();
        if (c == '\\')
            m_state = State::stringEscape;
        else if (c == '"')
            endValue();
        return;
    case State::stringEscape:
        keepValue();
        m_state = State::string;
        return;
    case State::nested:
        keepValue();
        if (c == '"')
            m_state = State::nestedString;
        else if (c == '{' || c == '[')
            ++m_depth;
        else if ((c == '}' || c == ']') && --m_depth == 0)
            endValue();
        return;
    case State::nestedString:
        keepValue();
        if (c == '\\')
            m_state = State::nestedStringEscape;
        else if (c == '"')
            m_state = State::nested;
        return;
    case State::nestedStringEscape:
        keepValue();
        m_state = State::nestedString;
        return;
    case State::scalar:
        if (c == ',' || c == '}' || c == ']' || isJSONSpace(c)) {
            endValue();
            take(c);
            return;
        }
        keepValue();
        return;
    case State::afterValue:
        if (c == ',')
            m_state = State::beforeKey;
        else if (!isJSONSpace(c))
            m_state = State::stopped;
        return;
    case State::stopped:
        return;
    }
}

std::optional<RawId> readRequestId(std::string_view line)
{
    RequestIdReader reader;
    reader.feed(line);
    return reader.id();
}

bool isJSONSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNumberText(std::string_view text)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i > start;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    if (i < text.size() && text[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == text.size();
}

bool isAnswerableId(std::string_view text)
{
    if (text == "null" || isNumberText(text))
        return true;
    const auto value = core::JSONValue::parse(text);
    return value && value->isString();
}

namespace {

enum class Grammar { whole, cut, none };

// Reads the text by JSON's grammar. Running out of text where a token or value may still go on is a
// cut, told apart from a byte that no JSON text could have there.
Grammar readGrammar(std::string_view text)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    const auto space = [&] {
        while (i < n && isJSONSpace(text[i]))
            ++i;
    };
    const auto string = [&]() -> Grammar {
        if (i >= n)
            return Grammar::cut;
        if (text[i] != '"')
            return Grammar::none;
        for (++i; i < n; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == '"') {
                ++i;
                return Grammar::whole;
            }
            if (c < 0x20)
                return Grammar::none;
            if (c != '\\')
                continue;
            if (++i >= n)
                return Grammar::cut;
            if (text[i] == 'u') {
                const auto digits = text.substr(i + 1, 4);
                if (!hexCode(digits))
                    return Grammar::none;
                if (digits.size() < 4)
                    return Grammar::cut;
                i += 4;
            } else if (std::string_view("\"\\/bfnrt").find(text[i]) == std::string_view::npos) {
                return Grammar::none;
            }
        }
        return Grammar::cut;
    };
    const auto scalar = [&]() -> Grammar {
        if (i >= n)
            return Grammar::cut;
        if (text[i] == '"')
            return string();
        for (const std::string_view word : {"true", "false", "null"}) {
            const auto rest = text.substr(i, word.size());
            if (rest == word) {
                i += word.size();
                return Grammar::whole;
            }
            if (i + rest.size() == n && word.starts_with(rest))
                return Grammar::cut;
        }
        const std::size_t start = i;
        while (i < n && std::string_view("0123456789+-.eE").find(text[i]) != std::string_view::npos)
            ++i;
        const auto number = text.substr(start, i - start);
        if (isNumberText(number))
            return Grammar::whole;
        // A number the text stops in may still be one: "-", "1." and "2e+" go on with a digit.
        return i == n && isNumberText(std::string(number) + '0') ? Grammar::cut : Grammar::none;
    };
    const auto member = [&]() -> Grammar {
        if (const auto key = string(); key != Grammar::whole)
            return key;
        space();
        if (i >= n)
            return Grammar::cut;
        if (text[i] != ':')
            return Grammar::none;
        ++i;
        space();
        return Grammar::whole;
    };
    std::string open; // the containers around the next value, innermost last
    space();
    for (;;) {
        if (i < n && (text[i] == '{' || text[i] == '[')) {
            const char bracket = text[i++];
            space();
            if (i < n && text[i] == (bracket == '{' ? '}' : ']')) {
                ++i;
            } else {
                open.push_back(bracket);
                if (bracket == '{') {
                    if (const auto read = member(); read != Grammar::whole)
                        return read;
                }
                continue;
            }
        } else if (const auto read = scalar(); read != Grammar::whole) {
            return open.empty() ? Grammar::none : read;
        }
        for (;;) {
            space();
            if (open.empty())
                return i == n ? Grammar::whole : Grammar::none;
            if (i >= n)
                return Grammar::cut;
            if (text[i] == ',') {
                ++i;
                space();
                if (open.back() == '{') {
                    if (const auto read = member(); read != Grammar::whole)
                        return read;
                }
                break;
            }
            if (text[i] != (open.back() == '{' ? '}' : ']'))
                return Grammar::none;
            ++i;
            open.pop_back();
        }
    }
}

} // namespace

bool isJSONByGrammar(std::string_view text)
{
    return readGrammar(text) == Grammar::whole;
}

bool isCutJSONObject(std::string_view text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), isJSONSpace);
    return first != text.end() && *first == '{' && readGrammar(text) == Grammar::cut;
}

} // namespace tessellon::mcp
