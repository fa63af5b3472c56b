// SPDX-License-Identifier: MIT
#include "Tessellon/App/Clock.h"

#include <QString>

#include <fstream>

namespace tessellon::app::Clock {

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
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).toStdString();
}

const std::string& bootID()
{
    static const std::string id = bootIDFrom("/proc/sys/kernel/random/boot_id");
    return id;
}

} // namespace tessellon::app::Clock
