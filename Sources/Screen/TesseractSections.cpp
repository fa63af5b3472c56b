// SPDX-License-Identifier: MIT
// Part of the module that the text recognizer loads into the process's global scope just before
// Tesseract (see TesseractLstmOnly.cpp): the OpenMP runtime's three entry points of a `sections`
// region, which Tesseract's calls bind to instead of the runtime's.
//
// Tesseract's LSTM runs each step of every line as a `parallel sections` region, some hundred
// thousand a window. The recognizer allows no active parallel level, so each gets a team of one
// thread; the runtime still builds and ends a team for it, and ending it wakes the team's barrier
// with a system call that wakes no one: a fifth of a reading's processor time. A region that is to
// run on one thread runs here as that thread would, its sections one after the other, in order, on
// the calling thread; any other goes to the runtime. (The runtime's ABI, as GCC calls it.)
//
// The dynamic linker does the binding when it loads Tesseract: the definitions here come first in
// the global scope and carry the runtime's own symbol versions (TesseractModule.map), the ones
// Tesseract's references ask for. Nothing is written at run time. Where the runtime is in the
// global scope before this module (a program that links Tesseract), every reference binds to the
// runtime and nothing here is called.
//
// All or none: a region runs here only when all three names resolve to this module. A caller
// that had one of them bound elsewhere would ask the runtime for sections of a team it never made.

#include <atomic>
#include <type_traits>

#include <dlfcn.h>

namespace {

using Body = void (*)(void*);

struct Runtime {
    void (*parallelSections)(Body, void*, unsigned, unsigned, unsigned) = nullptr;
    unsigned (*sectionsNext)() = nullptr;
    void (*sectionsEndNowait)() = nullptr;
    int (*threadLimit)() = nullptr;
    int (*activeLevel)() = nullptr;
    int (*maxActiveLevels)() = nullptr;
    int (*maxThreads)() = nullptr;
    bool ours = false; // the three entry points resolve here

    bool complete() const
    {
        return parallelSections && sectionsNext && sectionsEndNowait && threadLimit && activeLevel && maxActiveLevels && maxThreads;
    }

    // Whether a region asking for `threads` (0: as many as the default) gets one thread.
    bool alone(unsigned threads) const
    {
        return threadLimit() == 1 || activeLevel() >= maxActiveLevels() || threads == 1 || (threads == 0 && maxThreads() == 1);
    }
};

// Looked up at the first region, before it runs: by then the runtime is in the process (whoever
// calls these entry points needs it).
const Runtime& runtime()
{
    static const Runtime found = [] {
        Runtime r;
        void* gomp = ::dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD);
        const auto bind = [gomp](auto& function, const char* name, const char* version) {
            if (gomp)
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlvsym(gomp, name, version));
        };
        bind(r.parallelSections, "GOMP_parallel_sections", "GOMP_4.0");
        bind(r.sectionsNext, "GOMP_sections_next", "GOMP_1.0");
        bind(r.sectionsEndNowait, "GOMP_sections_end_nowait", "GOMP_1.0");
        bind(r.threadLimit, "omp_get_thread_limit", "OMP_3.0");
        bind(r.activeLevel, "omp_get_active_level", "OMP_3.0");
        bind(r.maxActiveLevels, "omp_get_max_active_levels", "OMP_3.0");
        bind(r.maxThreads, "omp_get_max_threads", "OMP_1.0");
        Dl_info here{};
        const bool placed = ::dladdr(reinterpret_cast<void*>(&runtime), &here) != 0;
        const auto resolvesHere = [&](const char* name, const char* version) {
            Dl_info there{};
            void* function = ::dlvsym(RTLD_DEFAULT, name, version);
            return placed && function && ::dladdr(function, &there) && there.dli_fbase == here.dli_fbase;
        };
        r.ours = resolvesHere("GOMP_parallel_sections", "GOMP_4.0") && resolvesHere("GOMP_sections_next", "GOMP_1.0")
            && resolvesHere("GOMP_sections_end_nowait", "GOMP_1.0");
        return r;
    }();
    return found;
}

// The sections of the region this thread runs alone, if any.
struct Alone {
    bool running = false;
    unsigned next = 0;
    unsigned count = 0;
};
thread_local Alone alone;
std::atomic<long> regionsAlone{0};

} // namespace

extern "C" {

__attribute__((visibility("default"))) void GOMP_parallel_sections(Body body, void* data, unsigned threads, unsigned count, unsigned flags)
{
    const Runtime& r = runtime();
    // A region inside a section runs its own sections, then the outer one goes on.
    const Alone outer = alone;
    // Without the runtime's functions there is only this way to run it.
    if (r.complete() && !(r.ours && r.alone(threads))) {
        // This thread is the new team's first: its sections are the runtime's until the team ends.
        alone = {};
        r.parallelSections(body, data, threads, count, flags);
        alone = outer;
        return;
    }
    regionsAlone.fetch_add(1, std::memory_order_relaxed);
    alone = {true, 1, count};
    body(data);
    alone = outer;
}

__attribute__((visibility("default"))) unsigned GOMP_sections_next()
{
    if (alone.running)
        return alone.next <= alone.count ? alone.next++ : 0;
    const Runtime& r = runtime();
    return r.sectionsNext ? r.sectionsNext() : 0;
}

__attribute__((visibility("default"))) void GOMP_sections_end_nowait()
{
    if (alone.running)
        return;
    if (const Runtime& r = runtime(); r.sectionsEndNowait)
        r.sectionsEndNowait();
}

// How many regions ran here without a team: none when Tesseract bound the runtime's own.
__attribute__((visibility("default"))) long tessellonSectionsRunAlone()
{
    return regionsAlone.load(std::memory_order_relaxed);
}

} // extern "C"
