// SPDX-License-Identifier: MIT
#include "Screen/TextRecognizer.h"

#include <tesseract/capi.h>

#include "TessellonCore/Modules.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tessellon::screen {
namespace {

std::string trimmed(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Tesseract's LSTM runs each step of every line as an OpenMP `parallel sections` region, some
// hundred thousand a window. The recognizer allows no active parallel level, so each gets a team
// of one thread; the runtime still builds and ends a team for it, and ending it wakes the team's
// barrier with a system call that wakes no one: a fifth of a reading's processor time. Tesseract's
// calls of those entry points are sent here instead: a region that is to run on one thread runs as
// that thread would, its sections one after the other, in order, on the calling thread; any other
// goes to the runtime. (The runtime's ABI, as compilers call it.)
namespace openmp {

using Body = void (*)(void*);

struct Runtime {
    void (*parallelSections)(Body, void*, unsigned, unsigned, unsigned) = nullptr;
    unsigned (*sectionsNext)() = nullptr;
    void (*sectionsEndNowait)() = nullptr;
    int (*threadLimit)() = nullptr;
    int (*activeLevel)() = nullptr;
    int (*maxActiveLevels)() = nullptr;
    int (*maxThreads)() = nullptr;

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
Runtime runtime;

// The sections of the region this thread runs alone, if any.
struct Alone {
    bool running = false;
    unsigned next = 0;
    unsigned count = 0;
};
thread_local Alone alone;
std::atomic<long> regionsAlone{0};

void parallelSections(Body body, void* data, unsigned threads, unsigned count, unsigned flags)
{
    if (!runtime.alone(threads)) {
        runtime.parallelSections(body, data, threads, count, flags);
        return;
    }
    regionsAlone.fetch_add(1, std::memory_order_relaxed);
    // A region inside a section runs its own sections, then this one goes on.
    const Alone outer = alone;
    alone = {true, 1, count};
    body(data);
    alone = outer;
}

unsigned sectionsNext()
{
    if (alone.running)
        return alone.next <= alone.count ? alone.next++ : 0;
    return runtime.sectionsNext();
}

void sectionsEndNowait()
{
    if (!alone.running)
        runtime.sectionsEndNowait();
}

// Points the library's slots for the runtime's sections entry points here. Only for a library this
// recognizer loaded: one that was in the process before belongs to someone else.
void redirect(void* library)
{
    void* gomp = ::dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD);
    link_map* map = nullptr;
    if (!gomp || ::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return;
    const auto bind = [gomp](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(gomp, name));
    };
    bind(runtime.parallelSections, "GOMP_parallel_sections");
    bind(runtime.sectionsNext, "GOMP_sections_next");
    bind(runtime.sectionsEndNowait, "GOMP_sections_end_nowait");
    bind(runtime.threadLimit, "omp_get_thread_limit");
    bind(runtime.activeLevel, "omp_get_active_level");
    bind(runtime.maxActiveLevels, "omp_get_max_active_levels");
    bind(runtime.maxThreads, "omp_get_max_threads");
    if (!runtime.complete())
        return;
#if defined(__x86_64__)
    constexpr unsigned jumpSlot = R_X86_64_JUMP_SLOT, globalData = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
    constexpr unsigned jumpSlot = R_AARCH64_JUMP_SLOT, globalData = R_AARCH64_GLOB_DAT;
#else
    return;
#endif
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Rela)* tables[2] = {nullptr, nullptr};
    std::size_t sizes[2] = {0, 0};
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        // The loader has made these addresses absolute.
        const auto pointer = entry->d_un.d_ptr;
        switch (entry->d_tag) {
        case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(pointer); break;
        case DT_STRTAB: names = reinterpret_cast<const char*>(pointer); break;
        case DT_JMPREL: tables[0] = reinterpret_cast<const ElfW(Rela)*>(pointer); break;
        case DT_PLTRELSZ: sizes[0] = entry->d_un.d_val; break;
        case DT_RELA: tables[1] = reinterpret_cast<const ElfW(Rela)*>(pointer); break;
        case DT_RELASZ: sizes[1] = entry->d_un.d_val; break;
        default: break;
        }
    }
    if (!symbols || !names)
        return;
    const std::pair<const char*, void*> ours[] = {{"GOMP_parallel_sections", reinterpret_cast<void*>(&parallelSections)},
        {"GOMP_sections_next", reinterpret_cast<void*>(&sectionsNext)},
        {"GOMP_sections_end_nowait", reinterpret_cast<void*>(&sectionsEndNowait)}};
    // Slots in the part the loader made read-only once done (all of them when the library is bound
    // at load) are written through a writable moment; any other is writable as it is.
    struct Relro {
        std::uintptr_t base = 0, start = 0, end = 0;
    } relro{map->l_addr};
    ::dl_iterate_phdr([](dl_phdr_info* info, std::size_t, void* data) {
        auto* found = static_cast<Relro*>(data);
        if (info->dlpi_addr != found->base)
            return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            if (info->dlpi_phdr[i].p_type == PT_GNU_RELRO) {
                found->start = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                found->end = found->start + info->dlpi_phdr[i].p_memsz;
            }
        }
        return 1;
    }, &relro);
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // The loader protects that part by whole pages, its first page from the start and its last,
    // partial page not at all: that one stays writable for the data that share it.
    relro.start &= ~(page - 1);
    relro.end &= ~(page - 1);
    for (int t = 0; t < 2; ++t) {
        for (std::size_t i = 0; tables[t] && i < sizes[t] / sizeof(ElfW(Rela)); ++i) {
            const ElfW(Rela)& relocation = tables[t][i];
            const auto type = ELF64_R_TYPE(relocation.r_info);
            if (type != jumpSlot && type != globalData)
                continue;
            const char* name = names + symbols[ELF64_R_SYM(relocation.r_info)].st_name;
            for (const auto& [wanted, function] : ours) {
                if (std::strcmp(name, wanted) != 0)
                    continue;
                auto* slot = reinterpret_cast<void**>(map->l_addr + relocation.r_offset);
                const auto at = reinterpret_cast<std::uintptr_t>(slot);
                if (at < relro.start || at >= relro.end) {
                    *slot = function;
                    continue;
                }
                auto* start = reinterpret_cast<void*>(at & ~(page - 1));
                if (::mprotect(start, page, PROT_READ | PROT_WRITE) == 0) {
                    *slot = function;
                    ::mprotect(start, page, PROT_READ);
                }
            }
        }
    }
}

} // namespace openmp

// Tesseract and the thirty-odd libraries under it are loaded at the first picture, not when the
// application starts: binding them all was a large part of the launch, and many sessions never
// read a screen. Its C interface is stable across the library's releases.
struct Tesseract {
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit2) init = nullptr;
    decltype(&TessBaseAPIEnd) end = nullptr;
    decltype(&TessBaseAPIGetAvailableLanguagesAsVector) languages = nullptr;
    decltype(&TessDeleteTextArray) deleteTexts = nullptr;
    decltype(&TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
    decltype(&TessBaseAPISetVariable) setVariable = nullptr;
    decltype(&TessBaseAPISetImage) setImage = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessBaseAPIGetIterator) iterator = nullptr;
    decltype(&TessResultIteratorGetUTF8Text) lineText = nullptr;
    decltype(&TessDeleteText) deleteText = nullptr;
    decltype(&TessResultIteratorNext) next = nullptr;
    decltype(&TessResultIteratorDelete) deleteIterator = nullptr;
    decltype(&TessBaseAPIClear) clear = nullptr;
    decltype(&TessResultIteratorGetPageIterator) pageIterator = nullptr;
    decltype(&TessPageIteratorBoundingBox) boundingBox = nullptr;
    void (*setMaxActiveLevels)(int) = nullptr;

    // Null when the library is missing or lacks a function; it then stays loaded for the life of
    // the process, as a linked one would.
    static const Tesseract* load()
    {
        static const std::unique_ptr<const Tesseract> loaded = [] {
            loadLstmOnly();
            const bool before = ::dlopen("libtesseract.so.5", RTLD_NOW | RTLD_NOLOAD) != nullptr;
            void* library = ::dlopen("libtesseract.so.5", RTLD_NOW | RTLD_LOCAL);
            if (!library)
                return std::unique_ptr<const Tesseract>();
            if (!before)
                openmp::redirect(library);
            auto found = std::make_unique<Tesseract>();
            bool complete = true;
            const auto bind = [&](auto& function, const char* name) {
                // The library's own dependencies are searched too: the OpenMP runtime is one.
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
                complete = complete && function;
            };
            bind(found->create, "TessBaseAPICreate");
            bind(found->destroy, "TessBaseAPIDelete");
            bind(found->init, "TessBaseAPIInit2");
            bind(found->end, "TessBaseAPIEnd");
            bind(found->languages, "TessBaseAPIGetAvailableLanguagesAsVector");
            bind(found->deleteTexts, "TessDeleteTextArray");
            bind(found->setPageSegMode, "TessBaseAPISetPageSegMode");
            bind(found->setVariable, "TessBaseAPISetVariable");
            bind(found->setImage, "TessBaseAPISetImage");
            bind(found->setSourceResolution, "TessBaseAPISetSourceResolution");
            bind(found->recognize, "TessBaseAPIRecognize");
            bind(found->iterator, "TessBaseAPIGetIterator");
            bind(found->lineText, "TessResultIteratorGetUTF8Text");
            bind(found->deleteText, "TessDeleteText");
            bind(found->next, "TessResultIteratorNext");
            bind(found->deleteIterator, "TessResultIteratorDelete");
            bind(found->clear, "TessBaseAPIClear");
            bind(found->pageIterator, "TessResultIteratorGetPageIterator");
            bind(found->boundingBox, "TessPageIteratorBoundingBox");
            bind(found->setMaxActiveLevels, "omp_set_max_active_levels");
            return complete ? std::unique_ptr<const Tesseract>(std::move(found)) : std::unique_ptr<const Tesseract>();
        }();
        return loaded.get();
    }

    // The module that spares Tesseract's Init the legacy engine's tables (TesseractLstmOnly.cpp),
    // into the global scope so the library binds it: beside the object that holds this code (the
    // application's module, or a test's executable), or beside the executable. Without it
    // Tesseract loads as it comes, a little slower.
    static void loadLstmOnly()
    {
        std::vector<std::filesystem::path> places;
        Dl_info here{};
        if (::dladdr(reinterpret_cast<void*>(&loadLstmOnly), &here) && here.dli_fname && here.dli_fname[0] == '/')
            places.push_back(std::filesystem::path(here.dli_fname).parent_path() / TESSELLON_LSTM_ONLY_MODULE);
        if (const auto folder = core::executableFolder(); !folder.empty())
            places.push_back(folder / TESSELLON_LSTM_ONLY_MODULE);
        for (const auto& place : places)
            if (::dlopen(place.c_str(), RTLD_NOW | RTLD_GLOBAL))
                return;
    }
};

class TesseractRecognizer final : public TextRecognizer {
public:
    ~TesseractRecognizer() override
    {
        if (m_api) {
            m_tesseract->end(m_api);
            m_tesseract->destroy(m_api);
        }
    }

    std::string recognize(const core::PixelBuffer& picture) override
    {
        return joined(recognizeLines(picture, Layout::page));
    }

    std::vector<Line> recognizeLines(const core::PixelBuffer& picture, Layout layout) override
    {
        if (!picture.isValid() || !ready())
            return {};
        // Grey levels read as well as colour and are a quarter of the work.
        std::vector<unsigned char> grey(std::size_t(picture.width) * std::size_t(picture.height));
        const int red = picture.format == core::PixelFormat::bgrx8 ? 2 : 0;
        for (int y = 0; y < picture.height; ++y) {
            const std::uint8_t* row = picture.bytes.data() + std::size_t(y) * std::size_t(picture.stride);
            unsigned char* out = grey.data() + std::size_t(y) * std::size_t(picture.width);
            for (int x = 0; x < picture.width; ++x) {
                const std::uint8_t* p = row + 4 * x;
                out[x] = static_cast<unsigned char>((77 * p[red] + 150 * p[1] + 29 * p[2 - red]) >> 8);
            }
        }
        const Tesseract& t = *m_tesseract;
        t.setPageSegMode(m_api, layout == Layout::rows ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO);
        t.setImage(m_api, grey.data(), picture.width, picture.height, 1, picture.width);
        // Screens are drawn at 96 dots per inch; saying so spares a guess and a warning.
        t.setSourceResolution(m_api, 96);
        std::vector<Line> found;
        if (t.recognize(m_api, nullptr) == 0) {
            const auto deleteIterator = [&t](TessResultIterator* lines) { t.deleteIterator(lines); };
            const std::unique_ptr<TessResultIterator, decltype(deleteIterator)> lines(t.iterator(m_api), deleteIterator);
            if (lines) {
                do {
                    const auto deleteText = [&t](char* line) { t.deleteText(line); };
                    const std::unique_ptr<char, decltype(deleteText)> line(t.lineText(lines.get(), tesseract::RIL_TEXTLINE), deleteText);
                    std::string clean = line ? trimmed(line.get()) : std::string();
                    if (clean.empty())
                        continue;
                    int left = 0, top = 0, right = 0, bottom = 0;
                    if (!t.boundingBox(t.pageIterator(lines.get()), tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
                        top = 0;
                        bottom = picture.height;
                    }
                    found.push_back({std::move(clean), top, bottom});
                } while (t.next(lines.get(), tesseract::RIL_TEXTLINE));
            }
        }
        t.clear(m_api);
        return found;
    }

private:
    bool ready()
    {
        if (m_api || m_failed)
            return !m_failed;
        m_tesseract = Tesseract::load();
        if (!m_tesseract) {
            m_failed = true;
            return false;
        }
        const Tesseract& t = *m_tesseract;
        // Tesseract's parallel loops ask for four threads each; with no active levels allowed
        // they run on the calling thread alone. (The thread limit of the environment is read
        // when the library loads, too early to set here.)
        t.setMaxActiveLevels(0);
        const auto destroy = [&t](TessBaseAPI* api) {
            t.end(api);
            t.destroy(api);
        };
        std::unique_ptr<TessBaseAPI, decltype(destroy)> api(t.create(), destroy);
        // The LSTM engine alone, as Tesseract picks it for the language data Debian ships; named,
        // so the legacy engine never runs where the module above left its tables out.
        const auto init = [&](const char* languages) { return t.init(api.get(), nullptr, languages, tesseract::OEM_LSTM_ONLY) == 0; };
        if (!api || !init("eng")) {
            m_failed = true;
            return false;
        }
        std::string languages = "eng";
        if (char** installed = t.languages(api.get())) {
            for (char** language = installed; *language; ++language) {
                const std::string_view name(*language);
                if (name != "eng" && name != "osd" && name != "equ")
                    languages += "+" + std::string(name);
            }
            t.deleteTexts(installed);
        }
        if (languages != "eng" && !init(languages.c_str()) && !init("eng")) {
            m_failed = true;
            return false;
        }
        // Only the lines are read, never tables as such: looking for tables took a third of each
        // reading of a terminal's grid of text, and reads the same lines without it.
        t.setVariable(api.get(), "textord_tabfind_find_tables", "0");
        m_api = api.release();
        return true;
    }

    const Tesseract* m_tesseract = nullptr;
    TessBaseAPI* m_api = nullptr;
    bool m_failed = false;
};

} // namespace

std::vector<TextRecognizer::Line> TextRecognizer::recognizeLines(const core::PixelBuffer& picture, Layout)
{
    std::string text = recognize(picture);
    if (text.empty())
        return {};
    return {{std::move(text), 0, picture.height}};
}

std::string TextRecognizer::joined(const std::vector<Line>& lines)
{
    std::string text;
    for (const Line& line : lines) {
        if (!text.empty())
            text += '\n';
        text += line.text;
    }
    return text;
}

std::unique_ptr<TextRecognizer> makeTesseractRecognizer()
{
    return std::make_unique<TesseractRecognizer>();
}

long tesseractRegionsRunAlone()
{
    return openmp::regionsAlone.load(std::memory_order_relaxed);
}

} // namespace tessellon::screen
