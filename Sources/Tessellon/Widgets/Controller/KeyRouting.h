// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/KeyCombo.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessellon::platform {
class KeyTap;
struct KeyPress;
} // namespace tessellon::platform

namespace tessellon::app {
class IslandModel;
}

namespace tessellon::widgets {

class WidgetSettings;
class WidgetShortcuts;

// What the key routing asks of the widget controller, its one host. Called on the main thread
// only, while a press is routed or the held keys change; a host may read the routing but must not
// destroy it while it is called.
class KeyRoutingHost {
public:
    // Whether a key press is this program's own synthetic input. Also called on the key tap's
    // thread, while the routing is attached.
    virtual bool isOwnKeyPress(const platform::KeyPress& press) = 0;
    // The window that takes the keyboard at once when the user opens widget `id` now (by its
    // shortcut): keys typed right after the shortcut must find it. 0 when it would not take it.
    virtual quint64 keyboardWindowFor(const std::string& id) = 0;
    // The shortcut of widget `id`, which is on, was pressed.
    virtual void shortcutPressed(const std::string& id) = 0;
    // Whether the state tester is on: every key may then act.
    virtual bool testsStates() = 0;
    // A press the state tester may use; true when it used it.
    virtual bool testStateKey(const spec::KeyCombo& combo) = 0;
    // After the keys held from other programs were taken again (see heldElsewhere).
    virtual void keysGrabbed() = 0;
    // The island's window: a plain key with the pointer away is taken there, so that the display
    // server gives it to us only while that window has the keyboard. 0 without one: such a key
    // is never taken.
    virtual quint64 islandWindow() = 0;

protected:
    ~KeyRoutingHost() = default;
};

// Which presses of the key tap reach the widgets: the shortcuts in use are taken from the tap (and
// given back when they are no longer in use), and so are the keys the island would act on now
// (WidgetRuntime::keyActions), taken only while they act; a plain key with the pointer away from
// the island is taken on the island's window, which the server lets act only while that window
// has the keyboard, so a key typed into another window is that window's whatever this program
// has seen of the focus yet. The tap's grabs are asynchronous, so
// what is taken is exactly what acts: each taken key's meaning is published to the tap's thread
// with the grabs, and a press is decided there at once from it, never by waiting for the main
// thread. It acts (posted to the main thread as a call that acts, in the order pressed, whatever
// changed meanwhile) and reaches no window; a key not taken goes on to the window in front at
// once. Every other press is only listened to, and reaches the main thread only when it can do
// something (a widget shows, the state tester is on, a recording waits, a shortcut we could not
// hold). A press means, in order: a recording, a widget's shortcut, the state tester's digits, the
// runtime's keys. Lets go of the tap when it ends (a tap destroyed before it is left alone).
// Main thread only, but for the tap's listener and decider.
class KeyRouting : public QObject {
    Q_OBJECT

public:
    // Heard keys that can act are posted to `receiver` (the controller), on the main thread.
    KeyRouting(KeyRoutingHost& host, QObject& receiver, WidgetRuntime& runtime, app::IslandModel& island,
               const WidgetSettings& settings, WidgetShortcuts& shortcuts, QObject* parent = nullptr);
    ~KeyRouting() override;

    // Lets go of the tap attached before, and takes `keys` (none: nothing).
    void attach(platform::KeyTap* keys);
    // Keys heard on the tap's thread from now on reach nothing, and the tap is let go of.
    void detach();
    // A key tap is attached that can hold shortcuts back from the application in front.
    bool holdsKeys() const;
    // Takes the shortcuts in use from the tap again, after the settings or the widgets changed.
    void updateGrabs();
    // The shortcuts in use that another program holds: never acted on.
    const std::vector<spec::KeyCombo>& heldElsewhere() const { return m_heldElsewhere; }
    // Tells the tap's thread which heard keys can act now, and what each taken key does.
    void publishInterest();
    // Takes the keys the island would act on now, and gives back those it would not; called on
    // every change of the shown widget, its state, the card, the pointer over the island, the
    // island's keyboard and the search's filling of a phrase.
    void updateActingGrabs();
    // The keys the island would act on that are taken now (the shortcuts aside).
    const std::vector<spec::KeyCombo>& actingGrabbed() const { return m_acting; }
    // The keys it would act on that another program holds: heard and acted on, that program's grab
    // keeps them from the window in front.
    const std::vector<spec::KeyCombo>& actingHeldElsewhere() const { return m_actingElsewhere; }

    // While our own synthetic input goes out, nothing is taken from the tap: those keys reach the
    // window in front as the user's would (the user's own presses of them too, and they do nothing
    // here). Returns once the server has the keys given back; standing aside no more takes the
    // keys in use again.
    void standAside(bool aside);
    bool standsAside() const { return m_aside; }

    // True when the press was used; `canSwallow` says whether it can be withheld.
    bool keyPressed(const spec::KeyCombo& combo, bool canSwallow);
    // Whether the press being handled may be withheld.
    bool pressCanBeWithheld() const { return m_pressSwallowable; }

private:
    // What a taken key does, as last published.
    struct Decided;
    void refuseIfHeldElsewhere(const spec::KeyCombo& combo);
    // A taken key was pressed and decided on the tap's thread: it acts now, as decided.
    void acted(const spec::KeyCombo& combo, const Decided& decided);

    KeyRoutingHost& m_host;
    QObject& m_receiver;
    WidgetRuntime& m_runtime;
    app::IslandModel& m_island;
    const WidgetSettings& m_settings;
    WidgetShortcuts& m_shortcuts;
    QPointer<platform::KeyTap> m_keys;
    std::vector<spec::KeyCombo> m_grabbed;
    std::vector<spec::KeyCombo> m_unheld; // wanted but not grabbed: heard instead
    std::vector<spec::KeyCombo> m_heldElsewhere; // wanted, but another program's: never acted on
    std::vector<spec::KeyCombo> m_acting; // the island's keys taken now, none of them a shortcut
    std::vector<std::pair<spec::KeyCombo, quint64>> m_actingWanted; // as last asked for, with where
    std::unordered_map<spec::KeyCombo, quint64> m_actingOn; // where each of m_acting is taken (0: everywhere)
    std::vector<spec::KeyCombo> m_actingElsewhere;
    std::vector<spec::KeyCombo> m_switchingElsewhere; // switching keys another program holds: never acted on
    std::vector<std::pair<spec::KeyCombo, WidgetRuntime::KeyAction>> m_actingActions; // as last asked for
    bool m_aside = false;
    std::vector<spec::KeyCombo> m_asideKeys; // what would be taken but for standing aside: unheard
    // Whether the press being handled may be withheld (the runtime's canSwallow answers it).
    bool m_pressSwallowable = false;

    // Which heard keys can do anything, read on the key tap's thread: every key while a widget
    // shows or test states are on; otherwise only shortcuts we could not hold. The rest (most
    // typing) never wakes the main thread.
    struct KeyInterest;
    std::shared_ptr<KeyInterest> m_keyInterest;
};

} // namespace tessellon::widgets
