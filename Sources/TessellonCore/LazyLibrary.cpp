// SPDX-License-Identifier: MIT
#include "TessellonCore/LazyLibrary.h"

#include <dlfcn.h>

namespace tessellon::core {

void* LazyLibrary::symbol(const char* name) const
{
    std::call_once(m_opening, [this] {
        // Local: its symbols must not be bound in place of another copy's.
        m_handle = ::dlopen(m_soname.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char* error = ::dlerror();
            m_error = error ? error : m_soname + ": cannot be opened";
        }
    });
    if (!m_handle)
        throw Missing(m_error);
    ::dlerror();
    void* const found = ::dlsym(m_handle, name);
    if (!found)
        throw Missing(m_soname + " has no " + name);
    return found;
}

} // namespace tessellon::core
