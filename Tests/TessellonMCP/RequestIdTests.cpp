// SPDX-License-Identifier: MIT
#include "TessellonCore/JSONValue.h"
#include "TessellonMCP/RequestId.h"
#include "Support/TestSeed.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

using tessellon::core::JSONValue;
using tessellon::mcp::isCutJSONObject;
using tessellon::mcp::isJSONByGrammar;
using tessellon::mcp::RequestIdReader;

namespace {

// Random JSON text built to trip a reader that scans without parsing: strings that hold brackets,
// quotes, commas and keys, ids deep inside other members, white space between every token.
class Texts {
public:
    explicit Texts(unsigned seed) : m_random(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    std::string space()
    {
        static const char* const spaces[] = {"", "", "", " ", "\t", "\r\n ", "  "};
        return spaces[below(7)];
    }

    std::string string()
    {
        static const char* const pieces[] = {"a", "}", "]", "{", "[", ",", ":", "\\\"", "\\\\", "\\n", "\\u0069",
            "\\u00E9", "é", "日本", "id", "\\\"id\\\":", " "};
        std::string text = "\"";
        for (int n = below(5); n > 0; --n)
            text += pieces[below(17)];
        return text + "\"";
    }

    std::string number()
    {
        static const char* const numbers[] = {"0", "-1", "7", "1.50", "-0", "9007199254740993", "123456789012345678901234567890",
            "1e400", "2E-3"};
        return numbers[below(9)];
    }

    std::string value(int depth)
    {
        switch (depth > 4 ? below(4) : below(6)) {
        case 0:
            return string();
        case 1:
            return number();
        case 2: {
            static const char* const words[] = {"true", "false", "null"};
            return words[below(3)];
        }
        case 3:
            return string();
        case 4: {
            std::string text = "[" + space();
            for (int n = below(4); n > 0; --n)
                text += value(depth + 1) + space() + (n > 1 ? "," + space() : "");
            return text + "]";
        }
        default: {
            std::string text = "{" + space();
            for (int n = below(4); n > 0; --n)
                text += key() + space() + ":" + space() + value(depth + 1) + space() + (n > 1 ? "," + space() : "");
            return text + "}";
        }
        }
    }

    std::string key()
    {
        static const char* const keys[] = {"\"id\"", "\"\\u0069d\"", "\"i\\u0064\"", "\"method\"", "\"params\"", "\"idx\"",
            "\"ID\"", "\"\\\"id\"", "\"i\"", "\"\""};
        return keys[below(10)];
    }

    bool spellsId(const std::string& key) { return key == "\"id\"" || key == "\"\\u0069d\"" || key == "\"i\\u0064\""; }

    std::string id()
    {
        switch (below(4)) {
        case 0:
            return number();
        case 1:
            return string();
        case 2:
            return "null";
        default:
            return value(0);
        }
    }

    // Pieces of the text in random sizes, empty ones included.
    std::vector<std::string_view> pieces(std::string_view text)
    {
        std::vector<std::string_view> out;
        while (!text.empty()) {
            const auto size = std::min<std::size_t>(text.size(), static_cast<std::size_t>(below(9)));
            out.push_back(text.substr(0, size));
            text.remove_prefix(size);
        }
        return out;
    }

private:
    std::mt19937 m_random;
};

// A request object with members in random order, some of them ids spelled in any way; the parser
// keeps the last id, and so must the reader, fed in pieces of any size.
TEST(RequestId, ReadsTheIdTheParserKeeps)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    Texts texts(seed);
    for (int round = 0; round < 3000; ++round) {
        std::string line = texts.space() + "{" + texts.space();
        std::vector<tessellon::mcp::RawId> ids;
        for (int n = texts.below(6); n > 0; --n) {
            const std::string key = texts.below(2) ? "\"id\"" : texts.key();
            line += key + texts.space() + ":" + texts.space();
            const std::string value = texts.spellsId(key) ? texts.id() : texts.value(0);
            if (texts.spellsId(key))
                ids.push_back({value, line.size()});
            line += value + texts.space() + (n > 1 ? "," + texts.space() : "");
        }
        line += "}" + texts.space();
        SCOPED_TRACE(line);
        RequestIdReader reader;
        for (const auto piece : texts.pieces(line))
            reader.feed(piece);
        ASSERT_EQ(reader.id().has_value(), !ids.empty());
        if (ids.empty())
            continue;
        EXPECT_EQ(reader.id()->text, ids.back().text);
        EXPECT_EQ(reader.id()->at, ids.back().at);
        // Where the parser can hold the line, it agrees on the id's value.
        const auto message = JSONValue::parse(line);
        const auto value = JSONValue::parse(ids.back().text);
        if (message && message->isObject() && value) {
            EXPECT_EQ(*(*message)["id"], *value);
        }
        // Cut short, the line gives the last id begun before the cut, and only once its value has ended.
        const std::size_t cut = static_cast<std::size_t>(texts.below(static_cast<int>(line.size()) + 1));
        RequestIdReader start;
        start.feed(std::string_view(line).substr(0, cut));
        const auto begun = std::find_if(ids.rbegin(), ids.rend(), [&](const auto& id) { return id.at < cut; });
        if (begun == ids.rend()) {
            EXPECT_FALSE(start.id()) << "cut at " << cut;
        } else if (start.id()) {
            EXPECT_EQ(start.id()->text, begun->text) << "cut at " << cut;
            EXPECT_EQ(start.id()->at, begun->at) << "cut at " << cut;
            EXPECT_LE(begun->at + begun->text.size(), cut);
        } else {
            EXPECT_GE(begun->at + begun->text.size(), cut) << "cut at " << cut;
        }
    }
}

TEST(RequestId, KeepsNoIdLongerThanItsLimit)
{
    RequestIdReader reader(8);
    reader.feed(R"({"id":"12345678","method":"x"})");
    EXPECT_FALSE(reader.id());
    reader.reset();
    reader.feed(R"({"id":"123456","method":"x"})");
    ASSERT_TRUE(reader.id());
    EXPECT_EQ(reader.id()->text, R"("123456")");
    // A later id that cannot be read takes the place of an earlier one.
    reader.reset();
    reader.feed(R"({"id":1,"id":"123456789"})");
    EXPECT_FALSE(reader.id());
}

// The grammar alone against a parser without a depth limit, on random JSON and on it broken at
// random: they agree, but for the bytes inside strings that the parser checks and the grammar does not.
TEST(RequestId, GrammarAgreesWithAParserWithoutLimits)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    Texts texts(seed);
    static const std::string alphabet = "{}[]\",:\\ 0123456789.eE+-tuflnrsa\t";
    for (int round = 0; round < 5000; ++round) {
        std::string text = texts.space() + texts.value(0) + texts.space();
        if (round % 10 == 0)
            text = std::string(300, '[') + text + std::string(300, ']');
        for (int n = texts.below(3); n > 0; --n) {
            const auto at = static_cast<std::size_t>(texts.below(static_cast<int>(text.size()) + 1));
            const char c = alphabet[static_cast<std::size_t>(texts.below(static_cast<int>(alphabet.size())))];
            switch (texts.below(3)) {
            case 0:
                text.insert(at, 1, c);
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1);
                break;
            default:
                if (at < text.size())
                    text[at] = c;
                break;
            }
        }
        // Any byte past ASCII is taken in a string and nowhere else, as a letter that is no digit is;
        // a number past a double's range is the parser's limit: runs of digits outside strings are
        // cut to two, which keeps every number as valid as it was.
        std::string plain;
        std::size_t digits = 0;
        bool inString = false, escaped = false;
        for (const char c : text) {
            digits = !inString && c >= '0' && c <= '9' ? digits + 1 : 0;
            if (digits <= 2)
                plain += static_cast<unsigned char>(c) >= 0x80 ? 'g' : c;
            if (escaped)
                escaped = false;
            else if (inString && c == '\\')
                escaped = true;
            else if (c == '"')
                inString = !inString;
        }
        EXPECT_EQ(isJSONByGrammar(text), nlohmann::json::accept(plain)) << text;
    }
}

// What the parser refuses by its limits only, the grammar takes.
TEST(RequestId, GrammarTakesWhatOnlyTheParsersLimitsRefuse)
{
    for (const std::string& text : {std::string(129, '[') + std::string(129, ']'), std::string("[\"\xff\"]"),
             std::string("\"\xed\xa0\x80\""), std::string(R"(["\udc00"])"), std::string("{\"caf\xe9\":1}")}) {
        EXPECT_FALSE(JSONValue::parse(text)) << text;
        EXPECT_TRUE(isJSONByGrammar(text)) << text;
    }
    for (const char* text : {"", " ", "[1,]", "{\"a\":1,}", "01", "\"a\nb\"", "\xff", "[1] [2]", "{\"a\" 1}", "\"\\x\""})
        EXPECT_FALSE(isJSONByGrammar(text)) << text;
}

// A request cut short is told from text that no more bytes could make JSON: every start of an
// object, whatever it holds, is a cut, and the whole object is none.
TEST(RequestId, EveryStartOfAnObjectIsACut)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    Texts texts(seed);
    for (int round = 0; round < 500; ++round) {
        const std::string text = texts.space() + "{" + texts.space() + texts.key() + ":" + texts.value(0) + texts.space() + "}";
        const auto open = text.find('{');
        for (std::size_t size = open + 1; size < text.size(); ++size)
            ASSERT_TRUE(isCutJSONObject(text.substr(0, size))) << text.substr(0, size);
        EXPECT_FALSE(isCutJSONObject(text)) << text;
    }
}

TEST(RequestId, TextNoMoreBytesCouldMendIsNoCut)
{
    for (const char* text : {"", "  ", "[1,", "\"{\"id\":7", "7", "tru", "not json", "{\"id\":7,}", "{\"id\" 7",
             "{\"id\":01", "{\"id\":tx", "{\"id\":1e+-", "{\"id\":1}}", "{\"id\":1} {", "{\"a\":\"\\x", "{\"a\":\"\\u12G",
             "{\"a\":\"b\nc", "{id:1", "{\"a\":[1 2", "{\"a\":{\"b\"]", "\xff{"})
        EXPECT_FALSE(isCutJSONObject(text)) << text;
    for (const char* text : {"{", " {\"", "{\"id\":7", "{\"id\":-", "{\"id\":1.", "{\"id\":2e", "{\"a\":nul", "{\"a\":\"\\u00",
             "{\"a\":\"\\", "{\"a\":[[", "{\"a\":{\"b\":\"\xe6\x97"})
        EXPECT_TRUE(isCutJSONObject(text)) << text;
}

} // namespace
