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
