// SPDX-License-Identifier: MIT
#include "Tessellon/App/PlatformBundle.h"

#include "Platform/Accessibility.h"
#include "Platform/AccessibilityBus.h"
#include "Platform/ApplicationIds.h"
#include "Platform/Applications.h"
#include "Platform/Autostart.h"
#include "Platform/Clipboard.h"
#include "Platform/Defaults.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/DesktopPicture.h"
#include "Platform/FolderWatcher.h"
#include "Platform/IdleInhibitor.h"
#include "Platform/IdleTime.h"
#include "Platform/KeyTap.h"
#include "Platform/KeyboardGrab.h"
#include "Platform/Notifications.h"
#include "Platform/OverviewWatch.h"
#include "Platform/PanelWindows.h"
#include "Platform/PointerWatch.h"
#include "Platform/Power.h"
#include "Platform/ScreenCapture.h"
#include "Platform/Screens.h"
#include "Platform/Session.h"
#include "Platform/SingleInstance.h"
#include "Platform/SyntheticInput.h"
#include "Platform/SyntheticMarker.h"
#include "Platform/WindowTracker.h"
#include "Screen/TextRecognizer.h"
#include "Tessellon/Widgets/Controller/IslandPanel.h"

#include <QObject>

namespace tessellon::app {

PlatformBundle::PlatformBundle() = default;
PlatformBundle::PlatformBundle(PlatformBundle&&) noexcept = default;
PlatformBundle& PlatformBundle::operator=(PlatformBundle&&) noexcept = default;
PlatformBundle::~PlatformBundle() = default;

} // namespace tessellon::app
