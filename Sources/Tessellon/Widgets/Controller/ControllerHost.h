// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::platform {
struct KeyPress;
}

namespace tessellon::widgets {

// What the widget controller asks of the application around it: installed applications' names,
// the widget editor, the window in front (for an agent's question) and the desktop's keyboard.
// The application delegate is the one host of the real controller.
//
// Called on the main thread only; none of them is called while the controller is being built.
// A host may read the controller while it is called but must not destroy it; editWidget may
// open windows. Not owned: the host attaches itself (WidgetController::setHost) and attaches
// none before it ends; without a host the controller gets the answers noted on each method.
class ControllerHost {
public:
    // An installed application's name by its desktop-entry id (none).
    virtual std::optional<std::string> installedAppName(const std::string& app) = 0;
    // Opens the widget editor at the widget (nothing).
    virtual void editWidget(const std::string& id) = 0;
    // The window in front described for an agent (its application, title and address); none
    // while it cannot be told or is private (none).
    virtual std::optional<std::string> frontWindowDescription() = 0;
    // Whether the window in front shows secrets, so that no picture of it is sent (false).
    virtual bool frontWindowShowsSecrets() = 0;
    // A PNG picture of the window in front (none).
    virtual std::optional<QByteArray> frontWindowPicture() = 0;
    // What the launcher's clash check reads of the desktop: its own keyboard shortcuts as GTK
    // accelerator texts ("<Super>space") and Ulauncher's hotkey.
    struct DesktopKeys {
        std::vector<std::string> bindings;
        std::optional<std::string> ulauncher;
    };
    // The reader of the desktop's keys (read from the desktop). It runs programs, so it runs on a
    // worker and may outlive the host: it holds nothing of it.
    virtual std::function<DesktopKeys()> desktopKeysReader() = 0;
    // Whether a key press is this program's own synthetic input (false).
    virtual bool isOwnKeyPress(const platform::KeyPress& press) = 0;

protected:
    ~ControllerHost() = default;
};

} // namespace tessellon::widgets
