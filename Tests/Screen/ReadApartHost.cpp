// SPDX-License-Identifier: MIT
// Reads pictures with the text recognizer in a process laid out as the application's: this program
// links no Qt and no Tesseract (nothing that brings the OpenMP runtime into the global scope), and
// loads the reading code as a module of its own (tessellon-read-apart.so beside it, see
// ReadApartModule.cpp), as the executable loads the application's module.
//
// With --sealed first, no page of a loaded object's image can be made writable: every mprotect
// asking for write access there fails. Nothing of a loaded library can then be rewritten at run
// time, its relocation slots neither.
//
// Usage: TesseractReadApart [--sealed] FOLDER            (see ReadApartModule.cpp)
//        TesseractReadApart [--sealed] --rounds N PICTURE
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool sealed = false;

// Whether [address, address + length) meets a loaded segment of any object in the process.
bool inLoadedImage(const void* address, std::size_t length)
{
    struct Range {
        std::uintptr_t start, end;
        bool met = false;
    } range{reinterpret_cast<std::uintptr_t>(address), reinterpret_cast<std::uintptr_t>(address) + length};
    ::dl_iterate_phdr([](dl_phdr_info* info, std::size_t, void* data) {
        auto* r = static_cast<Range*>(data);
        for (int i = 0; i < info->dlpi_phnum && !r->met; ++i) {
            const ElfW(Phdr)& segment = info->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD)
                continue;
            const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr, end = start + segment.p_memsz;
            r->met = start < r->end && r->start < end;
        }
        return r->met ? 1 : 0;
    }, &range);
    return range.met;
}

} // namespace

// Every call of mprotect in the process's libraries comes here: the executable is first in the
// global scope.
extern "C" __attribute__((visibility("default"))) int mprotect(void* address, std::size_t length, int protection)
{
    if (sealed && (protection & PROT_WRITE) && inLoadedImage(address, length)) {
        errno = EPERM;
        return -1;
    }
    return int(::syscall(SYS_mprotect, address, length, protection));
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--sealed") == 0) {
        sealed = true;
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    char self[4096] = {};
    const ssize_t size = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string module(self, size > 0 ? std::size_t(size) : 0);
    module = module.substr(0, module.rfind('/') + 1) + "tessellon-read-apart.so";
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "tessellonReadApart"));
    if (!entry) {
        std::fprintf(stderr, "%s has no entry\n", module.c_str());
        return 1;
    }
    if (sealed) {
        // Sealed indeed: a page of this program's own image may not be made writable.
        const auto page = reinterpret_cast<std::uintptr_t>(&sealed) & ~std::uintptr_t(::sysconf(_SC_PAGESIZE) - 1);
        if (mprotect(reinterpret_cast<void*>(page), std::size_t(::sysconf(_SC_PAGESIZE)), PROT_READ | PROT_WRITE) == 0 || errno != EPERM) {
            std::fprintf(stderr, "the image could still be made writable\n");
            return 1;
        }
    }
    return entry(argc, argv);
}
