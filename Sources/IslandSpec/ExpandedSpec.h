// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Component.h"
#include "IslandSpec/Reader.h"
#include "IslandSpec/Rendered.h"

#include <optional>
#include <string>
#include <vector>

namespace tessellon::spec {

// The card that opens below the notch in one state.
struct ExpandedSpec {
    // The line at the top of the card; its texts are templates.
    struct Header {
        std::optional<std::string> symbol; // a symbol name
        std::optional<std::string> image;  // an image reference
        std::optional<std::string> tint;   // a colour name
        std::optional<std::string> title;

        static Header read(const Reader& reader);
    };

    Rendered::Size size = Rendered::Size::regular; // "size": compact, regular or wide
    std::optional<Header> header;                  // "header"
    std::vector<Component> blocks;                 // "blocks", top to bottom

    // Reads "size" ("unknown size: …" for another word), "header" and "blocks", then refuses
    // blocks that cannot stand in the card's body.
    static ExpandedSpec read(const Reader& reader);
};

} // namespace tessellon::spec
