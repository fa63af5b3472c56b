// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Action.h"
#include "IslandSpec/WidgetMatch.h"
#include "TessellonCore/JSONValue.h"
#include "Tessellon/Widgets/Model/IslandContent.h"
#include "Tessellon/Widgets/Model/IslandDebug.h"

#include <QObject>
#include <QSizeF>
#include <QString>

#include <functional>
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
// it is placed, the debug switches, and the callbacks through which the island's window and
// views reach the rest of the system. The island window owns one for the real island; settings,
// onboarding, idea and editor pages own more for their previews. Published members emit their
// change signal and `changed()` after the new value is stored, also when it is unchanged for
// `content`. Main thread only; callbacks are called there.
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
    struct WidgetEntry {
        std::string id;
        std::string name;
        friend bool operator==(const WidgetEntry&, const WidgetEntry&) = default;
    };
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
    void setStowed(bool stowed); // calls onContentChanged after every set
    bool isExpanded() const { return m_isExpanded; }
    void setExpanded(bool expanded); // calls onExpand when it turns from false to true
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);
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
    void setPillSpot(Spot spot); // stored under "islandPillSpot", then onResize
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
    bool fillingCommand = false;

    // What the island shows: nothing while stowed. Every write stores the value and calls
    // onContentChanged once, also when it is unchanged; callers that render often compare first.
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

    // Callbacks, replaced as a whole by their owners; the defaults do nothing.
    std::function<void()> onContentChanged = [] {};
    std::function<void()> onExpand = [] {};
    std::function<void()> onOpenIdeas = [] {};
    std::function<void()> onResize = [] {};
    std::function<void(const std::vector<spec::Action>&, const Values&)> onClick = [](const auto&, const auto&) {};
    std::function<void()> onClose = [] {};
    std::function<void()> onClickOutside = [] {};
    std::function<void()> onOpenApp = [] {};
    std::function<std::vector<WidgetEntry>()> widgetList = [] { return std::vector<WidgetEntry>{}; };
    std::function<void(const std::string&)> onOpenWidget = [](const std::string&) {};
    std::function<QString()> switchHint = [] { return QString(); };
    std::function<void(int)> onSwitch = [](int) {};
    std::function<void()> onOpenLauncher = [] {};
    std::function<std::optional<QString>()> searchHint = [] { return std::optional<QString>(); };
    std::function<std::vector<spec::WidgetMatch>(const QString&)> searchWidgets = [](const QString&) {
        return std::vector<spec::WidgetMatch>{};
    };
    std::function<void(const spec::WidgetMatch&)> onWidgetMatch = [](const spec::WidgetMatch&) {};
    std::function<QString()> askLabel = [] { return QStringLiteral("Ask your agent"); };
    // Whether an agent is there to take the typed text; without one Return picks the first result.
    std::function<bool()> canAsk = [] { return true; };
    std::function<std::optional<QString>(const spec::WidgetMatch&)> checkWidgetMatch = [](const spec::WidgetMatch&) {
        return std::optional<QString>();
    };

signals:
    void debugChanged();
    void contentChanged(); // the stored content or `stowed` changed
    void isExpandedChanged();
    void hoveringChanged();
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

private:
    void publish(void (IslandModel::*signal)());

    platform::Defaults* m_defaults;
    const GlyphWidths& m_widths;
    IslandDebug m_debug;
    std::optional<IslandContent> m_widget;
    bool m_stowed = false;
    bool m_isExpanded = false;
    bool m_hovering = false;
    int m_newIdeas = 0;
    QSizeF m_notch{185, 32};
    bool m_hasNotch = true;
    double m_menuBarHeight = 33;
    bool m_prefersPill = false;
    Spot m_pillSpot = Spot::center;
    std::optional<double> m_dragOffset;
    std::optional<RingDots> m_ringDots;
};

} // namespace tessellon::app
