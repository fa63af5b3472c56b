// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Model/IslandContent.h"

#include <vector>

namespace tessellon::app {

namespace {

void addMoving(const spec::Glyph& glyph, std::set<std::string>& moving)
{
    if (const auto* group = std::get_if<spec::Glyph::Group>(&glyph.payload)) {
        for (const spec::Glyph& member : group->members)
            addMoving(member, moving);
        return;
    }
    const auto* equalizer = std::get_if<spec::Glyph::Equalizer>(&glyph.payload);
    if (glyph.kind() == spec::Glyph::Kind::spinner || glyph.kind() == spec::Glyph::Kind::tessellons
        || (equalizer && equalizer->active))
        moving.insert(glyph.identity());
}

} // namespace

bool IslandContent::wantsKeyboard() const
{
    if (!rendered.expanded)
        return false;
    // Walked with an explicit stack: a rendering is bounded by the reader's nesting cap, but the
    // walk does not rely on it.
    std::vector<const spec::Rendered::Block*> pending;
    for (auto it = rendered.expanded->blocks.rbegin(); it != rendered.expanded->blocks.rend(); ++it)
        pending.push_back(&*it);
    while (!pending.empty()) {
        const spec::Rendered::Block* block = pending.back();
        pending.pop_back();
        const std::vector<spec::Rendered::Block>* children = nullptr;
        if (std::holds_alternative<spec::Rendered::Block::Input>(block->payload))
            return true;
        if (const auto* row = std::get_if<spec::Rendered::Block::Row>(&block->payload))
            children = &row->children;
        else if (const auto* stack = std::get_if<spec::Rendered::Block::Stack>(&block->payload))
            children = &stack->children;
        if (children) {
            for (auto it = children->rbegin(); it != children->rend(); ++it)
                pending.push_back(&*it);
        }
    }
    return false;
}

std::set<std::string> IslandContent::movingGlyphs() const
{
    std::set<std::string> moving;
    for (const auto* glyph : {&rendered.leading, &rendered.trailing})
        if (*glyph)
            addMoving(**glyph, moving);
    return moving;
}

} // namespace tessellon::app
