// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/AppEntry.h"
#include "IslandSpec/KeyCombo.h"
#include "IslandSpec/WidgetChooser.h"
#include "TessellonCore/JSONValue.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessellon::agents {
class AgentConnection;
}
namespace tessellon::platform {
class FolderWatcher;
}
namespace tessellon::app {
class ImageStore;
}

namespace tessellon::widgets {

// What an agent's first question gets about the screen: a sentence naming the front window and
// a picture of it, each when it may be sent.
struct ScreenContext {
    std::optional<std::string> note;
    std::optional<QByteArray> image;
};

// The runtime's host: the user's settings for the widgets, the island's keyboard, the usage log
// and the coding agent. The widget controller is the one host of the real runtime.
//
// Called on the main thread only, from the runtime's loading, choosing, key handling and actions.
// A host may read the runtime while it is called; it must not change which widget shows nor
// destroy the runtime (the runtime is in the middle of a step). Not owned: the host attaches
// itself (WidgetRuntime::setHost) and attaches none before it ends; without a host the runtime
// gets the answers noted on each method.
class RuntimeHost {
public:
    using Values = core::JSONValue::Object;

    // The folders widgets load from, later ones overriding earlier ones' widgets (none).
    virtual std::vector<std::filesystem::path> widgetRoots() = 0;
    // The values every widget's data starts from (empty). Valid until the host is asked again.
    virtual const Values& widgetContext() = 0;
    // Whether the user has the widget on (true).
    virtual bool widgetEnabled(const std::string& id) = 0;
    // The same answer as one rule for a walk over every widget (a keystroke in the search), so the
    // switches are read once per walk rather than once per widget (every widget on).
    virtual std::function<bool(const std::string& id)> widgetEnabledRule() = 0;
    // Whether the widget's own actions and scripts may run: not for an imported widget the user
    // has neither turned on nor changed, which shows (a preview included) without them (true).
    virtual bool widgetTrusted(const std::string& id) = 0;
    // Which widget fills in when none is called for (the automatic choice).
    virtual spec::WidgetChooser::Fallback fallbackWidget() = 0;
    // The user's order of the widgets (none).
    virtual std::vector<std::string> widgetOrder() = 0;
    // The widgets a switch steps through beside the tasks (none).
    virtual std::set<std::string> switchableWidgets() = 0;
    // The keys that switch to the previous and the next widget (none).
    virtual std::pair<std::optional<spec::KeyCombo>, std::optional<spec::KeyCombo>> switchingKeys() = 0;
    // After every load, once the runtime has chosen again; the host may read what was loaded.
    virtual void widgetsReloaded() = 0;
    // The settings key on a widget in use: that widget's settings, or the application's.
    virtual void openWidgetSettings(const std::string& id) = 0;
    // A usage event of the widget `id`.
    virtual void logWidgetUsage(const std::string& id, const std::string& event,
                                const std::map<std::string, std::string>& fields) = 0;

    // Whether the key press being handled may be withheld from the application in front (false).
    virtual bool pressCanBeWithheld() = 0;
    // The island's window has the input focus, nothing else (false); its focused field holds typed
    // text (false).
    virtual bool islandHasKeyboard() = 0;
    virtual bool islandFieldHasText() = 0;
    // The island window takes the keyboard when what it shows needs it (nothing).
    virtual void giveIslandKeyboard() = 0;
    // The user started a command of widget `id` from the launcher (`runs`), or it ended: the
    // keyboard goes on to that widget as to one the user opens (nothing).
    virtual void userCommandRuns(const std::string& id, bool runs)
    {
        (void)id;
        (void)runs;
    }
    // The user clicked outside the island, into another window: whatever the island held for
    // them ends (nothing).
    virtual void islandLeftByClick() {}

    // A connection to the user's coding agent for the chat of widget `id`; null when none is set
    // up (null).
    virtual std::shared_ptr<agents::AgentConnection> connectAgent(const std::string& id) = 0;
    // The screen for an agent's question; `wantsImage` on the first question of a conversation
    // (nothing). The runtime checks that it still lives when the task ends.
    virtual QCoro::Task<ScreenContext> describeScreen(bool wantsImage) = 0;

protected:
    ~RuntimeHost() = default;
};

// What widget actions do on the desktop: the clipboard, pasting into another application,
// opening addresses, the installed applications and folder watches. Each answers whether it did
// it. Called on the main thread, except installedApplications, which the search also calls on a
// worker thread of the runtime's own. The runtime holds its services as long as it or a listing
// under way needs them; they never call back into the runtime.
class RuntimeServices {
public:
    virtual ~RuntimeServices() = default;

    virtual bool setClipboardText(const std::string& text) = 0;
    virtual bool setClipboardImage(const QByteArray& png) = 0;
    // Grows whenever anything is copied.
    virtual std::uint64_t clipboardChanges() = 0;
    // Widget pictures, shared with the island's views; copy_image loads through it. May be null.
    virtual app::ImageStore* images() = 0;
    // Brings the running application with that id to the front; false when none runs.
    virtual bool activateApp(const std::string& app) = 0;
    // Pastes into the front application, which is `app` (terminals take another key).
    virtual void pasteInto(const std::string& app) = 0;
    // Opens an address with the user's application for it; false, and why in `error` when given, when it can't.
    virtual bool openAddress(const std::string& url, std::string* error) = 0;
    // As openAddress(), answered once the opener has said whether an application took the address.
    virtual QCoro::Task<bool> openAddressAndWait(std::string url, std::string* error) { co_return openAddress(url, error); }
    // This application's own tessellon:// addresses: handled in the process where it can,
    // otherwise opened like any other.
    virtual bool openOwnAddress(const std::string& url, std::string* error) = 0;
    // The installed applications, by name and desktop-entry id. Any thread.
    virtual std::vector<spec::AppEntry> installedApplications() = 0;
    virtual bool launchApp(const std::string& app) = 0;
    // A watch on folders for the widget folders; null when there is none.
    virtual std::unique_ptr<platform::FolderWatcher> newFolderWatcher() = 0;
};

} // namespace tessellon::widgets
