// SPDX-License-Identifier: MIT
#include "IslandSpec/TopLevelEdit.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <optional>

namespace tessellon::spec {

namespace {

// A forward scanner over the bytes of the text. Every character it stops at is ASCII, and the
// bytes of a multi-byte UTF-8 sequence are never ASCII, so byte positions are safe to cut at.
class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    bool atEnd(std::size_t at) const { return at >= m_text.size(); }
    char at(std::size_t position) const { return m_text[position]; }

    // Past any Unicode white space, line breaks included.
    std::size_t skippingSpace(std::size_t at) const
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(m_text.data());
        const auto length = static_cast<int32_t>(m_text.size());
        auto i = static_cast<int32_t>(at);
        while (i < length) {
            int32_t next = i;
            UChar32 c;
            U8_NEXT(bytes, next, length, c);
            if (c < 0 || !u_isUWhiteSpace(c))
                break;
            i = next;
        }
        return static_cast<std::size_t>(i);
    }

    // `at` holds an opening quote; the position after the closing one, or the end.
    std::size_t endOfString(std::size_t at) const
    {
        for (std::size_t i = at + 1; i < m_text.size(); ++i) {
            if (m_text[i] == '\\')
                ++i;
            else if (m_text[i] == '"')
                return i + 1;
        }
        return m_text.size();
    }

    // `at` holds the first character of a value; the position after its last one.
    std::size_t endOfValue(std::size_t at) const
    {
        const char first = m_text[at];
        if (first == '"')
            return endOfString(at);
        if (first == '{' || first == '[') {
            int depth = 0;
            std::size_t i = at;
            while (i < m_text.size()) {
                const char c = m_text[i];
                if (c == '"') {
                    i = endOfString(i);
                    continue;
                }
                if (c == '{' || c == '[')
                    ++depth;
                else if ((c == '}' || c == ']') && --depth == 0)
                    return i + 1;
                ++i;
            }
            return m_text.size();
        }
        const auto end = m_text.find_first_of(",}] \n\t\r", at);
        return end == std::string_view::npos ? m_text.size() : end;
    }

private:
    std::string_view m_text;
};

std::string valueText(const core::JSONValue& value)
{
    return value.write({.pretty = false, .escapeSlashes = false}).value_or("null");
}

std::string replaced(std::string_view text, std::size_t from, std::size_t to, std::string_view with)
{
    std::string result;
    result.reserve(text.size() - (to - from) + with.size());
    result.append(text.substr(0, from)).append(with).append(text.substr(to));
    return result;
}

} // namespace

std::string settingTopLevel(std::string_view key, const core::JSONValue& value, std::string_view text)
{
    const Scanner scan(text);
    const auto open = text.find('{');
    if (open == std::string_view::npos)
        return std::string(text);

    std::optional<std::size_t> afterID;
    std::size_t i = scan.skippingSpace(open + 1);
    while (!scan.atEnd(i) && scan.at(i) == '"') {
        const std::size_t nameEnd = scan.endOfString(i);
        // Raw, escapes undecoded: a name spelt with escapes is not the same name.
        const std::string_view name = text.substr(i + 1, nameEnd > i + 1 ? nameEnd - i - 2 : 0);
        i = scan.skippingSpace(nameEnd);
        if (scan.atEnd(i) || scan.at(i) != ':')
            break;
        i = scan.skippingSpace(i + 1);
        if (scan.atEnd(i))
            break;
        const std::size_t valueEnd = scan.endOfValue(i);
        if (name == key)
            return replaced(text, i, valueEnd, valueText(value));
        if (name == "id")
            afterID = valueEnd;
        i = scan.skippingSpace(valueEnd);
        if (scan.atEnd(i) || scan.at(i) != ',')
            break;
        i = scan.skippingSpace(i + 1);
    }

    if (!afterID)
        return std::string(text);
    std::string member = ", \"";
    member.append(key).append("\": ").append(valueText(value));
    return replaced(text, *afterID, *afterID, member);
}

} // namespace tessellon::spec
