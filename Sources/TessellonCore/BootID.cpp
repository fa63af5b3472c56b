// SPDX-License-Identifier: MIT
#include "TessellonCore/BootID.h"

#include <unicode/unistr.h>

#include <fstream>

namespace tessellon::core {

std::string bootIDFrom(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    // The kernel's value is 36 characters; a longer first line is not a boot id worth keeping.
    constexpr std::size_t cap = 128;
    char c = 0;
    while (line.size() < cap && in.get(c) && c != '\n' && c != '\0')
        line.push_back(c);
    if (line.empty())
        return "unknown";
    std::string valid;
    icu::UnicodeString::fromUTF8(icu::StringPiece(line.data(), static_cast<std::int32_t>(line.size()))).toUTF8String(valid);
    return valid;
}

const std::string& bootID()
{
    static const std::string id = bootIDFrom("/proc/sys/kernel/random/boot_id");
    return id;
}

} // namespace tessellon::core
