// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/CodingPath.h"

#include <functional>

using namespace tessellon::spec;
using tessellon::testing::failureOf;
using tessellon::testing::json;

namespace {

struct PathCase {
    CodingPath path;
    const char* text;
};

class PathTable : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTable, WritesNamesWithDotsAndPositionsInBrackets)
{
    EXPECT_EQ(pathText(GetParam().path), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(CodingPath, PathTable,
    ::testing::Values(PathCase{{}, ""},
        PathCase{{Key{"id"}}, "id"},
        PathCase{{Key{"states"}, Key{"main"}, Key{"compact"}, Key{"leading"}, Index{1}},
            "states.main.compact.leading[1]"},
        PathCase{{Key{"triggers"}, Index{0}, Key{"open"}}, "triggers[0].open"},
        PathCase{{Index{2}, Key{"row"}, Index{0}}, "[2].row[0]"},
        PathCase{{Key{"a"}, Index{0}, Index{1}}, "a[0][1]"},
        // The rewrite of ".[" applies to the joined text, names included.
        PathCase{{Key{"states"}, Key{"x.[y"}}, "states.x[y"}));

TEST(SpecError, DescribesItselfAsPathAndMessage)
{
    EXPECT_STREQ(SpecError("", "not JSON").what(), "not JSON");
    EXPECT_EQ(SpecError("shortcut", "unknown key: hyper+k").description(), "shortcut: unknown key: hyper+k");
    EXPECT_EQ(SpecError("a", "b"), SpecError("a", "b"));
    EXPECT_FALSE(SpecError("a", "b") == SpecError("a", "c"));
}

TEST(SpecError, ReportsMissingKeyAtTheKeyItself)
{
    const SpecError error(ReadFailure::missing({Key{"triggers"}, Index{0}}, "open"));
    EXPECT_EQ(error.path(), "triggers[0].open");
    EXPECT_EQ(error.message(), "missing");
}

struct FailureCase {
    const char* name;
    const char* document;
    std::function<void(const Reader&)> read;
    std::optional<std::string> expected;
};

class ReaderFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReaderFailures, ReportsTheExactPathAndMessage)
{
    EXPECT_EQ(failureOf(GetParam().document, GetParam().read), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Reader, ReaderFailures,
    ::testing::Values(
        FailureCase{"WrongType", R"({"name": 3})", [](const Reader& r) { r.optionalString("name"); },
            "name: expected a string, found a number"},
        FailureCase{"NullForRequired", R"({"id": null})", [](const Reader& r) { r.requiredString("id"); },
            "id: expected a string, found null"},
        FailureCase{"NullForOptional", R"({"name": null})", [](const Reader& r) { r.optionalString("name"); },
            std::nullopt},
        FailureCase{"Missing", R"({"ID": "x"})", [](const Reader& r) { r.requiredString("id"); }, "id: missing"},
        FailureCase{"TopLevelNotObject", R"([1])", [](const Reader& r) { r.requiredString("id"); },
            "expected an object, found an array"},
        FailureCase{"Fraction", R"({"priority": 2.5})", [](const Reader& r) { r.optionalInteger("priority"); },
            "priority: expected an integer, found 2.5"},
        FailureCase{"BeyondInteger", R"({"priority": 1e19})", [](const Reader& r) { r.optionalInteger("priority"); },
            "priority: expected an integer, found 1e+19"},
        FailureCase{"Nested", R"({"a": {"b": [true, "x"]}})",
            [](const Reader& r) {
                const Reader a = r.required("a");
                a.required("b").list([](const Reader& e) { return e.boolean(); });
            },
            "a.b[1]: expected a boolean, found a string"},
        FailureCase{"Refusal", R"({"a": [{"size": "huge"}]})",
            [](const Reader& r) {
                const Reader a = r.required("a");
                const Reader first = a.element(0);
                first.required("size").refuse("unknown size: huge");
            },
            "a[0].size: unknown size: huge"}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(Reader, GivesTypedValuesAndTreatsNullAsAbsent)
{
    const auto document = json(R"({"n": -3, "flag": true, "skip": null, "x": 1.5})");
    const Reader reader(document);
    EXPECT_EQ(reader.optionalInteger("n"), -3);
    EXPECT_EQ(reader.optionalBool("flag"), true);
    EXPECT_EQ(reader.optionalNumber("x"), 1.5);
    EXPECT_FALSE(reader.member("skip"));
    EXPECT_TRUE(reader.has("skip"));
    EXPECT_FALSE(reader.has("other"));
}

} // namespace
