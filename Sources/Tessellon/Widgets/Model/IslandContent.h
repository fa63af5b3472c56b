// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Rendered.h"

#include <QString>

#include <set>
#include <string>

namespace tessellon::app {

// What the island shows: the rendered widget, the widget's folder (image references resolve
// against it) and a key that the runtime builds to name what is shown. Equal when all three are.
struct IslandContent {
    spec::Rendered rendered;
    QString base; // an absolute folder path
    QString key;

    // The content has a card.
    bool hasCard() const { return rendered.expanded.has_value(); }
    // The card holds a text input, at any depth of rows and stacks.
    bool wantsKeyboard() const;
    // The identities of the compact glyphs that move with the clock alone (a spinner, the logo,
    // an active equaliser), a group's members among them.
    std::set<std::string> movingGlyphs() const;

    friend bool operator==(const IslandContent&, const IslandContent&) = default;
};

} // namespace tessellon::app
