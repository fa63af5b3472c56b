// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Action.h"
#include "IslandSpec/AppEntry.h"
#include "IslandSpec/Component.h"
#include "IslandSpec/KeyCombo.h"
#include "IslandSpec/WidgetChooser.h"
#include "IslandSpec/WidgetMatch.h"
#include "IslandSpec/WidgetRing.h"
#include "IslandSpec/WidgetSpec.h"
#include "Tessellon/Widgets/Model/IslandContent.h"
#include "Tessellon/Widgets/Model/IslandHosts.h"
#include "Tessellon/Widgets/Runtime/RuntimeHosts.h"
#include "Tessellon/Widgets/Runtime/Scheduler.h"
#include "Tessellon/Widgets/Runtime/WatchSources.h"
#include "TessellonCore/JSONValue.h"

#include <QByteArray>
#include <QObject>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessellon::agents {
class AgentConnection;
}
namespace tessellon::platform {
class FolderWatcher;
}
namespace tessellon::app {
class ImageStore;
class IslandModel;
}

namespace tessellon::widgets {

// The keeper of the loaded widgets: which widget the island shows and in which state, that
// widget's data, the tasks set aside, the widgets put away with their data, the dismissed
// widgets, the live watches and the agent connections of chat widgets. One per process, made
// by the widget controller on the island's model; it asks its host (the controller) and uses its
// services (the desktop's). Main thread only.
class WidgetRuntime : public QObject, private app::IslandWidgetHost {
    Q_OBJECT

public:
    using Values = core::JSONValue::Object;

    struct Loaded {
        spec::WidgetSpec spec;
        std::filesystem::path dir;
    };
    struct Paused {
        std::string id;
        std::string state;
        Values data;
        bool summoned = false;
        bool previewing = false;
    };
    struct Active {
        std::string id;
        std::string state;
        friend bool operator==(const Active&, const Active&) = default;
    };
    // How a widget is opened. The defaults are a request to use it; a preview passes preview
    // true and asTask false.
    struct Opening {
        std::optional<std::string> state;
        Values data;
        bool preview = false;
        bool asTask = true;
        bool replacing = false;
        bool enter = true;
        bool opensCard = true;
    };
    struct CommandOutcome {
        bool ok = false;
        std::string message;
    };
    using ScreenContext = widgets::ScreenContext;

    // The runtime is the island's widget host; `scheduler` and `sources` may be null for the real
    // timers and watch sources without desktop facilities.
    explicit WidgetRuntime(app::IslandModel& model, std::unique_ptr<Scheduler> scheduler = nullptr,
                           std::unique_ptr<WatchSources> sources = nullptr, QObject* parent = nullptr);
    ~WidgetRuntime() override;

    // Who the runtime asks (see RuntimeHost); none until the host attaches itself.
    void setHost(RuntimeHost* host);
    RuntimeHost* host() const;
    // What actions do on the desktop; until set, every such action fails. Held by the runtime and
    // by a listing of the applications under way.
    void setServices(std::shared_ptr<RuntimeServices> services);
    RuntimeServices& services() const { return *m_services; }
    // The launcher's widget id: the widget ring leaves it out.
    std::optional<std::string> launcher;

    // Whether the host counts the widget as on.
    bool isEnabled(const std::string& id) const;
    // The island window takes the keyboard when what it shows needs it.
    void takeKeyboard();

    // What is loaded and shown.
    const std::map<std::string, Loaded>& widgets() const { return m_widgets; }
    const std::vector<std::string>& errors() const { return m_errors; }
    const std::optional<Active>& active() const { return m_active; }
    const Values& data() const { return m_data; }
    bool previewing() const { return m_previewing; }
    bool summoned() const { return m_summoned; }
    // The shown state's entry actions are still under way (or queued).
    bool entering() const { return m_entering; }
    const std::vector<Paused>& paused() const { return m_paused; }
    const std::map<std::string, Paused>& putAside() const { return m_putAside; }
    const std::map<std::string, std::string>& dismissed() const { return m_dismissed; }
    const std::set<std::string>& visitors() const { return m_visitors; }
    const std::set<std::string>& switchedAside() const { return m_switchedAside; }
    const std::map<std::string, std::shared_ptr<agents::AgentConnection>>& conversations() const { return m_conversations; }
    std::set<std::string>& asking() { return m_asking; }
    std::set<std::string>& closeAfterAnswer() { return m_closeAfterAnswer; }
    WatchSources& sources() { return *m_sources; }
    const spec::WidgetChooser& chooser() const { return m_chooser; }
    // The fingerprint of everything below each widget root as the last load found it, in the
    // order of the host's roots; compared only with other fingerprints.
    using Stamps = std::vector<std::string>;
    const Stamps& stamps() const { return m_stamp; }
    const platform::FolderWatcher* folderWatch() const { return m_folderWatch.get(); }

    // A widget is shown and it was opened as a task or its state is a task state.
    bool showingTask() const;
    // The context with the watches' values laid over it.
    Values fullContext() const;

    // Loading: reads the widget roots and applies what they hold before it returns, unless
    // nothing below them changed since the last load and `force` is false. The folder watch's
    // reports read on the scheduler's worker instead (see reloadInBackground).
    void reloadIfChanged(bool force);

    // Quitting: no script starts any more, the pending timers go, and every script under way
    // ends within the deadline with its whole process group (ScriptRunner::stop). The island
    // keeps what it shows.
    void stop(std::chrono::milliseconds deadline);

    // Choosing, opening and leaving.
    void evaluate();
    // The host's context changed (the front application, say): evaluates, unless no loaded widget
    // has a condition on a key that changed since the last evaluation. Then nothing can be chosen,
    // started, dismissed or watched otherwise, and only the shown widget takes the new values.
    void contextChanged();
    // False when it was refused before anything changed: the widget is not loaded, or it lacks
    // the named state.
    bool open(const std::string& id, const Opening& how);
    bool open(const std::string& id); // a request to use it
    void go(const std::string& id, const std::string& state, bool enter = true, bool opensCard = true);
    void putAway(const std::string& id);
    void resume(const Paused& entry);
    void endTask(const std::string& id);
    void hide();
    void dismiss(const std::string& how);
    bool isAlive(const std::string& id) const;
    void endConversation(const std::string& id);
    void dropWarmAgents();

    // Rendering.
    std::optional<spec::WidgetRing> ring() const;
    std::optional<app::IslandContent> previewContent(const std::string& id, const std::string& state) const;

    // Switching and delivering.
    bool switchWidget(int step);
    void deliver(const std::string& id, const Values& values, const std::optional<std::string>& state);
    std::optional<core::JSONValue> field(const std::string& id, const std::string& key) const;

    // Actions: the list form starts at the next turn of the event loop and returns at once; the
    // single form answers whether the list may go on.
    void perform(std::vector<spec::Action> actions, Values item);
    QCoro::Task<bool> perform(spec::Action action, Values item);
    QCoro::Task<bool> run(spec::Action::Run action);
    // Asks the widget's coding agent the filled question and streams the exchange into its data.
    QCoro::Task<bool> ask(spec::Action::Ask action, std::string question);
    void hideLater(const std::string& id, double seconds);

    // The island's search: at most six matches for the typed text, and running a picked one.
    std::vector<spec::WidgetMatch> searchWidgets(const std::string& text);
    void runMatch(const spec::WidgetMatch& match);
    // Why the typed inputs of a command match are refused; none when they may run.
    std::optional<std::string> checkMatch(const spec::WidgetMatch& match) const;
    // The application list: read at the first search, then again on a worker thread at the first
    // search after a minute (that search still gets the older list), so the services'
    // installedApplications runs off the main thread too. The list is replaced only from the
    // event loop, so the reference holds for the caller's own work.
    const std::vector<spec::AppEntry>& installedApps();
    // The entry that stands for this application itself in the search.
    static constexpr const char* selfApp = "sh.tessellon.Tessellon";

    // What a key that acts does, decided from what shows when the keys are evaluated.
    struct KeyAction {
        enum class Kind { cancelFill, binding, dismiss, collapse, openSettings, switchWidget };
        Kind kind = Kind::binding;
        std::string id;                    // the widget shown then (none for cancelFill)
        std::vector<spec::Action> actions; // a binding's
        int step = 0;                      // switchWidget's
        std::optional<spec::KeyCombo> key; // a binding's key, once pressed
    };
    // A key the controller did not take (heard, not grabbed): whether it was used and should be
    // withheld.
    bool handle(const spec::KeyCombo& key);
    // A key that acts if pressed now, and what it does. A plain key (no Control, Alt or Super)
    // with the pointer away from the island acts only while the island's window has the keyboard
    // (onlyWithKeyboard): typed into another window it is that window's.
    struct KeyUse {
        spec::KeyCombo combo;
        KeyAction action;
        bool onlyWithKeyboard = false;
    };
    // The keys that act if pressed now: the shown state's bindings that may act (but
    // "nothing_copied" ones, whose key goes on first), Escape, the settings key and the switching
    // keys while the island is in use, Escape while a command's phrase is filled. Changes with the
    // shown widget and state, the card, the pointer over the island and the search filling a phrase.
    std::vector<KeyUse> keyActions() const;
    std::vector<spec::KeyCombo> actingKeys() const;
    // Does what keyActions decided for a press of `key`, whatever changed since, as long as the
    // widget it was decided for still shows.
    void act(const spec::KeyCombo& key, const KeyAction& action);
    // Runs one of a widget's commands with checked inputs; `stay` keeps the widget on screen
    // (true), lets it go after a moment (false) or leaves it to the state (none).
    QCoro::Task<CommandOutcome> runCommand(std::string id, std::string command, Values inputs, std::optional<bool> stay);

    // The actions of the first text input among the components (rows and stacks searched
    // depth first; groups and lists not).
    static std::optional<std::vector<spec::Action>> input(const std::vector<spec::Component>& components);
    // The stamp of the values a widget's show_when reads, compared only with other stamps.
    static std::string inputs(const spec::WidgetSpec& spec, const core::JSONValue& data);

    // Where a widget's scripts keep scratch files: private to the user.
    static std::filesystem::path scratchFolder(const std::string& id);

signals:
    // After every load, with what it loaded.
    void reloaded();
    // Escape while the search fills a command's phrase: the search goes back to its results.
    void cancelFill();
    // A widget came to show or went, another took its place, or the shown one became a preview
    // or stopped being one.
    void activeChanged();
    // The shown widget or its state changed (after activeChanged when the widget did).
    void stateChanged();
    // The shown state's entry actions ended while it is still the state shown.
    void entered();

private:
    // What the island hands over (see IslandWidgetHost).
    void islandClicked(const std::vector<spec::Action>& actions, const Values& item) override;
    void islandClosed() override;
    void islandClickedOutside() override;
    void islandSwitched(int step) override;
    void islandExpanded() override;
    QString islandAskLabel() override;
    std::vector<spec::WidgetMatch> islandSearch(const QString& text) override;
    void islandRunMatch(const spec::WidgetMatch& match) override;
    std::optional<QString> islandCheckMatch(const spec::WidgetMatch& match) override;

    // What a read of the widget roots found; made off the main thread by the background reload.
    struct Reading;
    // Everything a load reads from the disk, and nothing of the runtime's: it runs on any thread.
    // Nothing but the roots is read when the fingerprint equals `known` and `force` is false.
    static Reading readRoots(const std::vector<std::filesystem::path>& roots, const Stamps& known, bool force);
    // A reload for a report of the folder watch: the roots are read (whether or not their
    // fingerprint changed) on the scheduler's worker and the result applies from the event loop
    // while no later load has been made, unless the fingerprint and every widget.json are those
    // loaded already. A report that comes while a read is under way starts one more read when it
    // ends, so the last change is always read.
    void reloadInBackground();
    void apply(Reading reading);
    // Notes what the loaded widgets' conditions read (m_conditionKeys).
    void noteConditionKeys();
    void watchRoots(const std::vector<std::filesystem::path>& roots);
    void updateNeededScripts(const std::optional<core::JSONValue>& data);
    void setActive(std::optional<Active> active);
    void render();
    void clear();
    void dismissLater(double seconds);
    void cancelDismissal();
    void cancelHides(const std::string& id);
    void warmAgent(const spec::WidgetSpec& spec);
    // Whether the widget shown may run its actions (RuntimeHost::widgetTrusted).
    bool mayAct() const;
    // Whether `key` may act wherever the keyboard is: it carries Control, Alt or Super, it is
    // Escape while the island is in use (`inUse`), or the pointer is over the island. Any other
    // key acts only while the island's window has the keyboard.
    bool actsFromAnyWindow(const spec::KeyCombo& key, bool inUse) const;
    void performLater(std::vector<spec::Action> actions, Values item);
    // The shown state's entry actions, run as performLater does; `entering` until they end.
    void enterLater(std::vector<spec::Action> actions);
    QCoro::Task<> enterList(std::vector<spec::Action> actions, std::uint64_t entry);
    QCoro::Task<> performList(std::vector<spec::Action> actions, Values item);
    // What a key does: done after what the keys pressed before it did has ended (their actions
    // too), so keys pressed in a row take effect in that order; a later press of the same binding
    // takes the place of one still waiting.
    void queueKeyAction(KeyAction action);
    QCoro::Task<> runKeyActions();
    const Loaded* loaded(const std::string& id) const;
    const spec::StateSpec* stateOf(const std::string& id, const std::string& state) const;
    core::JSONValue templateData(const Values& item) const;
    // The widget's preview data when it is an object; empty otherwise.
    Values previewData(const std::string& id) const;
    std::filesystem::path baseFolder() const;

    app::IslandModel& m_model;
    RuntimeHost* m_host; // the defaults while no host is attached
    std::shared_ptr<RuntimeServices> m_services;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<WatchSources> m_sources;
    std::map<std::string, Loaded> m_widgets;
    // The first pieces of the data paths the loaded widgets' conditions read; a switch that
    // changes none of them re-evaluates nothing. Made again whenever the widgets are.
    std::set<std::string, std::less<>> m_conditionKeys;
    bool m_conditionsReadAll = false;
    std::vector<std::string> m_errors;
    std::optional<Active> m_active;
    bool m_previewing = false;
    Values m_data;
    // What a preview lays over the context and the watch values on every refresh: its preview
    // data, then the data its caller gave.
    Values m_previewOverlay;
    Scheduler::Handle m_dismissTimer = 0;
    std::unique_ptr<platform::FolderWatcher> m_folderWatch;
    Stamps m_stamp;
    std::vector<std::pair<std::filesystem::path, std::string>> m_texts; // the widget.json files loaded
    std::uint64_t m_loads = 0;  // counts the loads asked for; a background read applies only as the latest
    bool m_reading = false;     // a background read is under way
    bool m_readAgain = false;   // the folder watch reported a change while it was
    bool m_summoned = false;
    bool m_entering = false;
    std::uint64_t m_entries = 0; // counts the states entered; an entry ends only as the latest
    std::deque<KeyAction> m_keyActions; // what keys pressed do, still to start
    bool m_runningKeyActions = false;
    std::vector<Paused> m_paused;
    std::map<std::string, Paused> m_putAside;
    spec::WidgetChooser m_chooser;
    // The host's context and the chooser's ambient widget at the last evaluation.
    std::optional<Values> m_evaluatedContext;
    std::optional<std::string> m_evaluatedAmbient;
    std::map<std::string, std::string> m_dismissed;
    std::map<std::string, std::shared_ptr<agents::AgentConnection>> m_conversations;
    std::set<std::string> m_asking;
    std::set<std::string> m_closeAfterAnswer;
    std::set<std::string> m_visitors;
    std::set<std::string> m_switchedAside;
    std::map<std::string, std::vector<Scheduler::Handle>> m_hides; // pending hideLater timers by widget
    std::optional<std::pair<std::vector<spec::AppEntry>, std::chrono::milliseconds>> m_apps;
    bool m_listingApps = false;
    std::unique_ptr<QThreadPool> m_appLister; // waits for a listing under way when it goes
};

} // namespace tessellon::widgets
