// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

class QObject;

namespace tessellon::platform {
class Accessibility;
class AccessibilityBus;
class ApplicationIds;
class Applications;
class Autostart;
class Clipboard;
class Defaults;
class DesktopNotifications;
class DesktopPicture;
class FolderWatcher;
class IdleInhibitor;
class IdleTime;
class KeyboardGrab;
class KeyTap;
class Notifications;
class OverviewWatch;
class PanelWindows;
class PointerWatch;
class Power;
class ScreenCapture;
class Screens;
class Session;
class SingleInstance;
class SyntheticInput;
class SyntheticMarker;
class WindowTracker;
} // namespace tessellon::platform

namespace tessellon::app {
class ImageStore;
class IslandModel;
} // namespace tessellon::app

namespace tessellon::widgets {
class IslandPanel;
}
namespace tessellon::screen {
class TextRecognizer;
}

namespace tessellon::app {

// Everything the application takes from the desktop, made once by the entry point (the X11 and
// D-Bus parts) or by a test (the fakes), and handed to the application delegate, which keeps
// references for the life of the process. Members are declared in dependency order, so the ones
// that others hold go last. Every pointer but `defaults` may be null: that facility is missing.
struct PlatformBundle {
    PlatformBundle();
    PlatformBundle(PlatformBundle&&) noexcept;
    PlatformBundle& operator=(PlatformBundle&&) noexcept;
    ~PlatformBundle();

    std::unique_ptr<platform::Defaults> defaults;
    std::unique_ptr<platform::ApplicationIds> applicationIds;
    std::unique_ptr<platform::SingleInstance> instance;
    std::unique_ptr<platform::Notifications> notifications;
    std::unique_ptr<platform::DesktopNotifications> desktopNotifications;
    std::unique_ptr<platform::Session> session;
    std::unique_ptr<platform::Power> power;
    // Keeps the computer awake while the agent looks for widget ideas.
    std::unique_ptr<platform::IdleInhibitor> idleInhibitor;
    std::unique_ptr<platform::IdleTime> idle;
    std::unique_ptr<platform::Clipboard> clipboard;
    std::unique_ptr<platform::WindowTracker> windows;
    std::unique_ptr<platform::Screens> screens;
    std::unique_ptr<platform::ScreenCapture> capture;
    std::unique_ptr<platform::SyntheticMarker> marker;
    std::unique_ptr<platform::SyntheticInput> input;
    std::unique_ptr<platform::KeyTap> keys;
    std::unique_ptr<platform::PointerWatch> pointer;
    std::unique_ptr<platform::PanelWindows> panels;
    // The island window's own pointer watch and the desktop's overview watch.
    std::unique_ptr<platform::PointerWatch> islandPointer;
    std::unique_ptr<platform::OverviewWatch> islandOverview;
    std::unique_ptr<platform::Applications> applications;
    std::unique_ptr<platform::Autostart> autostart;
    std::unique_ptr<platform::Accessibility> accessibility;
    // Keeps the session's accessibility switched on while the application runs, so applications
    // started meanwhile show their windows to the recording and the screen tools.
    std::unique_ptr<QObject> accessibilityStatus;
    // Tells when the accessibility may have come or gone; without it, it is read once.
    std::unique_ptr<platform::AccessibilityBus> accessibilityBus;
    std::unique_ptr<platform::KeyboardGrab> keyboardGrab;
    // The desktop's picture behind the settings pages' previews.
    std::unique_ptr<platform::DesktopPicture> desktopPicture;
    std::function<std::unique_ptr<platform::FolderWatcher>()> makeFolderWatcher;
    // Accessibility for the recording's own thread (click targets, browser addresses).
    std::function<std::unique_ptr<platform::Accessibility>()> makeAccessibility;
    // Text recognition for the screen-text source; without it the screen is not read.
    std::function<std::unique_ptr<screen::TextRecognizer>()> makeTextRecognizer;

    // The folder of the shipped widgets ("library", "system", library.json).
    std::filesystem::path shippedWidgets;
    // The activity database; the data folder's when empty.
    std::filesystem::path database;
    // The island's window over the widget side's model; a panel that shows nothing when unset.
    std::function<std::unique_ptr<widgets::IslandPanel>(IslandModel& model, ImageStore& images)> makeIslandPanel;
};

} // namespace tessellon::app
