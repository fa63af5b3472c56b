// SPDX-License-Identifier: MIT
#include "Tessellon/App/LaunchOptions.h"
#include "Tessellon/App/UrlScheme.h"

#include <gtest/gtest.h>

namespace tessellon::app {
namespace {

using Show = LaunchOptions::ShowRequest;

struct ShowCase {
    const char* name;
    QStringList arguments;
    std::optional<Show> expected;
};

class ShowRequestTest : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ShowRequestTest, ReadsTheFirstShowOption)
{
    EXPECT_EQ(LaunchOptions::showRequest(GetParam().arguments), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowRequestTest,
    ::testing::Values(
        ShowCase{"None", {QStringLiteral("--background")}, std::nullopt},
        ShowCase{"PageAndWidget", {QStringLiteral("--show"), QStringLiteral("widget"), QStringLiteral("timer")},
            Show{QStringLiteral("widget"), QStringLiteral("timer")}},
        ShowCase{"WidgetPageAlone", {QStringLiteral("--show"), QStringLiteral("widget")}, Show{QStringLiteral("widget"), std::nullopt}},
        ShowCase{"StatsAlias", {QStringLiteral("--show-stats"), QStringLiteral("trend")}, Show{QStringLiteral("trend"), std::nullopt}},
        ShowCase{"NoPage", {QStringLiteral("--show"), QStringLiteral("nowhere")}, Show{std::nullopt, std::nullopt}},
        ShowCase{"CaseMatters", {QStringLiteral("--show"), QStringLiteral("Privacy")}, Show{std::nullopt, std::nullopt}},
        ShowCase{"LastArgument", {QStringLiteral("--feedback"), QStringLiteral("--show")}, Show{std::nullopt, std::nullopt}},
        ShowCase{"OnlyTheFirstCounts",
            {QStringLiteral("--show"), QStringLiteral("apps"), QStringLiteral("--show"), QStringLiteral("hours")},
            Show{QStringLiteral("apps"), std::nullopt}},
        ShowCase{"AnOptionIsNoWidget", {QStringLiteral("--show"), QStringLiteral("widget"), QStringLiteral("--show")},
            Show{QStringLiteral("widget"), std::nullopt}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LaunchOptions, QuietOnlyAfterAnUpdateOrWithBackground)
{
    EXPECT_TRUE(LaunchOptions::isQuiet(true, {}));
    EXPECT_TRUE(LaunchOptions::isQuiet(false, {QStringLiteral("--background")}));
    EXPECT_FALSE(LaunchOptions::isQuiet(false, {QStringLiteral("--backgrounds"), QStringLiteral("background")}));
}

TEST(LaunchOptions, AnyDoubleDashArgumentIsAnOption)
{
    EXPECT_TRUE(LaunchOptions::hasOption({QStringLiteral("--explore"), QStringLiteral("mcp")}));
    EXPECT_FALSE(LaunchOptions::hasOption({QStringLiteral("tessellon://privacy"), QStringLiteral("-x")}));
    EXPECT_EQ(LaunchOptions::addresses({QStringLiteral("--show"), QStringLiteral("tessellon://a"), QStringLiteral("https://b")}),
        QStringList{QStringLiteral("tessellon://a")});
}

struct ProblemCase {
    const char* name;
    QStringList arguments;
    std::optional<QString> expected;
};

class CommandLineProblemTest : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(CommandLineProblemTest, SaysWhatIsWrongAndNothingElse)
{
    EXPECT_EQ(LaunchOptions::problem(GetParam().arguments), GetParam().expected);
}

const QString pages = QStringLiteral("; the pages are today, widgets, developer, general, island, agent, privacy, trend, hours, "
                                     "apps, sessions, widget, importReview, draft.");

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineProblemTest,
    ::testing::Values(
        ProblemCase{"Nothing", {}, std::nullopt},
        ProblemCase{"EveryKnownForm",
            {QStringLiteral("--background"), QStringLiteral("--feedback"), QStringLiteral("--celebrate"),
                QStringLiteral("--states"), QStringLiteral("--show"), QStringLiteral("widget"), QStringLiteral("timer"),
                QStringLiteral("--preview"), QStringLiteral("weather"), QStringLiteral("rain"),
                QStringLiteral("tessellon://privacy")},
            std::nullopt},
        ProblemCase{"StatsAliasAndShowAlone", {QStringLiteral("--show-stats"), QStringLiteral("trend"), QStringLiteral("--show")}, std::nullopt},
        ProblemCase{"ToolkitOptions",
            {QStringLiteral("-session"), QStringLiteral("10abc"), QStringLiteral("--platform"), QStringLiteral("xcb"),
                QStringLiteral("-style=Fusion"), QStringLiteral("-reverse")},
            std::nullopt},
        ProblemCase{"UnknownOption", {QStringLiteral("--bogus")}, QStringLiteral("unknown option --bogus.")},
        ProblemCase{"MistypedPage", {QStringLiteral("--show"), QStringLiteral("privcy")}, QStringLiteral("'privcy' is not a page") + pages},
        ProblemCase{"PageCaseMatters", {QStringLiteral("--show"), QStringLiteral("Privacy")}, QStringLiteral("'Privacy' is not a page") + pages},
        ProblemCase{"TheEditorWithoutAWidget", {QStringLiteral("--show"), QStringLiteral("widget")},
            QStringLiteral("--show widget needs the widget to edit.")},
        ProblemCase{"TheEditorWithAnOptionForItsWidget",
            {QStringLiteral("--show-stats"), QStringLiteral("widget"), QStringLiteral("--background")},
            QStringLiteral("--show-stats widget needs the widget to edit.")},
        ProblemCase{"AWidgetOnlyForTheWidgetPage", {QStringLiteral("--show"), QStringLiteral("apps"), QStringLiteral("timer")},
            QStringLiteral("unexpected argument 'timer'.")},
        ProblemCase{"AStrayWord", {QStringLiteral("--background"), QStringLiteral("privacy")}, QStringLiteral("unexpected argument 'privacy'.")},
        ProblemCase{"AToolkitOptionWithoutItsValue", {QStringLiteral("-session")}, QStringLiteral("the option -session needs a value.")},
        ProblemCase{"SingleDashUnknown", {QStringLiteral("-x")}, QStringLiteral("unknown option -x.")}),
    [](const auto& test) { return std::string(test.param.name); });

// Whether the widget to edit is there is asked only of "--show widget ID"; without an answer to
// ask, any id goes.
TEST(LaunchOptions, AWidgetToEditThatIsNotInstalledIsSaid)
{
    const auto installed = [](const QString& id) { return id == u"timer"; };
    struct Case {
        const char* name;
        QStringList arguments;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {"installed", {QStringLiteral("--show"), QStringLiteral("widget"), QStringLiteral("timer")}, std::nullopt},
        {"not installed", {QStringLiteral("--show"), QStringLiteral("widget"), QStringLiteral("no-such-widget")},
            QStringLiteral("there is no widget 'no-such-widget'.")},
        {"the alias too", {QStringLiteral("--show-stats"), QStringLiteral("widget"), QStringLiteral("gone")},
            QStringLiteral("there is no widget 'gone'.")},
        {"show alone", {QStringLiteral("--show")}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LaunchOptions::problem(c.arguments, installed), c.expected) << c.name;
        EXPECT_EQ(LaunchOptions::problem(c.arguments), std::nullopt) << c.name;
    }
    // The editor without a widget is said whether or not there is anyone to ask.
    const QStringList alone{QStringLiteral("--show"), QStringLiteral("widget")};
    EXPECT_EQ(LaunchOptions::problem(alone, installed), QStringLiteral("--show widget needs the widget to edit."));
}

struct UrlCase {
    const char* name;
    QStringList addresses;
    UrlAction expected;
};

class UrlRouteTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlRouteTest, Routes)
{
    EXPECT_EQ(UrlScheme::route(GetParam().addresses), GetParam().expected);
}

const auto show = [](std::optional<QString> page) { return UrlAction{UrlAction::Kind::showWindow, {}, std::move(page), false}; };
const UrlAction updatesSection{UrlAction::Kind::showWindow, {}, QStringLiteral("general"), true};

INSTANTIATE_TEST_SUITE_P(Cases, UrlRouteTest,
    ::testing::Values(
        UrlCase{"Page", {QStringLiteral("tessellon://privacy")}, show(QStringLiteral("privacy"))},
        UrlCase{"PageWithPath", {QStringLiteral("tessellon://widget/some/thing")}, show(QStringLiteral("widget"))},
        UrlCase{"CapitalHostNamesNoPage", {QStringLiteral("tessellon://Privacy")}, show(std::nullopt)},
        UrlCase{"UnknownHost", {QStringLiteral("tessellon://nowhere")}, show(std::nullopt)},
        UrlCase{"NoHost", {QStringLiteral("tessellon:privacy")}, show(std::nullopt)},
        UrlCase{"EscapesAreKept", {QStringLiteral("tessellon://priv%61cy")}, show(std::nullopt)},
        UrlCase{"Updates", {QStringLiteral("tessellon://updates")}, updatesSection},
        UrlCase{"GeneralIsNotTheUpdates", {QStringLiteral("tessellon://general")}, show(QStringLiteral("general"))},
        UrlCase{"InstallOnlyShowsTheUpdates", {QStringLiteral("tessellon://update/install")}, updatesSection},
        UrlCase{"OtherUpdateDismisses", {QStringLiteral("tessellon://update/later")},
            UrlAction{UrlAction::Kind::updateDismiss, {}, std::nullopt}},
        UrlCase{"Feedback", {QStringLiteral("tessellon://feedback")}, UrlAction{UrlAction::Kind::feedback, {}, std::nullopt}},
        UrlCase{"NotForMe", {QStringLiteral("tessellon://feedback/not-for-me")},
            UrlAction{UrlAction::Kind::feedback, QStringLiteral("Why Tessellon isn't for me: "), std::nullopt}},
        UrlCase{"NotForMeWithQuery", {QStringLiteral("tessellon://feedback/not-for-me/?from=site#top")},
            UrlAction{UrlAction::Kind::feedback, QStringLiteral("Why Tessellon isn't for me: "), std::nullopt}},
        UrlCase{"FirstOfTheSchemeDecides",
            {QStringLiteral("https://feedback/x"), QStringLiteral("tessellon://feedback"), QStringLiteral("tessellon://privacy")},
            UrlAction{UrlAction::Kind::feedback, {}, std::nullopt}},
        UrlCase{"SchemeIsExact", {QStringLiteral("Tessellon://privacy")}, UrlAction{}},
        UrlCase{"NothingOfTheScheme", {QStringLiteral("mailto:x@y.z")}, UrlAction{}}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace tessellon::app
