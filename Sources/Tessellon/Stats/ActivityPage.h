// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/ColoredText.h"
#include "Tessellon/Stats/OverviewFigures.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/PageReadAhead.h"
#include "Tessellon/Stats/PermissionBanner.h"

#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace tessellon::stats {

class AppIcons;
class DateText;
class DayTimeline;
class HoursChart;
class OverviewModel;
class RecentList;
class YearGrid;

// What the Activity page reads of the application and asks of it. The main window hands in an
// adapter of its model. Main thread only.
class ActivityShell : public QObject {
    Q_OBJECT

public:
    struct State {
        bool recordsActivity = true;
        bool startsAtLogin = true;
        bool loginNoticeDismissed = false;
        bool developerMode = false;
        std::size_t widgetErrors = 0;
        int openIdeas = 0;
        int missingPermissions = 0;
        std::size_t deniedBrowsers = 0;
        std::vector<PermissionGap> gaps; // in the banner's order

        friend bool operator==(const State&, const State&) = default;
    };
    // The pages the Activity page opens.
    enum class Target { trend, hours, apps, sessions, developer, widgets };

    using QObject::QObject;

    virtual State state() const = 0;
    virtual void turnOnRecording() = 0;
    // Registers the login item; a failure is the shell's to show.
    virtual void turnOnLoginItem() = 0;
    // Remembered for good: the login notice never shows again.
    virtual void dismissLoginNotice() = 0;
    virtual void open(Target target) = 0;
    // Shows what the user can do about the gap on this desktop.
    virtual void explain(const PermissionGap& gap) = 0;

signals:
    // Anything in state() changed.
    void changed();
};

// The Activity page: the summary of today, notices about recording, permissions, the login item
// and widget ideas, five figure tiles, today's timeline, the past year, and the cards of today's
// hours, top applications and recent applications; then widget errors in developer mode. Its
// figures come from the overview model, reloaded each time the page comes on screen; the page
// itself keeps nothing. Every card's header opens the page behind it. Its pieces are made once the
// pages' read-ahead is done: opened in the first moments after launch, it shows nothing until
// then. Made with `PageBuild::inSteps` its pieces come in over a few turns of the loop. Main thread
// only.
class ActivityPage : public QScrollArea, public SteppedPage {
    Q_OBJECT

public:
    ActivityPage(ActivityShell& shell, OverviewModel& model, AppIcons* icons, QWidget* parent = nullptr,
        PageBuild building = PageBuild::whole);
    ~ActivityPage() override;

    bool whole() const override { return m_steps->whole(); }
    void whenWhole(std::function<void()> done) override { m_steps->whenWhole(std::move(done)); }

    // The pieces, for tests and pictures.
    ColoredText* summary() const { return m_summary; }
    const std::vector<Tile*>& tiles() const { return m_tiles; }
    // The notices shown now: a failed read, recording off or the banner, the login item, ideas,
    // widget errors.
    std::vector<Notice*> notices() const;
    PermissionBanner* banner() const { return m_banner; }
    DayTimeline* timeline() const { return m_timeline; }
    YearGrid* yearGrid() const { return m_grid; }
    HoursChart* hoursChart() const { return m_hours; }
    RecentList* recentList() const { return m_recent; }
    const std::vector<Card*>& cards() const { return m_cards; }

    // None before the column is in: a scroll area's own measures with the font.
    QSize sizeHint() const override;

    static constexpr int maxWidth = 1400;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The page's pieces, once the pages' read-ahead lets them be measured without loading fonts here:
    // the head (title, summary, notices' places, tiles, timeline), the cards, then the column put
    // in the scroll area with the figures in. In one go, or one part a turn.
    void build();
    void buildHead();
    void buildCards();
    void buildFinish();
    void refreshToday();
    void refreshDays();
    void refreshError();
    void refreshShell();
    // Lays the column out in the turn the figures come in, and holds its repaint, the larger part,
    // for a turn of its own: together they took a turn of 6 to 9 ms on a large store.
    void layOutNow();
    QWidget* topAppsView();
    void refreshTopApps();

    ActivityShell& m_shell;
    OverviewModel& m_model;
    QPointer<AppIcons> m_icons;
    PageColumn* m_column;
    QVBoxLayout* m_items;
    ColoredText* m_summary;
    std::unique_ptr<DateText> m_text;
    QWidget* m_loadSlot = nullptr;
    QWidget* m_statusSlot = nullptr;
    QWidget* m_loginSlot = nullptr;
    QWidget* m_ideasSlot = nullptr;
    QWidget* m_errorsSlot = nullptr;
    QPointer<Notice> m_errorNotice; // the activity could not be read
    QPointer<Notice> m_statusNotice;
    QPointer<PermissionBanner> m_banner;
    QPointer<Notice> m_loginNotice;
    QPointer<Notice> m_ideasNotice;
    QPointer<Notice> m_errorsNotice;
    std::vector<Tile*> m_tiles;
    DayTimeline* m_timeline = nullptr;
    YearGrid* m_grid = nullptr;
    HoursChart* m_hours = nullptr;
    QWidget* m_topApps = nullptr;
    RecentList* m_recent = nullptr;
    std::vector<Card*> m_cards;
    // Lets the column paint again once the loop has turned; a timer, as a queued call would run
    // in the same turn.
    QTimer m_repaintLater;
    RepaintAhead m_repaintAhead;
    ActivityShell::State m_shown;
    bool m_shownOnce = false;
    PageSteps* m_steps;
};

} // namespace tessellon::stats
