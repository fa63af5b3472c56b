// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetSpec.h"

#include "IslandSpec/ActionWalk.h"
#include "IslandSpec/Document.h"

#include <set>

namespace tessellon::spec {

using core::JSONValue;

namespace {

std::string_view key(WidgetSpec::CodingKeys codingKey)
{
    return word(codingKey);
}

std::string quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

WidgetSpec::Trigger readTrigger(const Reader& reader)
{
    WidgetSpec::Trigger trigger;
    trigger.when = Conditions::read(reader.required("when"));
    trigger.open = reader.requiredString("open");
    return trigger;
}

WidgetSpec::Preview readPreview(const Reader& reader)
{
    WidgetSpec::Preview preview;
    if (auto states = reader.member("states"))
        preview.states = states->list([](const Reader& state) { return state.string(); });
    if (auto data = reader.member("data"))
        preview.data = data->value();
    return preview;
}

void walkWidget(const WidgetSpec& widget, const ActionVisit& visit)
{
    for (const auto& [name, state] : widget.states) {
        const std::string base = "states." + name;
        if (state.expanded)
            walkActions(state.expanded->blocks, base + ".expanded.blocks", visit);
        if (state.compact) {
            const auto slot = [&](const std::optional<Component>& component, const char* slotName) {
                if (!component)
                    return;
                const std::string at = base + ".compact." + slotName;
                if (const auto* group = std::get_if<Component::Group>(&component->payload)) {
                    for (std::size_t i = 0; i < group->items.size(); ++i) {
                        if (const auto* button = std::get_if<Component::Button>(&group->items[i].payload))
                            walkActions(button->actions, at + "[" + std::to_string(i) + "].button.do", visit);
                    }
                } else if (const auto* button = std::get_if<Component::Button>(&component->payload)) {
                    walkActions(button->actions, at + ".button.do", visit);
                }
            };
            slot(state.compact->leading, "leading");
            slot(state.compact->trailing, "trailing");
        }
        if (state.onEnter)
            walkActions(*state.onEnter, base + ".on_enter", visit);
        if (state.keys) {
            for (std::size_t i = 0; i < state.keys->size(); ++i)
                walkActions((*state.keys)[i].actions, base + ".keys[" + std::to_string(i) + "].do", visit);
        }
    }
    for (const auto& [name, command] : widget.commands)
        walkActions(command.actions, "commands." + name + ".do", visit);
}

// Entry actions that go from state to state: when they form a cycle, entering any state of it
// would run the entry actions for ever. Reports the edge that closes the first cycle found,
// states taken in ascending order of name and edges in the order of each "on_enter".
class EntryCycles {
public:
    explicit EntryCycles(const WidgetSpec& widget)
    {
        for (const auto& [name, state] : widget.states) {
            auto& edges = m_edges[name];
            if (!state.onEnter)
                continue;
            for (std::size_t i = 0; i < state.onEnter->size(); ++i) {
                if (const auto* go = std::get_if<Action::Go>(&(*state.onEnter)[i].payload))
                    edges.push_back({&go->state, "states." + name + ".on_enter[" + std::to_string(i) + "].go"});
            }
        }
    }

    void check()
    {
        for (const auto& [name, edges] : m_edges) {
            if (!m_finished.count(name))
                visit(name);
        }
    }

private:
    struct Edge {
        const std::string* target;
        std::string path;
    };

    // Depth-first without recursion: a long chain of states must not exhaust the stack.
    void visit(const std::string& start)
    {
        struct Frame {
            const std::string* name;
            std::size_t next;
        };
        std::vector<Frame> walk{{&start, 0}};
        m_entered.insert(start);
        while (!walk.empty()) {
            const std::string& name = *walk.back().name;
            const auto& edges = m_edges[name];
            if (walk.back().next == edges.size()) {
                m_entered.erase(name);
                m_finished.insert(name);
                walk.pop_back();
                continue;
            }
            const Edge& edge = edges[walk.back().next++];
            if (m_entered.count(*edge.target)) {
                throw SpecError(edge.path,
                    "goes back to " + quoted(*edge.target) + ", whose on_enter would then run again, forever");
            }
            if (!m_finished.count(*edge.target)) {
                m_entered.insert(*edge.target);
                walk.push_back({edge.target, 0});
            }
        }
    }

    std::map<std::string, std::vector<Edge>> m_edges;
    std::set<std::string> m_entered;  // on the current walk
    std::set<std::string> m_finished; // leads into no cycle
};

} // namespace

WidgetSpec WidgetSpec::fromJSON(std::string_view bytes)
{
    WidgetSpec widget;
    try {
        const JSONValue document = parseDocument(bytes);
        widget = read(Reader(document));
    } catch (const ReadFailure& failure) {
        throw SpecError(failure);
    }
    widget.checkStateReferences();
    return widget;
}

WidgetSpec WidgetSpec::read(const Reader& reader)
{
    using K = CodingKeys;
    WidgetSpec widget;
    widget.id = reader.requiredString(key(K::id));
    widget.name = reader.optionalString(key(K::name));
    widget.description = reader.optionalString(key(K::description));
    widget.icon = reader.optionalString(key(K::icon));
    if (auto showWhen = reader.member(key(K::showWhen)))
        widget.showWhen = Conditions::read(*showWhen);
    widget.onlyWhenOpened = reader.optionalBool(key(K::onlyWhenOpened)).value_or(false);
    if (!widget.onlyWhenOpened)
        widget.conditions = widget.showWhen;
    widget.ambient = reader.optionalBool(key(K::ambient)).value_or(false) && !widget.onlyWhenOpened;
    widget.remembers = reader.optionalBool(key(K::remembers)).value_or(false);
    widget.priority = reader.optionalInteger(key(K::priority)).value_or(0);
    if (auto shortcut = reader.member(key(K::shortcut))) {
        const std::string& text = shortcut->string();
        widget.shortcut = KeyCombo::parse(text);
        if (!widget.shortcut)
            shortcut->refuse("unknown key: " + text);
    }
    if (auto watch = reader.member(key(K::watch)))
        widget.watch = watch->list(Watch::read);
    if (auto commands = reader.member(key(K::commands))) {
        for (const auto& [name, value] : commands->object())
            widget.commands.emplace_hint(widget.commands.end(), name, CommandSpec::read(commands->child(name, value)));
    }
    if (auto triggers = reader.member(key(K::triggers)))
        widget.triggers = triggers->list(readTrigger);
    widget.initial = reader.requiredString(key(K::initial));
    widget.opensAt = reader.optionalString(key(K::opensAt)).value_or(widget.initial);
    widget.anytime = reader.optionalBool(key(K::anytime))
                         .value_or(!widget.conditions || widget.opensAt != widget.initial);
    const Reader states = reader.required(key(K::states));
    for (const auto& [name, value] : states.object())
        widget.states.emplace_hint(widget.states.end(), name, StateSpec::read(states.child(name, value)));
    if (auto preview = reader.member(key(K::preview)))
        widget.preview = readPreview(*preview);
    return widget;
}

void WidgetSpec::checkStateReferences() const
{
    const auto missing = [&](const std::string& state) { return !states.count(state); };

    walkWidget(*this, [&](const std::string& path, const Action& action) {
        for (const auto& target : action.targets()) {
            if (missing(target.state))
                throw SpecError(path + "." + target.key, "no state named " + quoted(target.state));
        }
    });

    for (const auto& [stateName, state] : states) {
        if (!state.onEnter)
            continue;
        for (std::size_t i = 0; i < state.onEnter->size(); ++i) {
            for (const auto& target : (*state.onEnter)[i].targets()) {
                if (target.state == stateName) {
                    throw SpecError("states." + stateName + ".on_enter[" + std::to_string(i) + "]." + target.key,
                        "goes back to " + quoted(stateName) + ", whose on_enter would then run again, forever");
                }
            }
        }
    }
    EntryCycles(*this).check();

    if (missing(opensAt))
        throw SpecError("opens_at", "no state named " + quoted(opensAt));
    // A widget whose initial state does not exist could never show.
    if (missing(initial))
        throw SpecError("initial", "no state named " + quoted(initial));
    for (std::size_t i = 0; i < triggers.size(); ++i) {
        if (missing(triggers[i].open))
            throw SpecError("triggers[" + std::to_string(i) + "].open", "no state named " + quoted(triggers[i].open));
    }

    for (const auto& [commandName, command] : commands) {
        for (std::size_t i = 0; i < command.actions.size(); ++i) {
            for (const std::string& input : command.actions[i].inputsUsed()) {
                if (!command.inputs.count(input)) {
                    throw SpecError("commands." + commandName + ".do[" + std::to_string(i) + "]",
                        "uses input " + quoted(input) + ", which the command doesn't declare");
                }
            }
        }
    }
}

std::vector<ActionAt> WidgetSpec::allActions() const
{
    std::vector<ActionAt> result;
    walkWidget(*this, [&](const std::string& path, const Action& action) { result.push_back({path, action}); });
    return result;
}

bool WidgetSpec::startsAsTask() const
{
    auto state = states.find(initial);
    return state != states.end() && state->second.task == true;
}

std::variant<CommandSpec::Values, InputProblem> WidgetSpec::inputs(std::string_view command,
    const JSONValue& given) const
{
    auto found = commands.find(std::string(command));
    if (found == commands.end()) {
        std::string names;
        for (const auto& [commandName, spec] : commands)
            names += (names.empty() ? "" : ", ") + commandName;
        return InputProblem{id + " has no command " + std::string(command) + "; it has " + names};
    }
    return found->second.convert(command, given);
}

std::vector<SpecError> checkHandOffs(const std::vector<WidgetSpec>& widgets)
{
    std::map<std::string_view, const WidgetSpec*> byID;
    for (const WidgetSpec& widget : widgets)
        byID.emplace(widget.id, &widget); // the first of a shared identifier stays

    std::vector<SpecError> problems;
    for (const WidgetSpec& widget : widgets) {
        walkWidget(widget, [&](const std::string& path, const Action& action) {
            const auto* open = std::get_if<Action::OpenWidget>(&action.payload);
            if (!open)
                return;
            auto target = byID.find(open->id);
            if (target == byID.end())
                problems.emplace_back(widget.id + ": " + path, "no widget named " + quoted(open->id));
            else if (open->state && !target->second->states.count(*open->state))
                problems.emplace_back(widget.id + ": " + path, open->id + " has no state named " + quoted(*open->state));
        });
    }
    return problems;
}

} // namespace tessellon::spec
