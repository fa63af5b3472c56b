// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/Changelog.h"
#include "IslandSpec/ShortcutClash.h"
#include "IslandSpec/WidgetChooser.h"
#include "IslandSpec/WidgetFolders.h"
#include "Tessellon/Widgets/Controller/ControllerHost.h"
#include "Tessellon/Widgets/Controller/KeyRouting.h"
#include "Tessellon/Widgets/Controller/OnboardingRows.h"
#include "Tessellon/Widgets/Controller/WidgetSettings.h"
#include "Tessellon/Widgets/Controller/WidgetShortcuts.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"
#include "TessellonCore/JSONValue.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessellon::platform {
class Defaults;
class KeyTap;
struct KeyPress;
class SyntheticMarker;
} // namespace tessellon::platform
namespace tessellon::app {
class AgentSettings;
}

namespace tessellon::widgets {

class IslandPanel;
class TodayActivity;

// Brings the widget side up as one object: the island's model and the runtime, the hosts that
// answer the runtime's and the island's questions, today's activity and the front window's
// context. Beside it, and owned by it: the settings facade through which pages read and change
// which widgets are on, their order and the fallback widget (WidgetSettings), the shortcuts
// (WidgetShortcuts), the key routing (KeyRouting) and the onboarding's rows (OnboardingRows); the
// controller forwards to them. It asks the application (ControllerHost). Main thread only.
class WidgetController : public QObject, private app::IslandLauncherHost, private RuntimeHost, private KeyRoutingHost {
    Q_OBJECT

public:
    using Log = std::function<void(const std::string& id, const std::string& event, const std::map<std::string, std::string>& fields)>;

    using Row = WidgetSettings::Row;
    using CatalogueEntry = WidgetSettings::CatalogueEntry;

    static constexpr const char* launcherID = WidgetSettings::launcherID;

    // `shipped` is the folder of the shipped widgets (with "library", "system" and
    // library.json); `agents` may be null (no agent set up). `log` records usage events under
    // the id of the widget that logs them; a field "widget" naming another widget (the one a
    // search picked) reaches it as "picked".
    WidgetController(IslandPanel& panel, platform::Defaults& defaults, std::filesystem::path shipped,
                     app::AgentSettings* agents, Log log, std::unique_ptr<TodayActivity> today,
                     std::unique_ptr<WidgetRuntime> runtime = nullptr, QObject* parent = nullptr);
    ~WidgetController() override;

    WidgetRuntime& runtime() { return *m_runtime; }
    // The island's own model: what the island shows.
    app::IslandModel& island();

    // Loads the widgets, starts the activity figures and honours "--states" and "--preview".
    void start(const QStringList& arguments);
    // Quitting: the refresh timers stop and the runtime stops (its scripts end within the
    // deadline, their process groups with them).
    void stop(std::chrono::milliseconds deadline);
    // Opens the shipped "update" widget for a release that is ready (or was installed).
    void showUpdate(const core::Changelog::Release& release, bool installed);

    // While paused every widget counts as off for the runtime; a change reloads it.
    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    bool testingStates() const { return m_testingStates; }
    // The state tester: while on, Super with a digit shows that preview state of the tested
    // widget. Turning it off hides the island's widget.
    void setTestingStates(bool on);
    const std::optional<std::string>& previewID() const { return m_previewID; }
    // The widget the state tester works on, set by previews.
    void setPreviewID(std::optional<std::string> id) { m_previewID = std::move(id); }
    int reloads() const { return m_reloads; }

    // The settings facade (see WidgetSettings).
    bool isOn(const std::string& id) const { return m_settings.isOn(id); }
    std::vector<Row> allWidgets() const { return m_settings.allWidgets(); }
    std::vector<std::string> libraryWidgets() const { return m_settings.libraryWidgets(); }
    std::vector<CatalogueEntry> catalogue() const { return m_settings.catalogue(); }
    std::vector<Row> ordered() const { return m_settings.ordered(); }
    void moveInOrder(const std::set<int>& from, int to) { m_settings.moveInOrder(from, to); }
    std::vector<Row> fallbackChoices() const { return m_settings.fallbackChoices(); }
    std::optional<std::string> fallbackID() const { return m_settings.fallbackID(); }
    void setFallbackID(const std::optional<std::string>& id) { m_settings.setFallbackID(id); }
    void setEnabled(const std::string& id, bool on) { m_settings.setEnabled(id, on); }
    spec::WidgetFolders folders() const { return m_settings.folders(); }
    std::optional<std::filesystem::path> shippedSource() const { return m_settings.shippedSource(); }
    spec::WidgetChooser::Fallback fallbackSetting() const { return m_settings.fallbackSetting(); }
    bool switchesThroughAll() const { return m_settings.switchesThroughAll(); }
    bool showsInRecordings() const { return m_settings.showsInRecordings(); }

    // The values every widget's data starts from.
    const WidgetRuntime::Values& context() const;
    // The front address and application, from the recorder's tracking (none while private).
    void contextChanged(const std::optional<std::string>& url, const std::optional<std::string>& app);

    // What the onboarding shows (see OnboardingRows).
    using OnboardingRow = OnboardingRows::Row;
    using PermissionWidget = OnboardingRows::PermissionWidget;
    using AgentLogo = OnboardingRows::AgentLogo;
    std::vector<OnboardingRow> onboardingList() const;
    std::vector<PermissionWidget> forPermissions() const;
    std::optional<std::filesystem::path> agentLogo(const std::string& id) const;
    std::vector<AgentLogo> agentLogos() const;
    void setNewIdeas(int count);

    // Who the controller asks (see ControllerHost); none until the application attaches itself.
    void setHost(ControllerHost* host);
    ControllerHost* host() const;
    // Opens the widget editor at the widget (the host does).
    void onEditWidget(const std::string& id);

    void refreshActivity();
    const WidgetRuntime::Values& activity() const { return *m_context.at("activity").object(); }

    // Global shortcuts: the combinations in use are taken from the key tap (and given back when
    // they are no longer in use); every other press is only listened to. The controller lets go
    // of the tap when it ends (a tap destroyed before it is left alone). See KeyRouting.
    void attachKeyTap(platform::KeyTap* keys) { m_keyRouting.attach(keys); }
    // A key tap is attached that can hold shortcuts back from the application in front.
    bool holdsKeys() const { return m_keyRouting.holdsKeys(); }
    // While a mark of our own synthetic input holds, no key is taken from the tap: our input
    // reaches the window in front. The marker must outlive the controller.
    void standAsideFor(platform::SyntheticMarker& marker);
    // What a press means, in order: a recording, a widget's shortcut, the state tester's digits,
    // the runtime's keys. True when it was used; `canSwallow` says whether it can be withheld.
    bool keyPressed(const spec::KeyCombo& combo, bool canSwallow) { return m_keyRouting.keyPressed(combo, canSwallow); }
    // The shortcut in force for a widget id or "switch.previous"/"switch.next".
    std::optional<spec::KeyCombo> shortcut(const std::string& name) const { return m_shortcuts.shortcut(name); }
    // Stores the user's shortcut for the name; none stores the removal.
    void setShortcut(const std::optional<spec::KeyCombo>& combo, const std::string& name) { m_shortcuts.setShortcut(combo, name); }
    const std::optional<std::string>& recordingShortcut() const { return m_shortcuts.recording(); }
    void setRecordingShortcut(std::optional<std::string> name) { m_shortcuts.setRecording(std::move(name)); }
    // During a recording, the last combination pressed that another program holds: it never
    // reaches our window, so it cannot be recorded. Cleared when a recording starts or ends.
    const std::optional<spec::KeyCombo>& recordingRefused() const { return m_shortcuts.refused(); }
    // A press that reached the main window while a shortcut is recorded: escape ends the
    // recording, delete removes the shortcut, modifiers with a named key store it. False, and
    // nothing changes, for every other key (the window keeps it) and while nothing is recorded.
    // Presses the tap only hears never feed a recording: they may be meant for another window.
    bool recordKey(const spec::KeyCombo& combo) { return m_shortcuts.recordKey(combo); }
    int launcherPresses() const { return m_launcherPresses; }
    // Reads the desktop's shortcuts afresh on a worker (its programs may take seconds), for a
    // page that shows the launcher's clash; launcherClashChanged follows when the answer changes.
    void readDesktopShortcuts();
    bool readingDesktopShortcuts() const { return m_readingDesktopKeys; }
    // Who else has the launcher's shortcut: the desktop (as last read), Ulauncher or another program.
    std::optional<std::string> launcherClash() const;
    // Another of Tessellon's own shortcuts with the same combination as the one in force for
    // `name`, and whether a press acts for that one instead: a press tries the switched-on widgets
    // by ascending id, then the switching keys.
    std::optional<spec::ShortcutClash::OwnClash> ownClash(const std::string& name) const;
    // How the pages name a shortcut's holder: the widget's name, "Tessellon" for the launcher,
    // "Previous widget" and "Next widget" for the switching keys.
    std::string shortcutTitle(const std::string& name) const;

signals:
    // Before the facade changes anything, so pages bound to it recompute.
    void willChange();
    void recordingShortcutChanged();
    void launcherPressesChanged();
    void launcherClashChanged();

private:
    // What the island asks of the library and the launcher (see IslandLauncherHost).
    std::vector<WidgetEntry> islandWidgetList() override;
    void islandOpenWidget(const std::string& id) override;
    void islandOpenLauncher() override;
    std::optional<QString> islandSearchHint() override;
    QString islandSwitchHint() override;

    // What the runtime asks of the settings, the island window and the agent (see RuntimeHost).
    std::vector<std::filesystem::path> widgetRoots() override;
    const WidgetRuntime::Values& widgetContext() override;
    bool widgetEnabled(const std::string& id) override;
    std::function<bool(const std::string& id)> widgetEnabledRule() override;
    bool widgetTrusted(const std::string& id) override;
    spec::WidgetChooser::Fallback fallbackWidget() override;
    std::vector<std::string> widgetOrder() override;
    std::set<std::string> switchableWidgets() override;
    std::pair<std::optional<spec::KeyCombo>, std::optional<spec::KeyCombo>> switchingKeys() override;
    void widgetsReloaded() override;
    void openWidgetSettings(const std::string& id) override;
    void logWidgetUsage(const std::string& id, const std::string& event, const std::map<std::string, std::string>& fields) override;
    bool pressCanBeWithheld() override;
    bool islandHasKeyboard() override;
    bool islandFieldHasText() override;
    void giveIslandKeyboard() override;
    void userCommandRuns(const std::string& id, bool runs) override;
    void islandLeftByClick() override;
    std::shared_ptr<agents::AgentConnection> connectAgent(const std::string& id) override;
    QCoro::Task<ScreenContext> describeScreen(bool wantsImage) override;

    void openForUser(const std::string& id);
    bool pressDismisses(const std::string& id) const;
    void takeKeyboardForShown();
    bool fieldAhead(const std::string& id, const std::string& state) const;
    enum class KeyboardNeed { none, field };
    KeyboardNeed keyboardNeed() const;
    void keyboardFollowsState();
    // Ends what the island holds for the user: the keyboard kept for a field or a command.
    void endKeyboardHolds();
    QString keycapText(const std::optional<spec::KeyCombo>& combo) const;

    // What the key routing asks (see KeyRoutingHost).
    bool isOwnKeyPress(const platform::KeyPress& press) override;
    quint64 keyboardWindowFor(const std::string& id) override;
    void shortcutPressed(const std::string& id) override;
    bool testsStates() override;
    bool testStateKey(const spec::KeyCombo& combo) override;
    void keysGrabbed() override;
    quint64 islandWindow() override;

    IslandPanel& m_panel;
    platform::Defaults& m_defaults;
    app::AgentSettings* m_agents;
    ControllerHost* m_host; // the defaults while no host is attached
    std::unique_ptr<TodayActivity> m_today;
    Log m_log;
    std::unique_ptr<WidgetRuntime> m_runtime;
    WidgetSettings m_settings;
    WidgetShortcuts m_shortcuts;
    std::optional<std::string> m_app;
    std::optional<std::string> m_url;
    // Today's figures are laid in when they change; the rest is brought up to date at each ask,
    // so a switch copies no figures.
    mutable WidgetRuntime::Values m_context{{"activity", core::JSONValue(WidgetRuntime::Values{})}};
    bool m_paused = false;
    bool m_testingStates = false;
    std::optional<std::string> m_previewID;
    int m_reloads = 0;
    QTimer m_activityTimer;
    QTimer m_activitySoon; // the refresh after a switch
    std::chrono::steady_clock::time_point m_activityAt{};
    KeyRouting m_keyRouting;
    std::optional<spec::KeyCombo> m_launcherHeldElsewhere;
    ControllerHost::DesktopKeys m_desktopKeys; // as last read
    bool m_readingDesktopKeys = false;
    bool m_readDesktopKeysAgain = false;
    int m_launcherPresses = 0;
    // The widget the island took the keyboard for, ahead of its field.
    std::optional<std::string> m_keyboardFor;
    KeyboardNeed m_keyboardNeed = KeyboardNeed::none;
    bool m_keyboardCheck = false; // a check of it is posted
    // The widget whose command the user started from the launcher, while it runs.
    std::optional<std::string> m_commandFor;
};

} // namespace tessellon::widgets
