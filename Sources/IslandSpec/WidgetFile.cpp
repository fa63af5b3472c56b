// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetFile.h"

#include "IslandSpec/FileBytes.h"

namespace tessellon::spec {

namespace fs = std::filesystem;

std::string readWidgetFile(const fs::path& file)
{
    return readFileBytes(file, maxWidgetFileBytes, Links::follow);
}

bool liesWithin(const fs::path& path, const fs::path& root)
{
    auto p = path.begin();
    for (const fs::path& part : root) {
        if (part.empty())
            continue; // the trailing separator of a folder path
        if (p == path.end() || *p != part)
            return false;
        ++p;
    }
    return true;
}

bool linkKeepsInside(const fs::path& folderOfLink, const fs::path& target)
{
    if (target.empty() || target.is_absolute())
        return false;
    long depth = 0;
    for (const fs::path& part : folderOfLink) {
        if (!part.empty() && part != ".")
            depth += part == ".." ? -1 : 1;
    }
    for (const fs::path& part : target) {
        if (part.empty() || part == ".")
            continue;
        depth += part == ".." ? -1 : 1;
        if (depth < 0)
            return false;
    }
    // A link to the root itself would make the folder contain itself.
    return depth > 0;
}

} // namespace tessellon::spec
