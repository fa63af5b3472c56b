// SPDX-License-Identifier: MIT
#include "IslandSpec/Rendered.h"

namespace tessellon::spec {

std::string Rendered::Block::kindWord() const
{
    std::string word(spec::word(kind()));
    if (const auto* image = std::get_if<Image>(&payload))
        return word + ":" + image->reference.str();
    if (const auto* swatches = std::get_if<Swatches>(&payload))
        return word + ":" + swatches->fromImage.str();
    return word;
}

} // namespace tessellon::spec
