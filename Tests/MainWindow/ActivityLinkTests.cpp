// SPDX-License-Identifier: MIT
#include "MainWindowSetup.h"

#include "Platform/Defaults.h"
#include "Tessellon/App/MainWindow/ActivityLink.h"
#include "Tessellon/Stats/DetailFrame.h"

#include <QAbstractButton>
#include <memory>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tessellon::app::testing {
namespace {

using GapKind = stats::PermissionGap::Kind;
using PermissionStatus = AppModel::AppPermission::Status;
using Target = stats::ActivityShell::Target;

class ActivityLinkTest : public MainWindowSetup {};

TEST_F(ActivityLinkTest, TheStateFollowsTheModel)
{
    ActivityLink link(model());
    QSignalSpy changed(&link, &stats::ActivityShell::changed);
    auto missing = permissions(true, false, true);
    missing.inputMonitoringHint = QStringLiteral("Log in to an X11 session.");
    model().setPermissions(missing);
    model().setAppPermissions({appRow("firefox-esr", "Firefox ESR", "Addresses", true, PermissionStatus::denied, "Turn on accessibility"),
        appRow("chromium", "Chromium", "Addresses", true, PermissionStatus::granted), appRow("org.gnome.Calendar", "Calendar", "Events", false, PermissionStatus::denied)});
    model().setOpenIdeas(2);
    EXPECT_GE(changed.count(), 3);

    const auto state = link.state();
    EXPECT_EQ(state.missingPermissions, 1);
    EXPECT_EQ(state.deniedBrowsers, 1u);
    EXPECT_EQ(state.openIdeas, 2);
    ASSERT_EQ(state.gaps.size(), 2u);
    EXPECT_EQ(state.gaps[0].kind, GapKind::inputMonitoring);
    EXPECT_EQ(state.gaps[0].hint, QStringLiteral("Log in to an X11 session."));
    EXPECT_EQ(state.gaps[1].kind, GapKind::browser);
    EXPECT_EQ(state.gaps[1].name, QStringLiteral("Automation for Firefox ESR"));
    EXPECT_EQ(state.gaps[1].hint, QStringLiteral("Turn on accessibility"));
    EXPECT_EQ(state.gaps[1].app, "firefox-esr");
}

TEST_F(ActivityLinkTest, TheLoginNoticeStaysDismissed)
{
    ActivityLink link(model());
    EXPECT_FALSE(link.state().loginNoticeDismissed);
    QSignalSpy changed(&link, &stats::ActivityShell::changed);
    link.dismissLoginNotice();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(ActivityLink(model()).state().loginNoticeDismissed);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("loginNoticeDismissed")), true);
}

TEST_F(ActivityLinkTest, ActionsReachTheModel)
{
    ActivityLink link(model());
    const std::pair<Target, AppModel::Page> pages[] = {
        {Target::trend, AppModel::Page::trend}, {Target::hours, AppModel::Page::hours}, {Target::apps, AppModel::Page::apps},
        {Target::sessions, AppModel::Page::sessions}, {Target::developer, AppModel::Page::developer},
        {Target::widgets, AppModel::Page::widgets},
    };
    for (const auto& [target, page] : pages) {
        link.open(target);
        EXPECT_EQ(model().page(), page);
    }
    model().setRecordsActivity(false);
    link.turnOnRecording();
    EXPECT_TRUE(model().recordsActivity());
    EXPECT_TRUE(recorder.on);
}

TEST_F(ActivityLinkTest, TheDetailPagesLeadBackToActivity)
{
    ActivityParts parts(model());
    using Page = AppModel::Page;
    for (const auto& [page, title] : {std::pair{Page::trend, "Daily"}, std::pair{Page::hours, "When you work"},
             std::pair{Page::apps, "Apps"}, std::pair{Page::sessions, "Sessions"}}) {
        model().setPage(page);
        std::unique_ptr<QWidget> made(parts.makeDetailPage(page, nullptr));
        auto* detail = qobject_cast<stats::DetailPage*>(made.get());
        ASSERT_TRUE(detail) << title;
        EXPECT_EQ(detail->accessibleName(), QString::fromLatin1(title));
        detail->backLink()->click();
        EXPECT_EQ(model().page(), Page::today) << title;
    }
    EXPECT_FALSE(parts.makeDetailPage(Page::general, nullptr));
}

} // namespace
} // namespace tessellon::app::testing
