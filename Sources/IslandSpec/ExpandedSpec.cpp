// SPDX-License-Identifier: MIT
#include "IslandSpec/ExpandedSpec.h"

namespace tessellon::spec {

ExpandedSpec::Header ExpandedSpec::Header::read(const Reader& reader)
{
    Header header;
    header.symbol = reader.optionalString("symbol");
    header.image = reader.optionalString("image");
    header.tint = reader.optionalString("tint");
    header.title = reader.optionalString("title");
    return header;
}

ExpandedSpec ExpandedSpec::read(const Reader& reader)
{
    ExpandedSpec card;
    if (auto size = reader.member("size")) {
        const std::string& text = size->string();
        auto value = fromWord<Rendered::Size>(text);
        if (!value)
            size->refuse("unknown size: " + text);
        card.size = *value;
    }
    if (auto header = reader.member("header"))
        card.header = Header::read(*header);
    if (auto blocks = reader.member("blocks"))
        card.blocks = blocks->list(Component::read);
    if (!card.blocks.empty()) {
        CodingPath path = reader.codingPath();
        path.push_back(Key{"blocks"});
        Component::checkBody(card.blocks, path);
    }
    return card;
}

} // namespace tessellon::spec
