// SPDX-License-Identifier: MIT
// Keys in the island and running a widget's commands.
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include "Tessellon/Widgets/Model/IslandModel.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <utility>

namespace tessellon::widgets {

namespace {

using core::JSONValue;

const spec::KeyCombo& escape()
{
    static const spec::KeyCombo combo = *spec::KeyCombo::parse("esc");
    return combo;
}

const spec::KeyCombo& settingsKey()
{
    static const spec::KeyCombo combo = *spec::KeyCombo::parse("cmd+,");
    return combo;
}

bool hasActingModifier(const spec::KeyCombo& key)
{
    using Modifier = spec::KeyCombo::Modifier;
    return std::any_of(key.modifiers.begin(), key.modifiers.end(), [](Modifier modifier) {
        return modifier == Modifier::command || modifier == Modifier::control || modifier == Modifier::option;
    });
}

} // namespace

// The one rule for a key typed while another window may have the keyboard: a plain key is that
// window's unless the pointer is over the island.
bool WidgetRuntime::actsFromAnyWindow(const spec::KeyCombo& key, bool inUse) const
{
    return hasActingModifier(key) || (key == escape() && inUse) || m_model.hovering();
}

bool WidgetRuntime::handle(const spec::KeyCombo& key)
{
    if (m_model.fillingCommand() && key == escape()) {
        emit cancelFill();
        return true;
    }
    if (!m_active)
        return false;
    const Active shown = *m_active;
    const bool inUse = showingTask() || m_model.isExpanded();
    auto logKey = [&] {
        if (!m_previewing)
            m_host->logWidgetUsage(shown.id, "key", {{"state", shown.state}, {"key", key.symbol()}});
    };

    const spec::Rendered::Key* binding = nullptr;
    if (const auto* content = m_model.content()) {
        const auto& keys = content->rendered.keys;
        const auto found = std::find_if(keys.begin(), keys.end(), [&](const auto& bound) { return bound.combo == key; });
        if (found != keys.end())
            binding = &*found;
    }

    if (!binding) {
        if (key == escape() && inUse) {
            logKey();
            if (showingTask()) {
                dismiss("esc");
            } else if (m_model.isExpanded()) {
                m_model.setExpanded(false);
                m_model.openedByHover = false;
            }
            return m_host->pressCanBeWithheld();
        }
        if (key == settingsKey() && inUse) {
            logKey();
            m_host->openWidgetSettings(shown.id);
            return m_host->pressCanBeWithheld();
        }
        const auto [previous, next] = m_host->switchingKeys();
        const bool isPrevious = previous && key == *previous;
        if (isPrevious || (next && key == *next)) {
            if (!inUse || m_host->islandFieldHasText() || !(actsFromAnyWindow(key, inUse) || m_host->islandHasKeyboard()))
                return false;
            return switchWidget(isPrevious ? -1 : 1) ? m_host->pressCanBeWithheld() : false;
        }
        return false;
    }

    const bool nothingCopied = binding->when && binding->when->str() == "nothing_copied";
    if (!inUse && !nothingCopied)
        return false;
    if (!(actsFromAnyWindow(key, inUse) || m_host->islandHasKeyboard()))
        return false;
    logKey();
    auto actions = binding->actions;
    const auto pressed = key;
    if (nothingCopied) {
        const auto count = m_services->clipboardChanges();
        QPointer<WidgetRuntime> self(this);
        m_scheduler->after(std::chrono::milliseconds(250), [self, count, id = shown.id, actions = std::move(actions)] {
            if (!self || self->m_services->clipboardChanges() != count || !self->m_active || self->m_active->id != id)
                return;
            self->perform(actions, {});
        });
        return false;
    }
    if (!actions.empty() && mayAct())
        queueKeyAction({KeyAction::Kind::binding, shown.id, std::move(actions), 0, pressed});
    return m_host->pressCanBeWithheld();
}

// The keys of which handle() would make use now, as it decides them, and what each does.
std::vector<WidgetRuntime::KeyUse> WidgetRuntime::keyActions() const
{
    std::vector<KeyUse> keys;
    const auto add = [this, &keys](const spec::KeyCombo& combo, KeyAction action) {
        if (std::find_if(keys.begin(), keys.end(), [&](const KeyUse& entry) { return entry.combo == combo; }) == keys.end())
            // Every key listed acts on the island in use, or leaves a phrase being filled.
            keys.push_back(KeyUse{combo, std::move(action), !actsFromAnyWindow(combo, true)});
    };
    if (m_model.fillingCommand())
        add(escape(), {KeyAction::Kind::cancelFill, {}, {}, 0, {}});
    if (!m_active)
        return keys;
    const std::string& id = m_active->id;
    const bool inUse = showingTask() || m_model.isExpanded();
    if (!inUse)
        return keys; // only "nothing_copied" bindings act then, and they never withhold their key
    std::vector<spec::KeyCombo> seen;
    if (const auto* content = m_model.content()) {
        for (const auto& bound : content->rendered.keys) {
            // The first binding of a key is the one that answers it.
            if (std::find(seen.begin(), seen.end(), bound.combo) != seen.end())
                continue;
            seen.push_back(bound.combo);
            if (bound.when && bound.when->str() == "nothing_copied")
                continue;
            add(bound.combo, {KeyAction::Kind::binding, id, bound.actions, 0, {}});
        }
    }
    // Unbound, Escape and the settings key act on the island in use, and so do the switching
    // keys while there is a widget to step to and no typed text they would throw away.
    const auto isSeen = [&seen](const spec::KeyCombo& combo) { return std::find(seen.begin(), seen.end(), combo) != seen.end(); };
    if (!isSeen(escape()))
        add(escape(), {showingTask() ? KeyAction::Kind::dismiss : KeyAction::Kind::collapse, id, {}, 0, {}});
    if (!isSeen(settingsKey()))
        add(settingsKey(), {KeyAction::Kind::openSettings, id, {}, 0, {}});
    const auto [previous, next] = m_host->switchingKeys();
    if ((previous || next) && !m_host->islandFieldHasText()) {
        const auto widgetRing = ring();
        for (const auto& [combo, step] : {std::pair{previous, -1}, std::pair{next, 1}})
            if (combo && !isSeen(*combo) && widgetRing && widgetRing->next(id, step))
                add(*combo, {KeyAction::Kind::switchWidget, id, {}, step, {}});
    }
    return keys;
}

std::vector<spec::KeyCombo> WidgetRuntime::actingKeys() const
{
    std::vector<spec::KeyCombo> keys;
    for (const auto& entry : keyActions())
        keys.push_back(entry.combo);
    return keys;
}

void WidgetRuntime::act(const spec::KeyCombo& key, const KeyAction& action)
{
    if (action.kind == KeyAction::Kind::cancelFill) {
        emit cancelFill();
        return;
    }
    if (m_active && m_active->id == action.id && !m_previewing)
        m_host->logWidgetUsage(action.id, "key", {{"state", m_active->state}, {"key", key.symbol()}});
    KeyAction pressed = action;
    if (pressed.kind == KeyAction::Kind::binding)
        pressed.key = key;
    queueKeyAction(std::move(pressed));
}

void WidgetRuntime::queueKeyAction(KeyAction action)
{
    // A run of presses of one key queues its work once: a later press takes over from one that has
    // not started, so quick repeats on a busy machine never end seconds late; it goes last, as
    // pressed last. Not across a key that changes the island (a switch, Escape): each side acts.
    if (action.kind == KeyAction::Kind::binding && action.key) {
        for (auto it = m_keyActions.end(); it != m_keyActions.begin();) {
            --it;
            if (it->kind != KeyAction::Kind::binding)
                break;
            if (it->key == action.key && it->id == action.id) {
                m_keyActions.erase(it);
                break;
            }
        }
    }
    m_keyActions.push_back(std::move(action));
    if (std::exchange(m_runningKeyActions, true))
        return;
    // From the next turn of the event loop, as every list of actions starts.
    QPointer<WidgetRuntime> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->runKeyActions();
        },
        Qt::QueuedConnection);
}

QCoro::Task<> WidgetRuntime::runKeyActions()
{
    QPointer<WidgetRuntime> self(this);
    while (!m_keyActions.empty()) {
        const KeyAction action = std::move(m_keyActions.front());
        m_keyActions.pop_front();
        // Decided for a widget that has gone since: there is nothing left to act on.
        if (!m_active || m_active->id != action.id)
            continue;
        switch (action.kind) {
        case KeyAction::Kind::binding:
            co_await performList(action.actions, {});
            if (!self)
                co_return;
            break;
        case KeyAction::Kind::dismiss:
            dismiss("esc");
            break;
        case KeyAction::Kind::collapse:
            if (showingTask()) {
                dismiss("esc");
            } else {
                m_model.setExpanded(false);
                m_model.openedByHover = false;
            }
            break;
        case KeyAction::Kind::openSettings:
            m_host->openWidgetSettings(action.id);
            break;
        case KeyAction::Kind::switchWidget: {
            // Keys pressed before the island showed the switch were decided for this widget:
            // they act on it before it goes.
            const auto ownEnd = std::find_if(m_keyActions.begin(), m_keyActions.end(),
                [&action](const KeyAction& queued) { return queued.id != action.id; });
            const auto decidedHere = std::stable_partition(m_keyActions.begin(), ownEnd,
                [](const KeyAction& queued) { return queued.kind == KeyAction::Kind::binding; });
            if (decidedHere != m_keyActions.begin()) {
                const auto at = decidedHere - m_keyActions.begin();
                m_keyActions.insert(m_keyActions.begin() + at, action);
                break;
            }
            // Text typed into the island since is kept: the key was the island's own either way.
            if (!m_host->islandFieldHasText())
                switchWidget(action.step);
            break;
        }
        case KeyAction::Kind::cancelFill:
            break;
        }
    }
    m_runningKeyActions = false;
}

QCoro::Task<WidgetRuntime::CommandOutcome> WidgetRuntime::runCommand(std::string id, std::string command, Values inputs,
                                                                    std::optional<bool> stay)
{
    const auto* widget = loaded(id);
    const spec::CommandSpec* found = nullptr;
    if (widget) {
        const auto it = widget->spec.commands.find(command);
        if (it != widget->spec.commands.end())
            found = &it->second;
    }
    if (!found)
        co_return CommandOutcome{false, id + " has no command " + command};
    const std::string name = widget->spec.name.value_or(id);
    const auto actions = found->actions;
    const bool wasShowing = m_active && m_active->id == id;
    QPointer<WidgetRuntime> self(this);

    if (!wasShowing) {
        Opening how;
        how.enter = false;
        open(id, how);
    }
    // The run belongs to this widget: it never acts on whatever else is shown.
    auto stillShown = [&] { return self && m_active && m_active->id == id; };
    if (!stillShown())
        co_return CommandOutcome{false, command + " stopped: " + name + " could not be shown"};
    m_data.insert_or_assign("input", JSONValue(std::move(inputs)));
    m_data.erase("error");
    if (!m_previewing)
        m_host->logWidgetUsage(id, "command", {{"command", command}});

    for (const auto& action : actions) {
        // Gone from the island: what is left was meant for it, not for what shows now.
        if (!stillShown())
            break;
        const bool goOn = co_await perform(action, {});
        if (!self)
            co_return CommandOutcome{false, command + " stopped: an action failed"};
        if (!goOn) {
            // A hand-off or a start over ends the list on purpose.
            if (action.kind() == spec::Action::Kind::openWidget || action.kind() == spec::Action::Kind::startOver)
                break;
            std::string reason = "an action failed";
            if (m_active && m_active->id == id)
                if (const auto it = m_data.find("error"); it != m_data.end() && it->second.string() && !it->second.string()->empty())
                    reason = *it->second.string();
            co_return CommandOutcome{false, command + " stopped: " + reason};
        }
    }

    if (!stillShown())
        co_return CommandOutcome{true, command + " ran."};
    const std::string state = m_active->state;
    const auto* shownState = stateOf(id, state);
    const bool taskState = shownState && shownState->task.value_or(false);
    const bool staysVisible = wasShowing || stay.value_or(taskState);
    if (staysVisible)
        co_return CommandOutcome{true, command + " ran; " + name + " is showing at state " + state + " until the user closes it."};
    hideLater(id, 3.0);
    co_return CommandOutcome{true, command + " ran; " + name + " showed briefly at state " + state + "."};
}

} // namespace tessellon::widgets
