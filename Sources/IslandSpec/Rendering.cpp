// SPDX-License-Identifier: MIT
#include "IslandSpec/Rendering.h"

#include "IslandSpec/Lookup.h"
#include "IslandSpec/Numbers.h"
#include "IslandSpec/Panel.h"
#include "IslandSpec/SpecError.h"
#include "IslandSpec/Templates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>

namespace tessellon::spec {

using core::JSONValue;
using Block = Rendered::Block;

namespace {

UnicodeText filled(const std::string& text, const JSONValue& data)
{
    return UnicodeText(fill(text, data));
}

// An absent template stays absent; a present one is filled, and stays present even when empty.
std::optional<UnicodeText> filled(const std::optional<std::string>& text, const JSONValue& data)
{
    if (!text)
        return std::nullopt;
    return filled(*text, data);
}

// Tints that fill to nothing fall back to the view's own colour.
std::optional<UnicodeText> filledUnlessEmpty(const std::optional<std::string>& text, const JSONValue& data)
{
    auto result = filled(text, data);
    if (result && result->empty())
        return std::nullopt;
    return result;
}

// A limit of no lines would hide the text altogether; one line is the least that shows it.
std::optional<std::int64_t> lineLimit(std::optional<std::int64_t> lines)
{
    if (lines && *lines < 1)
        return 1;
    return lines;
}

double numberOrZero(const std::string& text, const JSONValue& data)
{
    return numberOf(fill(text, data)).value_or(0);
}

const JSONValue::Array* arrayAt(const std::string& path, const JSONValue& data)
{
    const JSONValue* found = lookup(path, data);
    return found ? found->array() : nullptr;
}

const std::string* present(const std::optional<std::string>& text)
{
    return text ? &*text : nullptr;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Adds the top-level members of the data that the templates of a text can look up, read from
// the first piece of each {{ path }} (an empty name for a path without pieces). False when the
// text holds anything this reading is not sure of (a byte outside printable ASCII in a path,
// white space inside one), so that the caller falls back to the whole data.
bool addFirstPieces(std::string_view text, std::vector<std::string_view>& names)
{
    for (std::size_t at = text.find("{{"); at != std::string_view::npos; at = text.find("{{", at)) {
        at += 2;
        while (at < text.size() && isSpace(text[at]))
            ++at;
        while (at < text.size() && text[at] == '.')
            ++at;
        const std::size_t begin = at;
        while (at < text.size()) {
            const auto c = static_cast<unsigned char>(text[at]);
            if (c == '.' || c == '|' || c == '}' || isSpace(text[at]))
                break;
            if (c <= 0x20 || c >= 0x7f || c == '{')
                return false;
            ++at;
        }
        names.push_back(text.substr(begin, at - begin));
        if (at < text.size() && isSpace(text[at])) {
            while (at < text.size() && isSpace(text[at]))
                ++at;
            if (at < text.size() && text[at] != '|' && text[at] != '}')
                return false;
        }
    }
    return true;
}

// The data as the templates of a list row or bar see it: with "item" set to one element of an
// array. Made once per component and updated per element. Only the members that the templates
// name are copied into it, since copying the whole data (which holds the array itself) for
// every list would cost more than the rest of a rendering. Data that is not an object has no
// member to set and is used unchanged.
class ItemScope {
public:
    // `templates` are the texts filled against the scope; null for an absent one.
    ItemScope(const JSONValue& data, std::initializer_list<const std::string*> templates)
        : m_data(data)
    {
        const JSONValue::Object* members = data.object();
        if (!members)
            return;
        std::vector<std::string_view> names;
        for (const auto* text : templates) {
            if (text && !addFirstPieces(*text, names)) {
                m_scope = data;
                return;
            }
        }
        JSONValue::Object scope;
        for (std::string_view name : names) {
            const auto found = members->find(name);
            if (found != members->end())
                scope.insert(*found);
        }
        m_scope = JSONValue(std::move(scope));
    }

    const JSONValue& with(const JSONValue& element)
    {
        if (auto* members = m_scope.object()) {
            members->insert_or_assign("item", element);
            return m_scope;
        }
        return m_data;
    }

private:
    const JSONValue& m_data;
    JSONValue m_scope;
};

std::vector<Rendered::Bar> bars(const Component::Bars& spec, const JSONValue& data)
{
    std::vector<Rendered::Bar> result;
    const JSONValue::Array* elements = arrayAt(spec.from, data);
    if (!elements)
        return result;
    result.reserve(elements->size());
    ItemScope scope(data, {present(spec.value), present(spec.label)});
    for (const JSONValue& element : *elements) {
        const JSONValue& item = scope.with(element);
        double value = 0;
        if (spec.value) {
            value = numberOrZero(*spec.value, item);
        } else if (auto number = element.number()) {
            value = std::isfinite(*number) ? *number : 0;
        } else if (const std::string* text = element.string()) {
            value = numberOf(*text).value_or(0);
        }
        result.push_back(Rendered::Bar{spec.label ? filled(*spec.label, item) : UnicodeText(), value});
    }
    return result;
}

std::vector<Rendered::ListRow> rows(const Component::ListSpec& spec, const JSONValue& data)
{
    std::vector<Rendered::ListRow> result;
    const JSONValue::Array* elements = arrayAt(spec.from, data);
    if (!elements || spec.limit <= 0)
        return result;
    const std::size_t count = std::min(elements->size(), static_cast<std::size_t>(spec.limit));
    result.reserve(count);
    ItemScope scope(data, {&spec.title, present(spec.subtitle), present(spec.image), present(spec.symbol)});
    for (std::size_t i = 0; i < count; ++i) {
        const JSONValue& element = (*elements)[i];
        const JSONValue& item = scope.with(element);
        result.push_back(Rendered::ListRow{filled(spec.title, item), filled(spec.subtitle, item),
            filled(spec.image, item), filled(spec.symbol, item), element, spec.actions});
    }
    return result;
}

Rendered::Slider slider(const Component::SliderSpec& spec, const JSONValue& data)
{
    return Rendered::Slider{numberOrZero(spec.value, data), numberOrZero(spec.max, data),
        spec.tickingWhen && spec.tickingWhen->hold(data), spec.format ? std::optional<UnicodeText>(*spec.format) : std::nullopt,
        spec.onChange, filled(spec.tintFromImage, data)};
}

std::vector<Block> children(const std::vector<Component>& components, const JSONValue& data)
{
    std::vector<Block> result;
    result.reserve(components.size());
    for (const Component& component : components)
        if (component.visibleIn(data))
            result.push_back(renderBlock(component, data));
    return result;
}

} // namespace

std::optional<Rendered> render(const WidgetSpec& widget, std::string_view state, const JSONValue& data)
{
    const auto found = widget.states.find(std::string(state));
    if (found == widget.states.end())
        return std::nullopt;
    const StateSpec& spec = found->second;

    Rendered rendered;
    if (spec.compact) {
        if (spec.compact->leading && spec.compact->leading->visibleIn(data))
            rendered.leading = render(*spec.compact->leading, data);
        if (spec.compact->trailing && spec.compact->trailing->visibleIn(data))
            rendered.trailing = render(*spec.compact->trailing, data);
    }
    if (spec.expanded) {
        Rendered::Expanded card;
        card.size = spec.expanded->size;
        if (const auto& header = spec.expanded->header) {
            card.symbol = filled(header->symbol, data);
            card.image = filled(header->image, data);
            card.tint = filledUnlessEmpty(header->tint, data);
            card.title = filled(header->title, data);
        }
        for (const Component& component : spec.expanded->blocks) {
            auto blocks = renderBlocks(component, data);
            card.blocks.insert(card.blocks.end(), std::make_move_iterator(blocks.begin()),
                std::make_move_iterator(blocks.end()));
        }
        rendered.expanded = std::move(card);
    }
    if (spec.keys) {
        rendered.keys.reserve(spec.keys->size());
        for (const KeySpec& key : *spec.keys) {
            if (key.visibleWhen && !key.visibleWhen->hold(data))
                continue;
            rendered.keys.push_back(Rendered::Key{key.key, filled(key.label, data),
                key.when ? std::optional<UnicodeText>(*key.when) : std::nullopt, key.actions});
        }
    }
    return rendered;
}

Glyph render(const Component& component, const JSONValue& data)
{
    return std::visit(
        [&data](const auto& payload) -> Glyph {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Component::Symbol>) {
                return Glyph{Glyph::Symbol{filled(payload.name, data), filled(payload.tint, data)}};
            } else if constexpr (std::is_same_v<T, Component::Keycap>) {
                return Glyph{Glyph::Keycap{filled(payload.text, data)}};
            } else if constexpr (std::is_same_v<T, Component::Text>) {
                return Glyph{Glyph::Text{filled(payload.text, data)}};
            } else if constexpr (std::is_same_v<T, Component::Tessellons>) {
                return Glyph{Glyph::Tessellons{filledUnlessEmpty(payload.tint, data)}};
            } else if constexpr (std::is_same_v<T, Component::Ring>) {
                return Glyph{Glyph::Ring{fraction(payload.value, payload.max, data), filled(payload.tint, data)}};
            } else if constexpr (std::is_same_v<T, Component::Sparkline>) {
                return Glyph{Glyph::Sparkline{numbers(payload.from, data), filled(payload.tint, data)}};
            } else if constexpr (std::is_same_v<T, Component::Image>) {
                return Glyph{Glyph::Image{filled(payload.reference, data), filledUnlessEmpty(payload.tint, data)}};
            } else if constexpr (std::is_same_v<T, Component::Button>) {
                return Glyph{Glyph::Button{filled(payload.symbol.value_or(std::string()), data), payload.actions}};
            } else if constexpr (std::is_same_v<T, Component::Equalizer>) {
                return Glyph{Glyph::Equalizer{!payload.activeWhen || payload.activeWhen->hold(data),
                    filled(payload.tintFromImage, data)}};
            } else if constexpr (std::is_same_v<T, Component::Group>) {
                Glyph::Group group;
                group.members.reserve(payload.items.size());
                for (const Component& item : payload.items)
                    if (item.visibleIn(data))
                        group.members.push_back(render(item, data));
                return Glyph{std::move(group)};
            } else if constexpr (std::is_same_v<T, Component::Spinner>) {
                return Glyph{Glyph::Spinner{}};
            } else {
                return Glyph{Glyph::Text{}};
            }
        },
        component.payload);
}

std::vector<Block> renderBlocks(const Component& component, const JSONValue& data)
{
    if (!component.visibleIn(data))
        return {};
    const auto* blocksFrom = std::get_if<Component::BlocksFrom>(&component.payload);
    if (!blocksFrom)
        return {renderBlock(component, data)};
    const JSONValue* value = lookup(blocksFrom->path, data);
    if (!value)
        return {};
    try {
        const Panel panel(*value);
        return children(panel.blocks, panel.data);
    } catch (const SpecError&) {
        // A malformed panel shows nothing; the card's other blocks still render.
        return {};
    }
}

Block renderBlock(const Component& component, const JSONValue& data)
{
    return std::visit(
        [&](const auto& payload) -> Block {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Component::Text>) {
                return Block{Block::Text{filled(payload.text, data), payload.style, filled(payload.tint, data),
                    lineLimit(payload.lines), payload.truncate}};
            } else if constexpr (std::is_same_v<T, Component::Note>) {
                return Block{Block::Note{filled(payload.text, data)}};
            } else if constexpr (std::is_same_v<T, Component::Code>) {
                return Block{Block::Code{filled(payload.text, data)}};
            } else if constexpr (std::is_same_v<T, Component::Markdown>) {
                return Block{Block::Markdown{filled(payload.text, data), lineLimit(payload.lines)}};
            } else if constexpr (std::is_same_v<T, Component::Tessellons>) {
                return Block{Block::Tessellons{filledUnlessEmpty(payload.tint, data)}};
            } else if constexpr (std::is_same_v<T, Component::Ring>) {
                return Block{Block::Ring{fraction(payload.value, payload.max, data), filled(payload.tint, data),
                    filled(payload.label, data), payload.size}};
            } else if constexpr (std::is_same_v<T, Component::Progress>) {
                return Block{Block::Progress{fraction(payload.value, payload.max, data), filled(payload.tint, data),
                    filled(payload.label, data)}};
            } else if constexpr (std::is_same_v<T, Component::Sparkline>) {
                return Block{Block::Sparkline{numbers(payload.from, data), filled(payload.tint, data)}};
            } else if constexpr (std::is_same_v<T, Component::Bars>) {
                return Block{Block::Bars{bars(payload, data), filled(payload.tint, data)}};
            } else if constexpr (std::is_same_v<T, Component::Image>) {
                return Block{Block::Image{filled(payload.reference, data), payload.size}};
            } else if constexpr (std::is_same_v<T, Component::Swatches>) {
                return Block{Block::Swatches{filled(payload.fromImage, data), payload.onClick}};
            } else if constexpr (std::is_same_v<T, Component::SliderSpec>) {
                return Block{slider(payload, data)};
            } else if constexpr (std::is_same_v<T, Component::Button>) {
                return Block{Block::Button{filled(payload.symbol, data), filled(payload.label, data), payload.actions,
                    payload.style, payload.size, filled(payload.image, data), filledUnlessEmpty(payload.tint, data)}};
            } else if constexpr (std::is_same_v<T, Component::Equalizer>) {
                return Block{Block::Equalizer{!payload.activeWhen || payload.activeWhen->hold(data),
                    filled(payload.tintFromImage, data)}};
            } else if constexpr (std::is_same_v<T, Component::ListSpec>) {
                return Block{Block::List{rows(payload, data)}};
            } else if constexpr (std::is_same_v<T, Component::Input>) {
                return Block{Block::Input{filled(payload.placeholder, data), payload.actions, payload.searchesWidgets}};
            } else if constexpr (std::is_same_v<T, Component::Row>) {
                return Block{Block::Row{children(payload.children, data), payload.layout}};
            } else if constexpr (std::is_same_v<T, Component::Stack>) {
                return Block{Block::Stack{children(payload.children, data), payload.layout}};
            } else if constexpr (std::is_same_v<T, Component::BlocksFrom>) {
                return Block{Block::Stack{renderBlocks(component, data), Rendered::Layout{}}};
            } else if constexpr (std::is_same_v<T, Component::Spacer>) {
                return Block{Block::Spacer{}};
            } else {
                // Symbols, keycaps, groups and spinners belong in compact slots; the readers keep
                // them out of a card, but a component built in code may still bring one here.
                return Block{Block::Text{}};
            }
        },
        component.payload);
}

} // namespace tessellon::spec
