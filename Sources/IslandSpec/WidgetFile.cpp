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

} // namespace tessellon::spec
