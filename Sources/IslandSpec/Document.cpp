// SPDX-License-Identifier: MIT
#include "IslandSpec/Document.h"

#include "IslandSpec/ReadFailure.h"

#include <nlohmann/json.hpp>
#include <unicode/unistr.h>

#include <cstdint>

#include <optional>
#include <string>
#include <vector>

namespace tessellon::spec {

using core::JSONValue;

namespace {

// Runs the parser over bytes that JSONValue refused, keeping nothing but the place it stops,
// to say why.
class Diagnosis {
public:
    using json = nlohmann::json;

    bool null() { return placed(); }
    bool boolean(bool) { return placed(); }
    bool number_integer(json::number_integer_t) { return placed(); }
    bool number_unsigned(json::number_unsigned_t) { return placed(); }
    bool number_float(json::number_float_t, const json::string_t&) { return placed(); }
    bool string(json::string_t&) { return placed(); }
    bool binary(json::binary_t&) { return placed(); }
    bool start_object(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(true); }
    bool end_array() { return close(); }
    bool key(json::string_t& name)
    {
        m_frames.back().key = name;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        // The library prefixes its messages with an identifier that says nothing to users.
        std::string text = error.what();
        if (const auto end = text.find("] "); !text.empty() && text.front() == '[' && end != std::string::npos)
            text.erase(0, end + 2);
        // The message quotes the last bytes read, which may end inside a character or not be
        // UTF-8 at all; such bytes become U+FFFD so the text can be shown and sent as JSON.
        std::string valid;
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
            .toUTF8String(valid);
        text = std::move(valid);
        m_failure.emplace(ReadFailure::Kind::notAcceptable, CodingPath(), std::move(text));
        return false;
    }

    std::optional<ReadFailure> failure() const { return m_failure; }

private:
    struct Frame {
        bool array = false;
        std::size_t next = 0;
        std::string key;
    };

    // The path of the value that comes next.
    CodingPath here() const
    {
        CodingPath path;
        for (const Frame& frame : m_frames) {
            if (frame.array)
                path.push_back(Index{frame.next});
            else
                path.push_back(Key{frame.key});
        }
        return path;
    }
    bool placed()
    {
        if (!m_frames.empty() && m_frames.back().array)
            ++m_frames.back().next;
        return true;
    }
    bool open(bool array)
    {
        if (m_frames.size() >= static_cast<std::size_t>(JSONValue::maxDepth)) {
            m_failure.emplace(ReadFailure::Kind::notAcceptable, here(),
                "nested deeper than " + std::to_string(JSONValue::maxDepth) + " levels");
            return false;
        }
        m_frames.push_back({array, 0, {}});
        return true;
    }
    bool close()
    {
        m_frames.pop_back();
        return placed();
    }

    std::vector<Frame> m_frames;
    std::optional<ReadFailure> m_failure;
};

} // namespace

JSONValue parseDocument(std::string_view bytes)
{
    if (auto value = JSONValue::parse(bytes))
        return std::move(*value);
    Diagnosis diagnosis;
    try {
        nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &diagnosis);
    } catch (const std::exception&) {
    }
    if (auto failure = diagnosis.failure())
        throw *failure;
    throw ReadFailure(ReadFailure::Kind::notAcceptable, CodingPath(), "the data is not JSON");
}

} // namespace tessellon::spec
