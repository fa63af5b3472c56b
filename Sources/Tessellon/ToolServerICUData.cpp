// SPDX-License-Identifier: MIT
// ICU's code is linked into the executable but not its 30 MB of data: the system's shared data
// library is handed to ICU before the first tool runs instead (no answer before it needs ICU, and
// loading it took a tenth of the start). ICU's code names the data's entry point, so it is defined
// here as an empty package, laid out as ICU's own stub data library lays it out.
#include <unicode/udata.h>
#include <unicode/utypes.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>

#define TESSELLON_NAME_OF(symbol) TESSELLON_NAME_OF_(symbol)
#define TESSELLON_NAME_OF_(symbol) #symbol

namespace {

struct EmptyPackage {
    std::uint16_t headerSize;
    std::uint8_t magic1, magic2;
    UDataInfo info;
    char padding[8];
    std::uint32_t count, reserved;
    std::size_t table[4];
};

} // namespace

extern "C" {
// A package with no entries, in the pointer-table format ("ToCP").
// Hidden: the shared ICU that the modules load must find its real data, never this.
__attribute__((visibility("hidden"))) alignas(16) extern const EmptyPackage U_ICUDATA_ENTRY_POINT;
alignas(16) const EmptyPackage U_ICUDATA_ENTRY_POINT = {
    32, 0xda, 0x27,
    {sizeof(UDataInfo), 0, U_IS_BIG_ENDIAN, U_CHARSET_FAMILY, sizeof(UChar), 0, {0x54, 0x6f, 0x43, 0x50}, {1, 0, 0, 0},
     {0, 0, 0, 0}},
    {}, 0, 0, {}};
}

// Kept loaded for the life of the process; the application module links the same library. The
// tool server calls it before every tool (see ToolServer.cpp); it does its work once.
extern "C" void tessellon_load_icu_data()
{
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = ::dlopen("libicudata.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL);
        const void* data = library ? ::dlsym(library, TESSELLON_NAME_OF(U_ICUDATA_ENTRY_POINT)) : nullptr;
        UErrorCode status = U_ZERO_ERROR;
        if (data)
            udata_setCommonData(data, &status);
        // Without it dates, time zones and text boundaries fail in ways that don't name the cause.
        if (!data || U_FAILURE(status))
            std::fprintf(stderr, "tessellon: ICU's data (libicudata.so.%s) could not be loaded: %s\n", U_ICU_VERSION_SHORT,
                         data ? u_errorName(status) : ::dlerror());
    });
}
