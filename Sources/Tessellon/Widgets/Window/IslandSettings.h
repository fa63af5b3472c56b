// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/IslandScreen.h"

#include <QObject>
#include <QString>

#include <vector>

namespace tessellon::platform {
class Defaults;
class Screens;
} // namespace tessellon::platform

namespace tessellon::app {
struct IslandDebug;
}

namespace tessellon::widgets {

class IslandWindow;

// What the Island and Developer settings pages change about the island: the display it shows
// on, whether our own captures show it, and its debug switches. Main thread only.
class IslandSettings : public QObject {
    Q_OBJECT

public:
    struct ScreenOption {
        QString title;
        core::IslandScreen::Choice value;
        friend bool operator==(const ScreenOption&, const ScreenOption&) = default;
    };

    static constexpr const char* screenNameKey = "islandScreenName";
    static constexpr const char* recordingsKey = "islandInRecordings";
    // The captures setting's explanation: X11 cannot keep other programs from seeing a window.
    static constexpr const char* recordingsNote =
        "Applies to Tessellon's own screen captures and previews. Other screenshot and recording programs still show the island.";

    IslandSettings(IslandWindow& window, platform::Screens& screens, platform::Defaults& defaults, QObject* parent = nullptr);

    // The "Show on" picker's options: the three fixed ones, each connected display by name, and
    // the chosen display while it is not connected.
    std::vector<ScreenOption> islandScreenOptions() const;
    core::IslandScreen::Choice islandScreen() const;
    void setIslandScreen(const core::IslandScreen::Choice& choice);

    // Absent or not a Boolean: shown.
    bool showsInRecordings() const;
    void setShowsInRecordings(bool on);

    void setDebug(const app::IslandDebug& debug);

signals:
    // Before any of the settings changes.
    void willChange();

private:
    IslandWindow& m_window;
    platform::Screens& m_screens;
    platform::Defaults& m_defaults;
};

} // namespace tessellon::widgets
