// SPDX-License-Identifier: MIT
#include "IslandSpec/ScriptName.h"

#include <string_view>

namespace tessellon::spec {

namespace {

bool staysInside(std::string_view name)
{
    if (!name.empty() && name.front() == '/')
        return false;
    while (!name.empty()) {
        const auto slash = name.find('/');
        if (name.substr(0, slash) == "..")
            return false;
        if (slash == std::string_view::npos)
            break;
        name.remove_prefix(slash + 1);
    }
    return true;
}

} // namespace

std::string readScriptName(const Reader& member)
{
    const std::string& name = member.string();
    if (!staysInside(name))
        member.refuse("script outside the widget folder: " + name);
    return name;
}

} // namespace tessellon::spec
