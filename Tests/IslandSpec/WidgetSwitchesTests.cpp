// SPDX-License-Identifier: MIT
#include "ReadSupport.h"

#include "IslandSpec/WidgetSwitches.h"
#include "Support/TemporaryFolder.h"

using namespace tessellon::spec;
using tessellon::testing::json;
using tessellon::testing::TemporaryFolder;

namespace {

using Table = std::map<std::string, bool, std::less<>>;
using Names = std::set<std::string, std::less<>>;

class WidgetSwitchesFolders : public ::testing::Test {
protected:
    // A shipped library folder with widgets a and .hidden, a folder b without widget.json and a
    // plain file; a second library that ships a again and c.
    void SetUp() override
    {
        m_folder.write("library/a/widget.json", "{}");
        m_folder.write("library/.hidden/widget.json", "{}");
        m_folder.write("library/b/run.sh", "");
        m_folder.write("library/notes.txt", "");
        m_folder.write("extra/a/widget.json", "{}");
        m_folder.write("extra/c/widget.json", "{}");
    }

    WidgetSwitches load(const std::string& manifest, Table switched = {})
    {
        const auto file = m_folder.write("library.json", manifest);
        return WidgetSwitches::load(std::move(switched), {m_folder / "library", m_folder / "extra", m_folder / "missing"}, file);
    }

    TemporaryFolder m_folder;
};

TEST_F(WidgetSwitchesFolders, ShipsEveryFolderWithAWidgetFileByFolderName)
{
    const auto switches = load(R"({"on": ["a"]})");
    EXPECT_EQ(switches.shipped, (Names{".hidden", "a", "c"}));
    EXPECT_EQ(switches.onByDefault, (Names{"a"}));
}

struct ManifestCase {
    const char* name;
    const char* manifest;
    Names onByDefault;
};

class WidgetSwitchesManifest : public WidgetSwitchesFolders, public ::testing::WithParamInterface<ManifestCase> {};

TEST_P(WidgetSwitchesManifest, ReadsOnlyAnArrayOfStringsUnderOn)
{
    EXPECT_EQ(load(GetParam().manifest).onByDefault, GetParam().onByDefault);
}

INSTANTIATE_TEST_SUITE_P(WidgetSwitches, WidgetSwitchesManifest,
    ::testing::Values(ManifestCase{"Strings", R"({"on": ["a", "b"], "other": 1})", {"a", "b"}},
        ManifestCase{"NumberAmongStrings", R"({"on": ["a", 1]})", {}},
        ManifestCase{"TopLevelArray", R"(["a"])", {}},
        ManifestCase{"EmptyFile", "", {}},
        ManifestCase{"NoOn", R"({"off": ["a"]})", {}},
        ManifestCase{"NotJSON", R"({"on": ["a")", {}}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(WidgetSwitchesFolders, MissingOrSpecialManifestSwitchesShippedWidgetsOff)
{
    EXPECT_TRUE(WidgetSwitches::load({}, {m_folder / "library"}, m_folder / "none.json").onByDefault.empty());
    const auto fromDevNull = WidgetSwitches::load({}, {m_folder / "library"}, "/dev/null");
    EXPECT_TRUE(fromDevNull.onByDefault.empty());
    EXPECT_FALSE(fromDevNull.isOn("a"));
}

struct IsOnCase {
    const char* id;
    Table switched;
    bool on;
};

class WidgetSwitchesIsOn : public ::testing::TestWithParam<IsOnCase> {};

TEST_P(WidgetSwitchesIsOn, UserSwitchThenManifestThenOn)
{
    const WidgetSwitches switches{GetParam().switched, {"a", "b"}, {"a"}};
    EXPECT_EQ(switches.isOn(GetParam().id), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(WidgetSwitches, WidgetSwitchesIsOn,
    ::testing::Values(IsOnCase{"a", {}, true}, IsOnCase{"b", {}, false}, IsOnCase{"mine", {}, true},
        IsOnCase{"b", {{"b", true}}, true}, IsOnCase{"a", {{"a", false}}, false}, IsOnCase{"mine", {{"mine", false}}, false}));

TEST(WidgetSwitches, CarriesOverSwitchedOffList)
{
    EXPECT_EQ(WidgetSwitches::carriedOver({"x", "a"}, {"a", "b"}), (Table{{"a", false}, {"b", true}, {"x", false}}));
    EXPECT_EQ(WidgetSwitches::carriedOver({"x"}, {"a", "b"}), (Table{{"a", true}, {"b", true}, {"x", false}}));
}

struct StoredCase {
    const char* name;
    const char* widgetSwitches;  // JSON, or nullptr when not stored
    const char* disabledWidgets; // JSON, or nullptr when not stored
    Table table;
};

class WidgetSwitchesStored : public ::testing::TestWithParam<StoredCase> {};

TEST_P(WidgetSwitchesStored, GivesOneTableForAppAndToolServer)
{
    const auto& c = GetParam();
    const auto switches = c.widgetSwitches ? std::optional(json(c.widgetSwitches)) : std::nullopt;
    const auto disabled = c.disabledWidgets ? std::optional(json(c.disabledWidgets)) : std::nullopt;
    EXPECT_EQ(WidgetSwitches::stored(switches ? &*switches : nullptr, disabled ? &*disabled : nullptr, {"a", "b"}), c.table);
}

INSTANTIATE_TEST_SUITE_P(WidgetSwitches, WidgetSwitchesStored,
    ::testing::Values(StoredCase{"NeitherStored", nullptr, nullptr, {}},
        StoredCase{"Switches", R"({"a": false, "z": true})", R"(["b"])", {{"a", false}, {"z", true}}},
        StoredCase{"EmptySwitchesWin", R"({})", R"(["b"])", {}},
        StoredCase{"MalformedSwitches", R"({"a": "off"})", R"(["b"])", {}},
        StoredCase{"OnlyOldList", nullptr, R"(["b"])", {{"a", true}, {"b", false}}},
        StoredCase{"MalformedOldList", nullptr, R"(["b", 1])", {}}),
    [](const auto& testCase) { return testCase.param.name; });

} // namespace
