// SPDX-License-Identifier: MIT
#include "TessellonCore/Modules.h"

#include <system_error>

#include <dlfcn.h>

namespace tessellon::core {

std::filesystem::path executableFolder()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

void* moduleEntry(const std::vector<std::filesystem::path>& places, const char* entry, std::string* problems)
{
    for (const auto& place : places) {
        std::error_code error;
        if (!std::filesystem::exists(place, error))
            continue;
        if (void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL))
            return ::dlsym(module, entry);
        if (problems)
            *problems += std::string("\n  ") + ::dlerror();
    }
    return nullptr;
}

} // namespace tessellon::core
