// SPDX-License-Identifier: MIT
#pragma once

#include "PlatformX11/XSession.h"
#include "PlatformX11/XWindows.h"
#include "Support/ControllerHostStub.h"
#include "Support/TemporaryFolder.h"
#include "WidgetRuntime/RuntimeFixture.h"

#include "Platform/Defaults.h"
#include "Platform/X11/X11KeyTap.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Runtime/TodayActivity.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the tests of global shortcuts on a real X server set up: a widget controller, the real key
// tap it takes its keys from, and a window of the test's own in front that the keys must not reach.
namespace tessellon::testing {

// A widget controller over a plain island model: the widgets a test ships are written before it
// reads them, its settings go to a folder of its own, and no fallback widget fills the island by
// itself. Started, paused first where onboarding runs.
struct ShippedController {
    // Each file by its path below the shipped folder, and its contents.
    using Files = std::vector<std::pair<std::string, std::string>>;
    struct Shipped : TemporaryFolder {
        explicit Shipped(const Files& files)
        {
            for (const auto& [name, contents] : files)
                write(name, contents);
        }
    };

    explicit ShippedController(const Files& files, bool paused = false)
        : shipped(files)
    {
        defaults.setString(QStringLiteral("fallbackWidget"), QString());
        controller.setPaused(paused);
        controller.start({});
    }

    TemporaryFolder scratch;
    Shipped shipped;
    widgets::testing::FixedMeasurer measurer;
    app::GlyphWidths widths{measurer};
    app::IslandModel model{nullptr, widths};
    widgets::testing::PanelOnModel panel{model};
    platform::Defaults defaults{QString::fromStdString((scratch / "settings.json").string())};
    widgets::WidgetController controller{panel, defaults, shipped.path(), nullptr, {}, nullptr};
};

// The real X11 key tap for a controller, whose host reads no desktop shortcuts and no Ulauncher
// key (change `host` before attach() for others). The controller lets go of the tap when this
// ends, also when a failed assertion ends the test early.
class AttachedKeyTap {
public:
    explicit AttachedKeyTap(widgets::WidgetController& controller)
        : host(controller)
        , m_controller(controller)
    {
        host.desktopShortcuts = [] { return std::vector<std::string>{}; };
        host.ulauncherHotkey = [] { return std::optional<std::string>(); };
    }
    ~AttachedKeyTap() { m_controller.attachKeyTap(nullptr); }
    AttachedKeyTap(const AttachedKeyTap&) = delete;
    AttachedKeyTap& operator=(const AttachedKeyTap&) = delete;

    // False when the tap cannot work here; else the controller takes its keys from it.
    [[nodiscard]] bool attach()
    {
        if (!tap.isSupported())
            return false;
        m_controller.attachKeyTap(&tap);
        return true;
    }

    platform::x11::X11KeyTap tap;
    ControllerHostStub host;

private:
    widgets::WidgetController& m_controller;
};

// The id of the widget the island shows, or "" when none; with its state, "id.state".
inline std::string shownWidget(widgets::WidgetController& controller)
{
    const auto& active = controller.runtime().active();
    return active ? active->id : std::string();
}
inline std::string shownState(widgets::WidgetController& controller)
{
    const auto& active = controller.runtime().active();
    return active ? active->id + "." + active->state : std::string();
}

// Brings the window to the front with the keyboard's focus.
inline void activate(quint64 window)
{
    XSession::instance().run({"xdotool", "windowactivate", "--sync", std::to_string(window)});
    XSession::instance().run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
}

// A window of the test's own, opened in front with the keyboard's focus; its id.
inline std::uint32_t openInFront(TestWindows& windows, const std::string& title, QRect frame = QRect(200, 200, 300, 200),
                                 const std::string& wmClass = "KeyProbe")
{
    const auto window = windows.open(title, wmClass, frame);
    activate(window);
    return window;
}

} // namespace tessellon::testing
