// SPDX-License-Identifier: MIT
#pragma once

#include <mutex>
#include <stdexcept>
#include <string>

namespace tessellon::core {

// A shared library that only some features use (unpacking archives, reading calendars, checking
// signatures), opened the first time one of its functions is asked for rather than by the loader
// before the island's first frame. It stays loaded until the process ends. Any thread.
class LazyLibrary {
public:
    struct Missing : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // `soname` as the build linked it, e.g. "libarchive.so.13".
    explicit LazyLibrary(std::string soname) : m_soname(std::move(soname)) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The function `name` of the library, as `Function`; throws Missing when the library cannot
    // be opened or has no such function.
    template <typename Function>
    Function function(const char* name) const
    {
        return reinterpret_cast<Function>(symbol(name));
    }
    void* symbol(const char* name) const;

private:
    std::string m_soname;
    mutable std::once_flag m_opening;
    mutable void* m_handle = nullptr;
    mutable std::string m_error;
};

// Declares `decltype(&::name) name` for each function of a table, so that calls read
// `table().name(...)` with the library's own signatures.
#define TESSELLON_LAZY_MEMBER(name) decltype(&::name) name = nullptr;
#define TESSELLON_LAZY_RESOLVE(name) functions.name = library.function<decltype(&::name)>(#name);

} // namespace tessellon::core
