// SPDX-License-Identifier: MIT
#include "TessellonCore/Modules.h"

#include "BuildIdentityValue.h"

#include <cstring>
#include <system_error>

#include <dlfcn.h>

namespace tessellon::core {

namespace {

std::string loaderError()
{
    const char* text = ::dlerror();
    return text ? text : "the loader gave no reason";
}

} // namespace

std::filesystem::path executableFolder()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

const char* buildIdentity()
{
    return TESSELLON_BUILD_IDENTITY;
}

void* moduleEntry(const std::vector<std::filesystem::path>& places, const char* entry, std::string* problems)
{
    std::string reasons;
    for (const auto& place : places) {
        reasons += "\n  " + place.lexically_normal().string() + ": ";
        std::error_code error;
        if (!std::filesystem::exists(place, error)) {
            reasons += "not there";
            continue;
        }
        void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            reasons += loaderError();
            continue;
        }
        using Identity = const char* (*)();
        const auto identity = reinterpret_cast<Identity>(::dlsym(module, buildIdentitySymbol));
        const char* theirs = identity ? identity() : nullptr;
        if (!theirs || std::strcmp(theirs, buildIdentity()) != 0) {
            reasons += std::string("it is from another build of Tessellon (") + (theirs ? theirs : "one that names no build")
                + ") than this program (" + buildIdentity() + "); install them together";
            ::dlclose(module);
            continue;
        }
        if (void* found = ::dlsym(module, entry))
            return found;
        reasons += loaderError();
        ::dlclose(module);
    }
    if (problems)
        *problems = reasons;
    return nullptr;
}

} // namespace tessellon::core
