// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/Settings/ChoiceMenu.h"
#include "TessellonCore/IslandScreen.h"

namespace tessellon::platform {
class Defaults;
}
namespace tessellon::widgets {
class IslandSettings;
class WidgetController;
} // namespace tessellon::widgets

namespace tessellon::app {

class ChoiceTile;
class DesktopPicture;
class FallbackCard;
class GlyphWidths;
class ImageStore;
class IslandModel;
class OrderCard;
class Switch;

// What the settings pages use beside the main window's model and the widget controller; made
// once by the composition root, and all of it outlives the pages.
struct SettingsParts {
    IslandModel& island;                                 // the real island's model: its style
    widgets::IslandSettings* islandWindow = nullptr;     // display and captures; none without the window
    DesktopPicture& desktop;
    ImageStore& images;
    const GlyphWidths& widths;
    platform::Defaults& defaults;
};

// The Island page: the fallback card, the order card, the style tiles (notch or pill), the
// options card (display, what the switch shortcuts step through, whether our own captures show
// the island) and, while the key tap cannot hold keys back, a warning that widget shortcuts also
// reach the application in front. It owns no setting: every control reads the island's model,
// its window settings or the controller each time the page is evaluated and writes straight
// through to them. Without the island's window (tests on a plain model) the display and
// captures rows are left out. Main thread only.
class IslandSettingsPage : public SettingsPage {
    Q_OBJECT

public:
    static constexpr const char* throughAllKey = "switchThroughAll";
    static constexpr const char* keysWarning
        = "Widget shortcuts also reach the app in front: Tessellon can hold keys back only in an X11 session.";

    IslandSettingsPage(widgets::WidgetController& widgets, const SettingsParts& parts, QWidget* parent = nullptr);

    // Reads every value again (the owners announced a change).
    void evaluate();

    FallbackCard& fallbackCard() const { return *m_fallback; }
    OrderCard& orderCard() const { return *m_order; }
    ChoiceTile& notchTile() const { return *m_notch; }
    ChoiceTile& pillTile() const { return *m_pill; }
    ChoiceMenu<core::IslandScreen::Choice>* screenMenu() const { return m_screen; }
    ChoiceMenu<bool>& switchMenu() const { return *m_switch; }
    Switch* recordingsSwitch() const { return m_recordings; }
    bool showsKeysWarning() const;

private:
    void setStyle(bool pill);
    void setSwitchesThroughAll(bool all);

    widgets::WidgetController& m_widgets;
    SettingsParts m_parts;
    FallbackCard* m_fallback;
    OrderCard* m_order;
    ChoiceTile* m_notch;
    ChoiceTile* m_pill;
    ChoiceMenu<core::IslandScreen::Choice>* m_screen = nullptr;
    ChoiceMenu<bool>* m_switch;
    Switch* m_recordings = nullptr;
    QWidget* m_warning;
};

} // namespace tessellon::app
