// SPDX-License-Identifier: MIT
#include "TessellonMCP/WidgetCatalogue.h"

#include "Platform/Defaults.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using tessellon::core::JSONValue;
using tessellon::mcp::WidgetCatalogue;
using tessellon::platform::Defaults;
using tessellon::testing::TemporaryFolder;

namespace {

class WidgetCatalogueTest : public ::testing::Test {
protected:
    WidgetCatalogueTest()
        : m_defaults(QString::fromStdString((m_temp / "config" / "settings.json").string()))
    {
    }
    TemporaryFolder m_temp;
    Defaults m_defaults;
};

TEST_F(WidgetCatalogueTest, DeveloperFolderWinsWhenItExists)
{
    m_temp.write("dev/GUIDE.md", "# Guide\n");
    m_defaults.setString(QStringLiteral("devWidgetsPath"), QString::fromStdString((m_temp / "dev").string()));
    const WidgetCatalogue catalogue(&m_defaults);
    EXPECT_EQ(catalogue.shippedWidgets(), m_temp / "dev");
    EXPECT_EQ(catalogue.widgetGuide(), "# Guide\n");
}

TEST_F(WidgetCatalogueTest, ADeveloperFolderThatIsMissingIsIgnored)
{
    m_defaults.setString(QStringLiteral("devWidgetsPath"), QString::fromStdString((m_temp / "missing").string()));
    const WidgetCatalogue withMissing(&m_defaults);
    const WidgetCatalogue withoutSettings(nullptr);
    // A test program runs from the build folder, so the source tree's widgets stand in.
    EXPECT_EQ(withMissing.shippedWidgets(), withoutSettings.shippedWidgets());
    EXPECT_NE(withMissing.shippedWidgets(), m_temp / "missing");
}

TEST_F(WidgetCatalogueTest, AGuideThatIsNotUTF8IsNoGuide)
{
    m_temp.write("dev/GUIDE.md", "caf\xe9\n");
    m_defaults.setString(QStringLiteral("devWidgetsPath"), QString::fromStdString((m_temp / "dev").string()));
    EXPECT_FALSE(WidgetCatalogue(&m_defaults).widgetGuide());
    fs::remove(m_temp / "dev" / "GUIDE.md");
    EXPECT_FALSE(WidgetCatalogue(&m_defaults).widgetGuide());
}

TEST(WidgetFolder, TakesTheFolderArgumentRelativeToTheCurrentFolder)
{
    const fs::path current = fs::current_path();
    EXPECT_EQ(WidgetCatalogue::widgetFolder(JSONValue::object({})), current);
    EXPECT_EQ(WidgetCatalogue::widgetFolder(JSONValue::object({{"folder", 3}})), current);
    EXPECT_EQ(WidgetCatalogue::widgetFolder(JSONValue::object({{"folder", "w"}})), current / "w");
    EXPECT_EQ(WidgetCatalogue::widgetFolder(JSONValue::object({{"folder", "/abs/w"}})), fs::path("/abs/w"));
    EXPECT_EQ(WidgetCatalogue::widgetFolder(JSONValue::array({})), current);
}

} // namespace

namespace {

std::string widgetJSON(const std::string& id, const std::string& name = "")
{
    return R"({"id": ")" + id + R"(", )" + (name.empty() ? "" : R"("name": ")" + name + R"(", )")
        + R"("initial": "main", "states": {"main": {"compact": {"leading": {"symbol": "star"}}}}})";
}

// A shipped root under devWidgetsPath and a user folder, both in a temporary folder.
class InstalledWidgetsTest : public ::testing::Test {
protected:
    InstalledWidgetsTest()
        : m_defaults(QString::fromStdString((m_temp / "config" / "settings.json").string()))
        , m_catalogue(&m_defaults, m_temp / "user")
    {
        m_defaults.setString(QStringLiteral("devWidgetsPath"), QString::fromStdString((m_temp / "shipped").string()));
        m_temp.write("shipped/library.json", R"({"on": ["clock"]})");
        m_temp.write("shipped/library/clock/widget.json", widgetJSON("clock", "Shipped clock"));
        m_temp.write("shipped/library/timer/widget.json", widgetJSON("timer"));
        m_temp.write("shipped/system/launcher/widget.json", widgetJSON("launcher"));
    }

    std::vector<std::string> ids() const
    {
        std::vector<std::string> result;
        for (const auto& widget : m_catalogue.installedWidgets())
            result.push_back(widget.id + (widget.name ? "=" + *widget.name : ""));
        std::sort(result.begin(), result.end());
        return result;
    }

    TemporaryFolder m_temp;
    Defaults m_defaults;
    WidgetCatalogue m_catalogue;
};

TEST_F(InstalledWidgetsTest, ShippedWidgetsFollowTheManifestUntilSwitched)
{
    m_temp.write("user/mine/widget.json", widgetJSON("mine"));
    m_temp.write("user/broken/widget.json", R"({"id": "broken"})");
    m_temp.write("user/empty/notes.txt", "no widget here");
    m_temp.write("user/plain-file", "x");
    EXPECT_EQ(ids(), (std::vector<std::string>{"clock=Shipped clock", "mine"}));

    m_defaults.setBoolMap(QStringLiteral("widgetSwitches"), {{QStringLiteral("clock"), false}, {QStringLiteral("timer"), true}});
    EXPECT_EQ(ids(), (std::vector<std::string>{"mine", "timer"}));

    m_defaults.remove(QStringLiteral("widgetSwitches"));
    m_defaults.setStringList(QStringLiteral("disabledWidgets"), {QStringLiteral("mine")});
    EXPECT_EQ(ids(), (std::vector<std::string>{"clock=Shipped clock", "timer"})) << "the older list carries every shipped widget on";

    m_defaults.setJSON(QStringLiteral("widgetSwitches"), tessellon::core::JSONValue::object({{"clock", "off"}}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"clock=Shipped clock", "mine"})) << "a malformed table is no table";
}

TEST_F(InstalledWidgetsTest, AUserWidgetHidesAShippedOneWithItsId)
{
    m_temp.write("user/my-clock/widget.json", widgetJSON("clock", "My clock"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"clock=My clock"}));
}

TEST_F(InstalledWidgetsTest, OneWidgetPerId)
{
    m_temp.write("user/a/widget.json", widgetJSON("same", "A"));
    m_temp.write("user/b/widget.json", widgetJSON("same", "B"));
    const auto found = ids();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[1] == "same=A" || found[1] == "same=B");
}

} // namespace
