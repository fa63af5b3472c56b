// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/CommandSpec.h"
#include "IslandSpec/Lookup.h"
#include "IslandSpec/Templates.h"

using namespace tessellon::spec;
using tessellon::core::JSONValue;
using tessellon::testing::json;

namespace {

struct FillCase {
    const char* text;
    const char* data;
    const char* filled;
};

class Fill : public ::testing::TestWithParam<FillCase> {};

TEST_P(Fill, ReplacesTemplatesFromData)
{
    EXPECT_EQ(fill(GetParam().text, json(GetParam().data)), GetParam().filled) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Templates, Fill,
    ::testing::Values(FillCase{"{{ count }} left", R"({"count": 3})", "3 left"},
        FillCase{"{{ count }} left", R"({"count": 3.0})", "3 left"},
        FillCase{"{{ count }} left", R"({"count": 2.5})", "2.5 left"},
        FillCase{"{{ count }} left", R"({"count": -0.0})", "0 left"},
        FillCase{"{{ count }} left", R"({"count": true})", "true left"},
        FillCase{"{{ n }}", R"({"n": 0.1})", "0.1"},
        FillCase{"{{ n }}", R"({"n": -42})", "-42"},
        FillCase{"{{ n }}", R"({"n": 999999999999999})", "999999999999999"},
        FillCase{"{{ n }}", R"({"n": 1e15})", "1000000000000000"},
        FillCase{"{{ n }}", R"({"n": 9007199254740994})", "9007199254740994"},
        FillCase{"{{count}}|{{   count   }}", R"({"count": 7})", "7|7"},
        FillCase{"{{ first name }}", R"({"first name": "Ada"})", "Ada"},
        FillCase{"{{ missing | none yet }}", R"({})", "none yet"},
        FillCase{"[{{ missing }}]", R"({})", "[]"},
        FillCase{"[{{ missing | }}]", R"({})", "[]"},
        FillCase{"{{ a | fallback }}", R"({"a": [1]})", "fallback"},
        FillCase{"{{ a | fallback }}", R"({"a": {"x": 1}})", "fallback"},
        FillCase{"{{ a | fallback }}", R"({"a": null})", "fallback"},
        FillCase{"{{ a | fallback }}", R"({"a": ""})", "fallback"},
        FillCase{"{{ a | b | c }}", R"({})", "b | c"},
        FillCase{"{{ a | x}y }}", R"({"a": "A"})", "{{ a | x}y }}"},
        FillCase{"{{ items.0.title }}", R"({"items": [{"title": "one"}]})", "one"},
        FillCase{"plain text", R"({})", "plain text"},
        FillCase{"lone {{ brace", R"({})", "lone {{ brace"},
        FillCase{"{{a}}{{b}}", R"({"a": "{{b}}", "b": "B"})", "{{b}}B"},
        FillCase{"é{{\u00A0a\u2003}}ü", R"({"a": "ß"})", "éßü"}));

// A number reads the same wherever a widget shows it: in a template, as a text input of a
// command, and in JSON handed on.
TEST(Fill, NumbersReadAsEverywhereElse)
{
    const CommandSpec command = CommandSpec::read(Reader(json(R"({"inputs": {"v": {"type": "string"}}, "do": []})")));
    for (const double value : {3.0, -0.0, 2.5, 1e15, 9007199254740994.0, 1e17, -9223372036854775808.0, 1e300}) {
        const JSONValue data = JSONValue::object({{"v", value}});
        const auto converted = command.convert("c", data);
        ASSERT_TRUE(std::holds_alternative<CommandSpec::Values>(converted));
        const std::string filled = fill("{{ v }}", data);
        EXPECT_EQ(*std::get<CommandSpec::Values>(converted).at("v").string(), filled) << value;
        EXPECT_EQ(JSONValue(value).write(), filled) << value;
    }
}

struct LookupCase {
    const char* path;
    std::optional<JSONValue> found;
};

class Lookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, FollowsMembersAndPositions)
{
    const auto data = json(R"({"items": ["first", "second"], "0": "zero", "name": "Ada", "a": {"b": 1}})");
    const JSONValue* found = lookup(GetParam().path, data);
    ASSERT_EQ(found != nullptr, GetParam().found.has_value()) << GetParam().path;
    if (found) {
        EXPECT_EQ(*found, *GetParam().found) << GetParam().path;
    }
}

INSTANTIATE_TEST_SUITE_P(Lookup, Lookup,
    ::testing::Values(LookupCase{"items.1", JSONValue("second")},
        LookupCase{"items.2", JSONValue()},
        LookupCase{"items.-1", JSONValue()},
        LookupCase{"items.+1", JSONValue("second")},
        LookupCase{"items.2.title", std::nullopt},
        LookupCase{"items.x", std::nullopt},
        LookupCase{"items.1.5", std::nullopt},
        LookupCase{"items.+-1", std::nullopt},
        LookupCase{"items.99999999999999999999", std::nullopt},
        LookupCase{"0", JSONValue("zero")},
        LookupCase{"name.first", std::nullopt},
        LookupCase{"a..b", JSONValue(1)},
        LookupCase{".a.b.", JSONValue(1)},
        LookupCase{"missing", std::nullopt}));

TEST(Lookup, EmptyPathGivesTheDataItself)
{
    const auto data = json(R"([1, 2])");
    EXPECT_EQ(lookup("", data), &data);
    EXPECT_EQ(lookup("...", data), &data);
}

} // namespace
