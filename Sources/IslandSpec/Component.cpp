// SPDX-License-Identifier: MIT
#include "IslandSpec/Component.h"

#include "IslandSpec/ActionWalk.h"

namespace tessellon::spec {

namespace {

// A member that holds one word of a fixed set; absent or null gives none, the caller's default
// then applies.
template <typename Enum>
std::optional<Enum> option(const Reader& object, std::string_view key)
{
    auto member = object.member(key);
    if (!member)
        return std::nullopt;
    const std::string& text = member->string();
    auto value = fromWord<Enum>(text);
    if (!value)
        member->refuse("unknown " + std::string(key) + ": " + text);
    return value;
}

template <typename Enum>
Enum option(const Reader& object, std::string_view key, Enum fallback)
{
    return option<Enum>(object, key).value_or(fallback);
}

std::vector<Action> optionalActions(const Reader& object, std::string_view key)
{
    if (auto list = object.member(key))
        return list->list(Action::read);
    return {};
}

std::optional<Conditions> optionalConditions(const Reader& object, std::string_view key)
{
    if (auto conditions = object.member(key))
        return Conditions::read(*conditions);
    return std::nullopt;
}

Rendered::Layout layout(const Reader& object)
{
    Rendered::Layout result;
    result.align = option(object, "align", Rendered::Layout::Align::top);
    result.spacing = option(object, "spacing", Rendered::Layout::Spacing::normal);
    return result;
}

// How each kind is written: a text kind's other fields stand beside its key; an object kind's
// inside the object under its key; a list kind's key holds the children, its fields beside it.
enum class Form { text, object, list };

struct KindReader {
    std::string_view key;
    Form form;
    // Reads the kind from the component's object and the value under its key.
    Component (*read)(const Reader& component, const Reader& value);
};

Component readSymbol(const Reader& component, const Reader& value)
{
    return {Component::Symbol{value.string(), component.optionalString("tint")}};
}

Component readSparkline(const Reader&, const Reader& object)
{
    Component::Sparkline sparkline;
    sparkline.from = object.requiredString("from");
    sparkline.tint = object.optionalString("tint");
    return {std::move(sparkline)};
}

Component readBars(const Reader&, const Reader& object)
{
    Component::Bars bars;
    bars.from = object.requiredString("from");
    bars.value = object.optionalString("value");
    bars.label = object.optionalString("label");
    bars.tint = object.optionalString("tint");
    return {std::move(bars)};
}

Component readProgress(const Reader&, const Reader& object)
{
    Component::Progress progress;
    progress.value = object.requiredString("value");
    progress.max = object.optionalString("max").value_or("1");
    progress.tint = object.optionalString("tint");
    progress.label = object.optionalString("label");
    return {std::move(progress)};
}

Component readRing(const Reader&, const Reader& object)
{
    Component::Ring ring;
    ring.value = object.requiredString("value");
    ring.max = object.optionalString("max").value_or("1");
    ring.tint = object.optionalString("tint");
    ring.label = object.optionalString("label");
    ring.size = option(object, "size", Rendered::ChartSize::medium);
    return {std::move(ring)};
}

Component readTessellons(const Reader&, const Reader& object)
{
    return {Component::Tessellons{object.optionalString("tint")}};
}

Component readKeycap(const Reader&, const Reader& value)
{
    return {Component::Keycap{value.string()}};
}

Component readText(const Reader& component, const Reader& value)
{
    Component::Text text;
    text.text = value.string();
    text.style = option(component, "style", Rendered::TextStyle::body);
    text.tint = component.optionalString("tint");
    text.lines = component.optionalInteger("lines");
    text.truncate = option(component, "truncate", Rendered::Truncation::tail);
    return {std::move(text)};
}

Component readNote(const Reader&, const Reader& value)
{
    return {Component::Note{value.string()}};
}

Component readCode(const Reader&, const Reader& value)
{
    return {Component::Code{value.string()}};
}

Component readMarkdown(const Reader& component, const Reader& value)
{
    return {Component::Markdown{value.string(), component.optionalInteger("lines")}};
}

Component readImage(const Reader& component, const Reader& value)
{
    Component::Image image;
    image.reference = value.string();
    image.size = option(component, "size", Rendered::ImageSize::medium);
    image.tint = component.optionalString("tint");
    return {std::move(image)};
}

Component readSwatches(const Reader&, const Reader& object)
{
    Component::Swatches swatches;
    swatches.fromImage = object.requiredString("from_image");
    swatches.onClick = optionalActions(object, "on_click");
    return {std::move(swatches)};
}

Component readSlider(const Reader&, const Reader& object)
{
    Component::SliderSpec slider;
    slider.value = object.requiredString("value");
    slider.max = object.requiredString("max");
    slider.format = object.optionalString("format");
    slider.tickingWhen = optionalConditions(object, "ticking_when");
    slider.onChange = optionalActions(object, "on_change");
    slider.tintFromImage = object.optionalString("tint_from_image");
    return {std::move(slider)};
}

Component readEqualizer(const Reader&, const Reader& object)
{
    Component::Equalizer equalizer;
    equalizer.activeWhen = optionalConditions(object, "active_when");
    equalizer.tintFromImage = object.optionalString("tint_from_image");
    return {std::move(equalizer)};
}

Component readButton(const Reader&, const Reader& object)
{
    Component::Button button;
    button.symbol = object.optionalString("symbol");
    button.label = object.optionalString("label");
    button.actions = optionalActions(object, "do");
    button.style = option(object, "style", Rendered::ButtonStyle::filled);
    button.size = option(object, "size", Rendered::ButtonSize::regular);
    button.image = object.optionalString("image");
    button.tint = object.optionalString("tint");
    return {std::move(button)};
}

Component readList(const Reader&, const Reader& object)
{
    Component::ListSpec list;
    list.from = object.requiredString("from");
    list.limit = object.optionalInteger("limit").value_or(5);
    list.title = object.requiredString("title");
    list.subtitle = object.optionalString("subtitle");
    list.image = object.optionalString("image");
    list.symbol = object.optionalString("symbol");
    list.actions = optionalActions(object, "do");
    return {std::move(list)};
}

Component readInput(const Reader&, const Reader& object)
{
    Component::Input input;
    input.placeholder = object.optionalString("placeholder").value_or("");
    input.actions = optionalActions(object, "do");
    input.searchesWidgets = object.optionalBool("search_widgets").value_or(false);
    return {std::move(input)};
}

Component readBlocksFrom(const Reader&, const Reader& value)
{
    return {Component::BlocksFrom{value.string()}};
}

Component readRow(const Reader& component, const Reader& children)
{
    return {Component::Row{children.list(Component::read), layout(component)}};
}

Component readStack(const Reader& component, const Reader& children)
{
    return {Component::Stack{children.list(Component::read), layout(component)}};
}

// The order in which kinds are tried: the first key present decides.
constexpr KindReader kindReaders[] = {
    {"symbol", Form::text, readSymbol},
    {"sparkline", Form::object, readSparkline},
    {"bars", Form::object, readBars},
    {"progress", Form::object, readProgress},
    {"ring", Form::object, readRing},
    {"tessellons", Form::object, readTessellons},
    {"keycap", Form::text, readKeycap},
    {"text", Form::text, readText},
    {"note", Form::text, readNote},
    {"code", Form::text, readCode},
    {"markdown", Form::text, readMarkdown},
    {"image", Form::text, readImage},
    {"swatches", Form::object, readSwatches},
    {"slider", Form::object, readSlider},
    {"equalizer", Form::object, readEqualizer},
    {"button", Form::object, readButton},
    {"list", Form::object, readList},
    {"input", Form::object, readInput},
    {"blocks_from", Form::text, readBlocksFrom},
    {"row", Form::list, readRow},
    {"stack", Form::list, readStack},
};

// The first component refused by the body check, with its path below the list.
const Component* bodyRefusal(const std::vector<Component>& components, CodingPath& below)
{
    for (std::size_t i = 0; i < components.size(); ++i) {
        const Component& component = components[i];
        const std::vector<Component>* children = nullptr;
        const char* childKey = nullptr;
        switch (component.kind()) {
        case Component::Kind::symbol:
        case Component::Kind::keycap:
        case Component::Kind::group:
        case Component::Kind::spinner:
            below.insert(below.begin(), Index{i});
            return &component;
        case Component::Kind::row:
            children = &std::get<Component::Row>(component.payload).children;
            childKey = "row";
            break;
        case Component::Kind::stack:
            children = &std::get<Component::Stack>(component.payload).children;
            childKey = "stack";
            break;
        default:
            continue;
        }
        if (const Component* refused = bodyRefusal(*children, below)) {
            below.insert(below.begin(), {CodingKey(Index{i}), CodingKey(Key{childKey})});
            return refused;
        }
    }
    return nullptr;
}

} // namespace

Component Component::read(const Reader& reader)
{
    if (const std::string* word = reader.value().string()) {
        if (*word == "spinner")
            return {Spinner{}};
        if (*word == "spacer")
            return {Spacer{}};
        reader.refuse("unknown component: " + *word);
    }
    const auto& members = reader.object();

    for (const KindReader& kind : kindReaders) {
        std::optional<Component> component;
        if (kind.form == Form::text) {
            if (auto value = reader.member(kind.key))
                component = kind.read(reader, *value);
        } else if (reader.has(kind.key)) {
            const Reader value = reader.required(kind.key);
            if (kind.form == Form::object)
                value.object();
            else
                value.array();
            component = kind.read(reader, value);
        }
        if (component) {
            component->visibleWhen = optionalConditions(reader, "visible_when");
            return std::move(*component);
        }
    }
    reader.refuse("unknown component: " + (members.empty() ? std::string("(empty)") : members.begin()->first));
}

std::vector<ActionAt> Component::actions(const std::vector<Component>& components, std::string_view base)
{
    std::vector<ActionAt> result;
    walkActions(components, std::string(base),
        [&](const std::string& path, const Action& action) { result.push_back({path, action}); });
    return result;
}

void Component::checkBody(const std::vector<Component>& components, const CodingPath& path)
{
    CodingPath below;
    const Component* refused = bodyRefusal(components, below);
    if (!refused)
        return;
    CodingPath where = path;
    where.insert(where.end(), below.begin(), below.end());
    throw ReadFailure(ReadFailure::Kind::notAcceptable, std::move(where),
        std::string(refused->kindWord()) + " can't go in the expanded body");
}

} // namespace tessellon::spec
