// SPDX-License-Identifier: MIT
// What the island's search rows take from a widget's icon.
#include "PickerSetup.h"

#include "TessellonCore/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tessellon::app::testing {
namespace {

namespace fs = std::filesystem;

class IslandIconTest : public PickerSetup {};

TEST_F(IslandIconTest, SearchRowsShowOnlyFilesInTheWidgetsFolderOrSymbols)
{
    const tessellon::testing::TemporaryFolder outside;
    writeBytes(outside / "secret.png", "not for the island");
    struct Case {
        std::string icon;
        std::optional<std::string> image; // relative to the widget's folder
        std::optional<std::string> symbol;
    };
    const Case cases[] = {
        {"icon-amber-star.fill.png", "icon-amber-star.fill.png", std::nullopt},
        {"timer", std::nullopt, "timer"},
        {"missing.png", "missing.png", std::nullopt}, // a file of the folder that is not there (yet)
        {"https://example.org/pixel.png", std::nullopt, std::nullopt},
        {"http://example.org/pixel.png", std::nullopt, std::nullopt},
        {(outside / "secret.png").string(), std::nullopt, std::nullopt},
        {"../secret.png", std::nullopt, std::nullopt},
        {"file:secret.png", "file:secret.png", std::nullopt}, // a name like any other, in the folder
        {"~/secret.png", std::nullopt, std::nullopt},
    };
    std::map<std::string, fs::path> folders;
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "zebra" + std::to_string(n++);
        folders[id] = userWidget(id, R"({"id": ")" + id + R"(", "name": "Zebra )" + id + R"(", "icon": )"
                + *core::JSONValue(c.icon).write() + R"(, "initial": "main", "states": {"main": {"compact": {"leading": {"text": "z"}}}}})");
        writeBytes(folders[id] / "icon-amber-star.fill.png", "picture");
    }
    make();
    n = 0;
    for (const auto& c : cases) {
        const std::string id = "zebra" + std::to_string(n++);
        const auto matches = runtime().searchWidgets(id);
        const auto match = std::find_if(matches.begin(), matches.end(), [&](const auto& m) { return m.widget == id && !m.command; });
        ASSERT_NE(match, matches.end()) << c.icon;
        EXPECT_EQ(match->image, c.image ? std::optional<std::string>((folders[id] / *c.image).string()) : std::nullopt) << c.icon;
        if (c.symbol) {
            EXPECT_EQ(match->symbol, c.symbol) << c.icon;
        } else {
            EXPECT_NE(match->symbol, std::optional<std::string>(c.icon)) << c.icon;
        }
    }
}

} // namespace
} // namespace tessellon::app::testing
