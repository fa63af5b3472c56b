// SPDX-License-Identifier: MIT
#include "IslandSpec/CompactSpec.h"

namespace tessellon::spec {

namespace {

bool fitsCompactSlot(const Component& component)
{
    switch (component.kind()) {
    case Component::Kind::symbol:
    case Component::Kind::keycap:
    case Component::Kind::text:
    case Component::Kind::tessellons:
    case Component::Kind::ring:
    case Component::Kind::sparkline:
    case Component::Kind::image:
    case Component::Kind::equalizer:
    case Component::Kind::group:
    case Component::Kind::spinner:
        return true;
    case Component::Kind::button: {
        const auto& button = std::get<Component::Button>(component.payload);
        return button.symbol.has_value() && !button.label.has_value();
    }
    default:
        return false;
    }
}

std::string refusal(const Component& component)
{
    return std::string(component.kindWord()) + " can't go in a compact slot";
}

std::optional<Component> readSlot(const Reader& reader, std::string_view key)
{
    auto slot = reader.member(key);
    if (!slot)
        return std::nullopt;

    // A slot that does not read as a list is read once more as one component, and that
    // failure is the one reported. Only a JSON array can read as a list.
    std::optional<std::vector<Component>> items;
    if (slot->value().isArray()) {
        try {
            items = slot->list(Component::read);
        } catch (const ReadFailure&) {
        }
    }
    if (items) {
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (!fitsCompactSlot((*items)[i]))
                slot->element(i).refuse(refusal((*items)[i]));
        }
        return Component{Component::Group{std::move(*items)}};
    }

    Component single = Component::read(*slot);
    if (!fitsCompactSlot(single))
        slot->refuse(refusal(single));
    return single;
}

} // namespace

CompactSpec CompactSpec::read(const Reader& reader)
{
    CompactSpec compact;
    compact.leading = readSlot(reader, "leading");
    compact.trailing = readSlot(reader, "trailing");
    return compact;
}

} // namespace tessellon::spec
