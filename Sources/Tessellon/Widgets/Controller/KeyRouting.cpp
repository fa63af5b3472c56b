// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Controller/KeyRouting.h"

#include "Platform/KeyTap.h"
#include "Tessellon/Widgets/Controller/WidgetSettings.h"
#include "Tessellon/Widgets/Controller/WidgetShortcuts.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include <QLoggingCategory>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace tessellon::widgets {

namespace {

Q_LOGGING_CATEGORY(routingLog, "sh.tessellon.app.widgets.keys")

bool contains(const std::vector<spec::KeyCombo>& combos, const spec::KeyCombo& combo)
{
    return std::find(combos.begin(), combos.end(), combo) != combos.end();
}

} // namespace

struct KeyRouting::Decided {
    enum class Kind { shortcut, record, island };
    Kind kind = Kind::island;
    std::string id;                   // a shortcut's widget
    WidgetRuntime::KeyAction action;  // an island key's
    quint64 focus = 0;                // the window that takes the keyboard before the next key
};

struct KeyRouting::KeyInterest {
    std::mutex mutex;
    bool everyKey = true;
    bool decidingKeys = false; // modifiers with a named key, as a recording takes them
    std::vector<spec::KeyCombo> combos;
    // Taken from the tap: a press of one comes to the decider, so hearing it too would act twice.
    std::vector<spec::KeyCombo> taken;
    // The receiver while the routing lives; heard keys are posted to it only under the lock, so
    // none is posted once the routing has let go.
    QObject* target = nullptr;
    KeyRoutingHost* host = nullptr; // with target
    // What each taken key does. A key given back keeps its last meaning: a press the server
    // handed us while it was still taken may be read after it was given back.
    std::unordered_map<spec::KeyCombo, Decided> decided;

    // A press of a taken key, on the tap's thread: it acts as published, posted to the routing in
    // the order pressed.
    platform::KeyDecision decide(const platform::KeyPress& press, const QPointer<KeyRouting>& routing)
    {
        std::lock_guard lock(mutex);
        if (!target || !press.isKnown || host->isOwnKeyPress(press))
            return {};
        const auto found = decided.find(press.combo);
        if (found == decided.end())
            return {};
        QMetaObject::invokeMethod(
            target,
            [routing, combo = press.combo, what = found->second] {
                if (routing)
                    routing->acted(combo, what);
            },
            Qt::QueuedConnection);
        return {true, found->second.focus};
    }

    // Posts the call that `make` gives to the receiver when the key can act; the tap's thread
    // calls it. The call is made only then: most keys can do nothing and cost no copy of the press.
    template <typename Make>
    void post(const spec::KeyCombo& combo, Make&& make)
    {
        std::lock_guard lock(mutex);
        const bool deciding = decidingKeys && !combo.modifiers.empty() && combo.isNamed();
        if (!target || !(everyKey || deciding || contains(combos, combo)) || contains(taken, combo))
            return;
        QMetaObject::invokeMethod(target, make(), Qt::QueuedConnection);
    }
};

KeyRouting::KeyRouting(KeyRoutingHost& host, QObject& receiver, WidgetRuntime& runtime, app::IslandModel& island,
                       const WidgetSettings& settings, WidgetShortcuts& shortcuts, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_receiver(receiver)
    , m_runtime(runtime)
    , m_island(island)
    , m_settings(settings)
    , m_shortcuts(shortcuts)
{
    // Everything the island's keys hang on.
    connect(&m_runtime, &WidgetRuntime::stateChanged, this, &KeyRouting::updateActingGrabs);
    connect(&m_island, &app::IslandModel::contentSet, this, &KeyRouting::updateActingGrabs);
    connect(&m_island, &app::IslandModel::isExpandedChanged, this, &KeyRouting::updateActingGrabs);
    connect(&m_island, &app::IslandModel::hoveringChanged, this, &KeyRouting::updateActingGrabs);
    connect(&m_island, &app::IslandModel::fillingCommandChanged, this, &KeyRouting::updateActingGrabs);
}

KeyRouting::~KeyRouting()
{
    detach();
}

void KeyRouting::detach()
{
    // Keys heard on the tap's thread from now on reach nothing (a call may be under way there
    // while the tap lets go of us); then the tap lets go of us and our shortcuts.
    if (m_keyInterest) {
        std::lock_guard lock(m_keyInterest->mutex);
        m_keyInterest->target = nullptr;
        m_keyInterest->host = nullptr;
    }
    attach(nullptr);
}

void KeyRouting::publishInterest()
{
    if (!m_keyInterest)
        return;
    // What a press of each taken key does: a shortcut (recorded while a recording waits), or the
    // island's key as the runtime decides it now.
    std::vector<std::pair<spec::KeyCombo, Decided>> decided;
    if (m_shortcuts.recording()) {
        for (const auto& combo : m_grabbed)
            decided.emplace_back(combo, Decided{Decided::Kind::record, {}, {}, 0});
    } else {
        const auto shortcutOf = m_shortcuts.table();
        const auto on = m_settings.switchRule();
        for (const auto& [id, widget] : m_runtime.widgets()) { // ascending ids: the first one wins
            const auto bound = shortcutOf(id);
            if (!bound || !contains(m_grabbed, *bound) || !on(id))
                continue;
            if (std::any_of(decided.begin(), decided.end(), [&](const auto& entry) { return entry.first == *bound; }))
                continue;
            decided.emplace_back(*bound, Decided{Decided::Kind::shortcut, id, {}, m_host.keyboardWindowFor(id)});
        }
        for (const auto& [combo, action] : m_actingActions)
            if (contains(m_acting, combo))
                decided.emplace_back(combo, Decided{Decided::Kind::island, {}, action, 0});
    }
    std::lock_guard lock(m_keyInterest->mutex);
    for (auto& [combo, what] : decided)
        m_keyInterest->decided.insert_or_assign(combo, std::move(what));
    m_keyInterest->everyKey = m_host.testsStates() || m_runtime.active();
    // A recording hears the keys that would decide it: those another program holds never reach
    // our window.
    m_keyInterest->decidingKeys = m_shortcuts.recording().has_value();
    m_keyInterest->combos = m_unheld;
    m_keyInterest->taken = m_grabbed;
    m_keyInterest->taken.insert(m_keyInterest->taken.end(), m_acting.begin(), m_acting.end());
    m_keyInterest->taken.insert(m_keyInterest->taken.end(), m_asideKeys.begin(), m_asideKeys.end());
}

void KeyRouting::standAside(bool aside)
{
    if (aside == m_aside)
        return;
    m_aside = aside;
    if (!aside) {
        m_asideKeys.clear();
        updateGrabs();
        return;
    }
    if (!m_keys)
        return;
    // An asynchronous grab would take our own input of the key from the window in front, and as
    // ours it does nothing here: it would be lost.
    m_asideKeys = m_grabbed;
    m_asideKeys.insert(m_asideKeys.end(), m_acting.begin(), m_acting.end());
    for (const auto& combo : m_asideKeys)
        m_keys->ungrab(combo);
    m_grabbed.clear();
    m_acting.clear();
    m_actingOn.clear();
    m_actingWanted.clear();
    // The server has let them go before the sender may send.
    m_keys->settle();
    publishInterest();
}

void KeyRouting::attach(platform::KeyTap* keys)
{
    if (m_keys) {
        for (const auto& combo : m_grabbed)
            m_keys->ungrab(combo);
        for (const auto& combo : m_acting)
            m_keys->ungrab(combo);
        m_keys->setListener({});
        m_keys->setDecider({});
    }
    if (m_keyInterest) {
        std::lock_guard lock(m_keyInterest->mutex);
        m_keyInterest->decided.clear();
    }
    m_grabbed.clear();
    m_acting.clear();
    m_actingOn.clear();
    m_actingWanted.clear();
    m_actingElsewhere.clear();
    m_switchingElsewhere.clear();
    m_unheld.clear();
    m_keys = keys;
    if (!m_keys)
        return;
    QPointer<KeyRouting> self(this);
    if (!m_keyInterest) {
        m_keyInterest = std::make_shared<KeyInterest>();
        m_keyInterest->target = &m_receiver;
        m_keyInterest->host = &m_host;
        connect(&m_runtime, &WidgetRuntime::activeChanged, this, &KeyRouting::publishInterest);
    }
    // The keys we hold: decided on the tap's thread from what was published, and withheld.
    m_keys->setDecider([self, interest = m_keyInterest](const platform::KeyPress& press) { return interest->decide(press, self); });
    // Everything else is heard, never withheld; it arrives on the tap's thread.
    m_keys->setListener([self, interest = m_keyInterest](const platform::KeyPress& press) {
        if (!press.isKnown || press.isRepeat)
            return;
        interest->post(press.combo, [&self, &press] {
            return [self, press] {
                if (!self || self->m_host.isOwnKeyPress(press))
                    return;
                if (contains(self->m_grabbed, press.combo) || contains(self->m_acting, press.combo))
                    return;
                // A grab that failed because another program holds the keys: they are that program's.
                if (!self->m_shortcuts.recording()
                    && (contains(self->m_heldElsewhere, press.combo) || contains(self->m_switchingElsewhere, press.combo)))
                    return;
                self->keyPressed(press.combo, false);
            };
        });
    });
    updateGrabs();
}

void KeyRouting::updateGrabs()
{
    if (!m_keys)
        return;
    if (m_aside) {
        publishInterest();
        return;
    }
    std::vector<spec::KeyCombo> wanted;
    auto want = [&](const std::optional<spec::KeyCombo>& combo) {
        if (combo && std::find(wanted.begin(), wanted.end(), *combo) == wanted.end())
            wanted.push_back(*combo);
    };
    const auto shortcutOf = m_shortcuts.table();
    const auto on = m_settings.switchRule();
    // The switching keys act only while the island is in use: they are its keys (keyActions).
    for (const auto& [id, widget] : m_runtime.widgets())
        if (on(id))
            want(shortcutOf(id));
    // A key held for the island that became a shortcut stays taken, as the shortcut's.
    for (const auto& combo : m_grabbed)
        if (!contains(wanted, combo) && !contains(m_acting, combo))
            m_keys->ungrab(combo);
    std::vector<spec::KeyCombo> grabbed;
    m_heldElsewhere.clear();
    for (const auto& combo : wanted) {
        if (contains(m_grabbed, combo) || contains(m_acting, combo)) {
            // A shortcut acts wherever the keyboard is.
            if (const auto where = m_actingOn.find(combo); where != m_actingOn.end() && where->second != 0)
                m_keys->grab(combo);
            std::erase(m_acting, combo);
            m_actingOn.erase(combo);
            std::erase_if(m_actingWanted, [&combo](const auto& entry) { return entry.first == combo; });
            grabbed.push_back(combo);
            continue;
        }
        const auto result = m_keys->grab(combo);
        if (result == platform::GrabResult::grabbed)
            grabbed.push_back(combo);
        else if (result == platform::GrabResult::heldByAnotherProgram)
            m_heldElsewhere.push_back(combo);
    }
    m_unheld.clear();
    for (const auto& combo : wanted)
        if (std::find(grabbed.begin(), grabbed.end(), combo) == grabbed.end()
            && std::find(m_heldElsewhere.begin(), m_heldElsewhere.end(), combo) == m_heldElsewhere.end())
            m_unheld.push_back(combo);
    m_grabbed = std::move(grabbed);
    m_host.keysGrabbed();
    publishInterest();
    // A shortcut given back may be one of the island's keys now.
    updateActingGrabs();
}

void KeyRouting::updateActingGrabs()
{
    if (!m_keys)
        return;
    std::vector<std::pair<spec::KeyCombo, quint64>> wanted;
    m_actingActions.clear();
    const quint64 island = m_host.islandWindow();
    // A recording takes its keys in the main window.
    if (!m_shortcuts.recording())
        for (auto& use : m_runtime.keyActions()) {
            if (contains(m_grabbed, use.combo) || (use.onlyWithKeyboard && island == 0))
                continue;
            wanted.emplace_back(use.combo, use.onlyWithKeyboard ? island : 0);
            m_actingActions.emplace_back(use.combo, std::move(use.action));
        }
    if (m_aside) {
        for (const auto& entry : wanted)
            if (!contains(m_asideKeys, entry.first))
                m_asideKeys.push_back(entry.first);
        publishInterest();
        return;
    }
    // Unchanged: a key another program holds is not asked for again at every render; what the
    // keys do may have changed all the same.
    if (wanted == m_actingWanted) {
        publishInterest();
        return;
    }
    m_actingWanted = wanted;
    const auto shortcutOf = m_shortcuts.table();
    const auto previous = shortcutOf("switch.previous");
    const auto next = shortcutOf("switch.next");
    const auto isWanted = [&wanted](const spec::KeyCombo& combo) {
        return std::any_of(wanted.begin(), wanted.end(), [&combo](const auto& entry) { return entry.first == combo; });
    };
    for (const auto& combo : m_acting)
        if (!isWanted(combo)) {
            m_keys->ungrab(combo);
            m_actingOn.erase(combo);
        }
    std::vector<spec::KeyCombo> acting;
    std::vector<spec::KeyCombo> elsewhere;
    for (const auto& [combo, where] : wanted) {
        if (contains(m_acting, combo) && m_actingOn[combo] == where) {
            acting.push_back(combo);
            continue;
        }
        // Taken elsewhere before, it moves: the press between goes where the server sends it.
        const auto result = m_keys->grab(combo, where);
        if (result == platform::GrabResult::grabbed) {
            acting.push_back(combo);
            m_actingOn[combo] = where;
            continue;
        }
        m_actingOn.erase(combo);
        if (result == platform::GrabResult::heldByAnotherProgram && ((previous && combo == *previous) || (next && combo == *next))) {
            // The switching keys are shortcuts: another program's, when it holds them.
            if (!contains(m_switchingElsewhere, combo))
                m_switchingElsewhere.push_back(combo);
        } else if (result == platform::GrabResult::heldByAnotherProgram) {
            // Heard and acted on as before; the press goes where that program's grab sends it.
            if (!contains(m_actingElsewhere, combo))
                qCWarning(routingLog).noquote() << QString::fromStdString(combo.symbol())
                                                << "is held by another program: it reaches that program too";
            elsewhere.push_back(combo);
        }
    }
    m_acting = std::move(acting);
    m_actingElsewhere = std::move(elsewhere);
    publishInterest();
}

void KeyRouting::acted(const spec::KeyCombo& combo, const Decided& decided)
{
    struct Swallowable {
        bool& flag;
        bool was;
        Swallowable(bool& f) : flag(f), was(std::exchange(f, true)) {}
        ~Swallowable() { flag = was; }
    } swallowable(m_pressSwallowable);
    switch (decided.kind) {
    case Decided::Kind::record:
        m_shortcuts.record(combo);
        return;
    case Decided::Kind::shortcut:
        m_host.shortcutPressed(decided.id);
        if (decided.focus != 0 && m_keys) {
            // Once what opening asked for has run: the keys typed since are heard as typed into
            // the island, which has the keyboard by then.
            QMetaObject::invokeMethod(
                this, [keys = m_keys] { if (keys) keys->resumeListening(); }, Qt::QueuedConnection);
        }
        return;
    case Decided::Kind::island:
        if (!m_host.testStateKey(combo))
            m_runtime.act(combo, decided.action);
        return;
    }
}

bool KeyRouting::holdsKeys() const
{
    return m_keys && m_keys->isSupported();
}

bool KeyRouting::keyPressed(const spec::KeyCombo& combo, bool canSwallow)
{
    // A press may come inside another (an action that runs an event loop): each restores the last.
    struct Swallowable {
        bool& flag;
        bool was;
        Swallowable(bool& f, bool now) : flag(f), was(std::exchange(f, now)) {}
        ~Swallowable() { flag = was; }
    } swallowable(m_pressSwallowable, canSwallow);
    // A recording takes keys from the main window while it has the focus; of the tap's presses
    // only the combinations we hold are kept from that window, so only those are recorded here.
    if (m_shortcuts.recording()) {
        if (!canSwallow)
            refuseIfHeldElsewhere(combo);
        return canSwallow && m_shortcuts.record(combo);
    }
    const auto shortcutOf = m_shortcuts.table();
    const auto on = m_settings.switchRule();
    for (const auto& [id, widget] : m_runtime.widgets()) { // ascending ids
        const auto bound = shortcutOf(id);
        if (!bound || !(*bound == combo))
            continue;
        if (!on(id))
            continue;
        m_host.shortcutPressed(id);
        return canSwallow;
    }
    if (m_host.testStateKey(combo))
        return true;
    const bool used = m_runtime.handle(combo);
    return used && canSwallow;
}

// A deciding combination heard while recording but never delivered to us: when another program
// holds it, the recording says so instead of waiting for keys that cannot come.
void KeyRouting::refuseIfHeldElsewhere(const spec::KeyCombo& combo)
{
    if (!m_keys || combo.modifiers.empty() || !combo.isNamed())
        return;
    if (contains(m_grabbed, combo) || contains(m_acting, combo))
        return;
    const auto result = m_keys->grab(combo);
    if (result == platform::GrabResult::grabbed) {
        m_keys->ungrab(combo); // free after all: the window's own key press records it
        return;
    }
    if (result != platform::GrabResult::heldByAnotherProgram)
        return;
    m_shortcuts.refuse(combo);
}

} // namespace tessellon::widgets

#include "moc_KeyRouting.cpp"
