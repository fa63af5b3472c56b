// SPDX-License-Identifier: MIT
#include "IslandSpec/CodingPath.h"

namespace tessellon::spec {

std::string pathText(const CodingPath& path)
{
    std::string joined;
    for (const CodingKey& key : path) {
        if (key.isIndex()) {
            joined += '[';
            joined += std::to_string(key.position());
            joined += ']';
        } else {
            joined += '.';
            joined += key.name();
        }
    }
    if (!joined.empty() && joined.front() == '.')
        joined.erase(0, 1);
    // Runs over the joined text, names included, so that every reader writes the same path.
    for (std::size_t at = joined.find(".["); at != std::string::npos; at = joined.find(".[", at))
        joined.erase(at, 1);
    return joined;
}

} // namespace tessellon::spec
