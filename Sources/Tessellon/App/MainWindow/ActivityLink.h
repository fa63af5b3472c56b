// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/Stats/ActivityPage.h"
#include "Tessellon/Stats/AppIcons.h"
#include "Tessellon/Stats/OverviewModel.h"
#include "Tessellon/Stats/StatsModel.h"

#include <QPointer>

class QWidget;

namespace tessellon::app {

// The Activity page's view of the main window's model: the recording switch, permissions, login
// item, widget ideas and errors, and the pages its cards open. Main thread only.
class ActivityLink : public stats::ActivityShell {
    Q_OBJECT

public:
    explicit ActivityLink(AppModel& app, QObject* parent = nullptr);

    State state() const override;
    void turnOnRecording() override;
    void turnOnLoginItem() override;
    void dismissLoginNotice() override;
    void open(Target target) override;
    void explain(const stats::PermissionGap& gap) override;

    // The stored "loginNoticeDismissed".
    static constexpr const char* dismissedKey = "loginNoticeDismissed";

private:
    AppModel& m_app;
};

// What the Activity page keeps between its visits: the overview of today and the year (whose
// reloads first have the recorder write out its buffer), the application icons found so far and
// the link to the model. Made with the main window's view, the page itself anew at each visit.
class ActivityParts {
public:
    explicit ActivityParts(AppModel& app);

    QWidget* makePage(QWidget* parent);
    // The detail page behind one of the Activity page's cards (trend, hours, apps, sessions); its
    // back link opens the Activity page. Null for any other page.
    QWidget* makeDetailPage(AppModel::Page page, QWidget* parent);
    stats::OverviewModel& overview() { return m_overview; }

private:
    AppModel& m_app;
    ActivityLink m_link;
    stats::OverviewModel m_overview;
    stats::AppIcons m_icons;
    // The day, week and month the detail pages show; each keeps its day between visits.
    stats::StatsModel m_day{stats::StatsModel::Range::day};
    stats::StatsModel m_week{stats::StatsModel::Range::week};
    stats::StatsModel m_month{stats::StatsModel::Range::month};
};

} // namespace tessellon::app
