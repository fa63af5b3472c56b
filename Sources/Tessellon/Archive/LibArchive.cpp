// SPDX-License-Identifier: MIT
#include "Tessellon/Archive/LibArchive.h"

namespace tessellon {

const LibArchiveFunctions& libarchive()
{
    static const LibArchiveFunctions resolved = [] {
        static const core::LazyLibrary library(TESSELLON_LIBARCHIVE_SONAME);
        LibArchiveFunctions functions;
        TESSELLON_LIBARCHIVE_FUNCTIONS(TESSELLON_LAZY_RESOLVE)
        return functions;
    }();
    return resolved;
}

} // namespace tessellon
