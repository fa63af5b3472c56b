// SPDX-License-Identifier: MIT
#include "Tessellon/Archive/LibArchive.h"

#include <string>
#include <type_traits>

#include <dlfcn.h>

namespace tessellon {

const LibArchiveFunctions& libarchive()
{
    // Opened once and never closed; a library that cannot be opened is reported on every call.
    static void* const handle = ::dlopen(TESSELLON_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
    static const LibArchiveFunctions resolved = [] {
        if (!handle)
            throw std::runtime_error(TESSELLON_LIBARCHIVE_SONAME " cannot be opened");
        LibArchiveFunctions functions;
        const auto resolve = [](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
            if (!function)
                throw std::runtime_error(std::string(TESSELLON_LIBARCHIVE_SONAME " has no ") + name);
        };
#define TESSELLON_LIBARCHIVE_RESOLVE(name) resolve(functions.name, #name);
        TESSELLON_LIBARCHIVE_FUNCTIONS(TESSELLON_LIBARCHIVE_RESOLVE)
#undef TESSELLON_LIBARCHIVE_RESOLVE
        return functions;
    }();
    return resolved;
}

} // namespace tessellon
