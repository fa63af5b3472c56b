// SPDX-License-Identifier: MIT
#include "Tessellon/App/LinuxPlatform.h"

#include "Platform/ApplicationIds.h"
#include "Platform/DBus/DBusAccessibilityStatus.h"
#include "Platform/DBus/DBusAccessibilityBus.h"
#include "Platform/DBus/DBusDesktopNotifications.h"
#include "Platform/DBus/DBusIdleInhibitor.h"
#include "Platform/DBus/DBusNotifications.h"
#include "Platform/DBus/DBusOverviewWatch.h"
#include "Platform/DBus/DBusFileManager.h"
#include "Platform/DBus/DBusPower.h"
#include "Platform/DBus/DBusSession.h"
#include "Platform/Defaults.h"
#include "Platform/Linux/AtspiAccessibility.h"
#include "Platform/Linux/AtspiBrowserTree.h"
#include "Platform/Linux/InotifyFolderWatcher.h"
#include "Platform/MergedSession.h"
#include "Platform/SettingsFile.h"
#include "Platform/SingleInstance.h"
#include "Platform/SyntheticMarker.h"
#include "Platform/X11/X11Clipboard.h"
#include "Platform/X11/X11IdleTime.h"
#include "Platform/X11/X11KeyboardGrab.h"
#include "Platform/X11/X11KeyTap.h"
#include "Platform/X11/X11PanelWindows.h"
#include "Platform/X11/X11PointerWatch.h"
#include "Platform/X11/X11QtKeyboardState.h"
#include "Platform/X11/X11QtRootProperties.h"
#include "Platform/X11/X11QtSelectionNotices.h"
#include "Platform/X11/X11DesktopPicture.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11Screens.h"
#include "Platform/X11/X11ScreensAsleep.h"
#include "Platform/X11/X11SharedConnection.h"
#include "Platform/X11/X11SyntheticInput.h"
#include "Platform/X11/X11WindowTracker.h"
#include "Platform/Xdg/XdgApplications.h"
#include "Platform/Xdg/XdgAutostart.h"
#include "Screen/TextRecognizer.h"
#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/SharedAccessibility.h"
#include "Tessellon/Widgets/Controller/IslandPanel.h"
#include "Tessellon/Widgets/Window/IslandWindow.h"
#include "TessellonCore/DataPaths.h"
#include "TessellonMCP/WidgetCatalogue.h"

#include <algorithm>
#include <filesystem>

namespace tessellon::app {

LinuxPlatform makeLinuxPlatform(std::unique_ptr<platform::SingleInstance> instance)
{
    LinuxPlatform made;
    PlatformBundle& bundle = made.bundle;
    platform::x11::ignorePointerButtonStates();
    // Before any window is read: one whose program can't be read is judged by its accessibility tree too.
    platform::BrowserTrees::setReader(&platform::readAtspiBrowserTree);
    bundle.defaults = std::make_unique<platform::Defaults>();
    // The desktop entries are read while the island comes up; an id asked before waits for them.
    bundle.applicationIds = platform::ApplicationIds::unread();
    bundle.applicationIds->readOnWorker();
    bundle.instance = std::move(instance);
    // One X connection and event thread for the facilities that need no connection of their own.
    // Their threads start once the island shows: before, every reply the launch waits for would
    // be handed over by a thread of its own, a wait for the scheduler each on a busy machine.
    using Events = platform::x11::X11SharedConnection::Events;
    auto sharedX = std::make_shared<platform::x11::X11SharedConnection>(Events::Later, "x11 shared");
    // The pointer watches share one of their own: raw motion would hold up the other facilities.
    auto pointerX = std::make_shared<platform::x11::X11SharedConnection>(Events::Later, "x11 pointers");
    auto windows = std::make_unique<platform::x11::X11WindowTracker>(*bundle.applicationIds, sharedX);
    // A click finds the window clicked before from the pointer's own answer while it is unchanged.
    windows->followClicksOn(pointerX);
    bundle.windows = std::move(windows);
    bundle.screens = std::make_unique<platform::x11::X11Screens>(sharedX);
    bundle.panels = std::make_unique<platform::x11::X11PanelWindows>(sharedX);
    bundle.applications = std::make_unique<platform::XdgApplications>();
    // The island's window follows the pointer with a watch of its own (on the same connection), and steps aside while
    // the desktop's overview shows.
    bundle.islandPointer = std::make_unique<platform::x11::X11PointerWatch>(pointerX);
    auto overview = std::make_unique<platform::DBusOverviewWatch>();
    bundle.makeIslandPanel = [screens = bundle.screens.get(), panels = bundle.panels.get(), defaults = bundle.defaults.get(),
                                 windows = bundle.windows.get(), pointer = bundle.islandPointer.get(),
                                 overviewWatch = overview.get()](IslandModel& model, ImageStore& images) {
        widgets::IslandWindow::Parts parts{*screens, *panels, *defaults};
        parts.windows = windows;
        parts.pointer = pointer;
        parts.overview = overviewWatch;
        return std::unique_ptr<widgets::IslandPanel>(std::make_unique<widgets::IslandWindow>(model, images, parts));
    };
    bundle.islandOverview = std::move(overview);

    // Qt's connection stops hearing the root's property changes once the shared thread runs; that
    // thread hands Qt those it acts on. `finish` holds it, and gives Qt its selection back when it goes.
    auto qtRoot = std::make_shared<platform::x11::X11QtRootProperties>(sharedX);
    // Nor the primary selection's changes until the application first pastes it (a middle press).
    auto qtSelection = std::make_shared<platform::x11::X11QtSelectionNotices>();

    made.finish = [sharedX, pointerX, qtRoot, qtSelection](PlatformBundle& rest) {
        sharedX->startEvents();
        pointerX->startEvents();
        qtRoot->start();
        qtSelection->start();
        rest.notifications = std::make_unique<platform::DBusNotifications>();
        rest.desktopNotifications = std::make_unique<platform::DBusDesktopNotifications>();
        // The screens' sleep comes from GNOME's display settings where they exist, and from the X server.
        std::vector<std::unique_ptr<platform::Session>> sessionSources;
        sessionSources.push_back(std::make_unique<platform::DBusSession>());
        sessionSources.push_back(std::make_unique<platform::x11::X11ScreensAsleep>());
        rest.session = std::make_unique<platform::MergedSession>(std::move(sessionSources));
        rest.power = std::make_unique<platform::DBusPower>();
        rest.idleInhibitor = std::make_unique<platform::DBusIdleInhibitor>();
        rest.idle = std::make_unique<platform::x11::X11IdleTime>(sharedX);
        rest.clipboard = std::make_unique<platform::x11::X11Clipboard>(*rest.applicationIds);
        rest.capture = std::make_unique<platform::x11::X11ScreenCapture>();
        rest.marker = std::make_unique<platform::SyntheticMarker>(*rest.notifications);
        rest.input = std::make_unique<platform::x11::X11SyntheticInput>(rest.marker.get(), sharedX);
        rest.keys = std::make_unique<platform::x11::X11KeyTap>();
        rest.pointer = std::make_unique<platform::x11::X11PointerWatch>(pointerX);
        rest.fileManager = std::make_unique<platform::DBusFileManager>(
            [applications = rest.applications.get()](const QUrl& folder) { applications->openUrl(folder); });
        rest.autostart = std::make_unique<platform::XdgAutostart>(
            QString::fromStdString(AgentSettings::ownExecutable().value_or(std::string("tessellon"))));
        rest.accessibilityStatus = std::make_unique<platform::DBusAccessibilityStatus>();
        // One accessibility for the whole process, shared with the recording's worker thread.
        auto accessibility = std::shared_ptr<platform::Accessibility>(std::make_unique<platform::AtspiAccessibility>());
        rest.accessibility = std::make_unique<SharedAccessibility>(accessibility);
        rest.accessibilityBus = std::make_unique<platform::DBusAccessibilityBus>();
        rest.keyboardGrab = std::make_unique<platform::x11::X11KeyboardGrab>(sharedX);
        rest.desktopPicture =
            std::make_unique<platform::x11::X11DesktopPicture>(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), sharedX);
        rest.makeFolderWatcher = [] { return std::make_unique<platform::InotifyFolderWatcher>(); };
        rest.makeAccessibility = [accessibility] { return std::make_unique<SharedAccessibility>(accessibility); };
        rest.makeTextRecognizer = [] { return screen::makeTesseractRecognizer(); };
        if (const auto shipped = mcp::WidgetCatalogue(nullptr).shippedWidgets())
            rest.shippedWidgets = *shipped;
    };
    return made;
}

bool isInstalledWidget(const QString& id)
{
    const std::string name = id.toStdString();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    std::vector<std::filesystem::path> roots{core::DataPaths::widgets()};
    const platform::SettingsFile settings;
    if (const auto shipped = mcp::WidgetCatalogue([&settings](const std::string& key) { return settings.value(key); }).shippedWidgets()) {
        roots.push_back(*shipped / "library");
        roots.push_back(*shipped / "system");
    }
    std::error_code error;
    return std::any_of(roots.begin(), roots.end(),
        [&](const std::filesystem::path& root) { return std::filesystem::is_regular_file(root / name / "widget.json", error); });
}

} // namespace tessellon::app
