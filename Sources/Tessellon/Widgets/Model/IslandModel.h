// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Action.h"
#include "IslandSpec/WidgetMatch.h"
#include "TessellonCore/JSONValue.h"
#include "Tessellon/Widgets/Model/IslandContent.h"
#include "Tessellon/Widgets/Model/IslandDebug.h"
#include "Tessellon/Widgets/Model/IslandHosts.h"

#include <QObject>
#include <QSizeF>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessellon::platform {
class Defaults;
}

namespace tessellon::app {

class GlyphWidths;

// The one observable state of an island: what it shows, whether its card is open, where and how
// it is placed, the debug switches, and the hosts through which the island's window and views
// reach the rest of the system. The island window owns one for the real island; settings,
// onboarding, idea and editor pages own more for their previews. Published members emit their
// change signal and `changed()` after the new value is stored, also when it is unchanged for
// `content`. Main thread only.
class IslandModel : public QObject {
    Q_OBJECT

public:
    enum class Spot { left, center, right };
    static std::optional<Spot> spotFromRaw(const QString& raw);
    static QString rawValue(Spot spot);

    struct RingDots {
        int index = 0;
        int count = 0;
        friend bool operator==(const RingDots&, const RingDots&) = default;
    };
    using WidgetEntry = IslandLauncherHost::WidgetEntry;
    using Values = core::JSONValue::Object;

    // `defaults` (may be null: nothing is read or stored) gives "islandPill", "islandPillSpot"
    // and the debug switches, and receives their changes. `widths` measures glyphs for the
    // offset between unequal wings; it must outlive the model.
    IslandModel(platform::Defaults* defaults, const GlyphWidths& widths, QObject* parent = nullptr);
    ~IslandModel() override;

    static constexpr const char* pillKey = "islandPill";
    static constexpr const char* pillSpotKey = "islandPillSpot";

    const GlyphWidths& glyphWidths() const { return m_widths; }

    // Published state.
    const IslandDebug& debug() const { return m_debug; }
    void setDebug(const IslandDebug& debug); // also saves the switches
    bool stowed() const { return m_stowed; }
    void setStowed(bool stowed); // emits contentSet() after every set
    bool isExpanded() const { return m_isExpanded; }
    void setExpanded(bool expanded); // tells the widget host when it turns from false to true
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);
    // The search fills a command's phrase (Escape goes back to its results).
    bool fillingCommand() const { return m_fillingCommand; }
    void setFillingCommand(bool filling);
    int newIdeas() const { return m_newIdeas; }
    void setNewIdeas(int count);
    QSizeF notch() const { return m_notch; }
    void setNotch(QSizeF notch);
    bool hasNotch() const { return m_hasNotch; }
    void setHasNotch(bool hasNotch);
    double menuBarHeight() const { return m_menuBarHeight; }
    void setMenuBarHeight(double height);
    bool prefersPill() const { return m_prefersPill; }
    void setPrefersPill(bool prefersPill); // stored under "islandPill"
    Spot pillSpot() const { return m_pillSpot; }
    void setPillSpot(Spot spot); // stored under "islandPillSpot", then resizeWanted()
    std::optional<double> dragOffset() const { return m_dragOffset; }
    void setDragOffset(std::optional<double> offset);
    std::optional<RingDots> ringDots() const { return m_ringDots; }
    void setRingDots(std::optional<RingDots> dots);

    // Stored state (no signal).
    bool openedByHover = false;
    QSizeF size{185, 32};  // the island's laid-out size, written by the view
    int shownLevel = 0;    // the level the view last rendered
    bool pillOnly = false; // the pill style whatever prefersPill says (previews)
    double screenWidth = 0;

    // What the island shows: nothing while stowed. Every write stores the value and emits
    // contentSet() once, also when it is unchanged; callers that render often compare first.
    const IslandContent* content() const;
    void setContent(std::optional<IslandContent> content);
    // A content is stored, stowed or not.
    bool hasWidget() const { return m_widget.has_value(); }
    bool showsIdeas() const { return m_newIdeas >= 1 && !m_stowed; }
    bool isPill() const { return m_prefersPill || pillOnly; }
    // 0 without content, 2 while a card is open, 1 otherwise.
    int level() const;
    // The shift that keeps the notch in the middle between unequal compact wings.
    double islandOffset() const;

    // Who the island asks. Not owned: a host sets itself and sets none before it goes. Without a
    // host the island's requests do nothing and its questions get the answers noted below.
    void setWidgetHost(IslandWidgetHost* host) { m_widgetHost = host; }
    void setLauncherHost(IslandLauncherHost* host) { m_launcherHost = host; }
    void setAppHost(IslandAppHost* host) { m_appHost = host; }
    IslandWidgetHost* widgetHost() const { return m_widgetHost; }
    IslandLauncherHost* launcherHost() const { return m_launcherHost; }
    IslandAppHost* appHost() const { return m_appHost; }

    // What the views ask, passed on to the hosts.
    void click(const std::vector<spec::Action>& actions, const Values& item);
    void closeCard();
    void clickOutside();
    void switchBy(int step);
    QString askLabel() const; // "Ask your agent" without a host
    std::vector<spec::WidgetMatch> searchWidgets(const QString& text) const;
    void runWidgetMatch(const spec::WidgetMatch& match);
    std::optional<QString> checkWidgetMatch(const spec::WidgetMatch& match) const;
    std::vector<WidgetEntry> widgetList() const;
    void openWidget(const std::string& id);
    void openLauncher();
    std::optional<QString> searchHint() const;
    QString switchHint() const;
    void openApp();
    void openIdeas();

signals:
    void debugChanged();
    void contentChanged(); // the stored content or `stowed` changed
    void isExpandedChanged();
    void hoveringChanged();
    void fillingCommandChanged();
    void newIdeasChanged();
    void notchChanged();
    void hasNotchChanged();
    void menuBarHeightChanged();
    void prefersPillChanged();
    void pillSpotChanged();
    void dragOffsetChanged();
    void ringDotsChanged();
    // After any published member above.
    void changed();
    // Escape while the search field fills a command's phrase: the field goes back to its results.
    void cancelFill();
    // Ctrl with a digit 1-9 over the island (the island window sends it): the search field picks
    // result n.
    void pickResult(int n);
    // After every write of the content or `stowed`, once all other signals of the write went out.
    void contentSet();
    // The island's laid-out size or its pill's spot changed: its window moves what follows it.
    void resizeWanted();

private:
    void publish(void (IslandModel::*signal)());

    platform::Defaults* m_defaults;
    const GlyphWidths& m_widths;
    IslandDebug m_debug;
    std::optional<IslandContent> m_widget;
    bool m_stowed = false;
    bool m_isExpanded = false;
    bool m_hovering = false;
    bool m_fillingCommand = false;
    int m_newIdeas = 0;
    QSizeF m_notch{185, 32};
    bool m_hasNotch = true;
    double m_menuBarHeight = 33;
    bool m_prefersPill = false;
    Spot m_pillSpot = Spot::center;
    std::optional<double> m_dragOffset;
    std::optional<RingDots> m_ringDots;
    IslandWidgetHost* m_widgetHost = nullptr;
    IslandLauncherHost* m_launcherHost = nullptr;
    IslandAppHost* m_appHost = nullptr;
};

} // namespace tessellon::app
