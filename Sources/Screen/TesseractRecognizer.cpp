// SPDX-License-Identifier: MIT
#include "Screen/TextRecognizer.h"

#include <tesseract/capi.h>

#include "TessellonCore/Modules.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include <dlfcn.h>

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
            void* library = ::dlopen("libtesseract.so.5", RTLD_NOW | RTLD_LOCAL);
            if (!library)
                return std::unique_ptr<const Tesseract>();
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

    // The module that spares Tesseract's Init the legacy engine's tables (TesseractLstmOnly.cpp)
    // and its LSTM the OpenMP runtime's teams of one (TesseractSections.cpp), into the global scope
    // so the library binds its definitions: beside the object that holds this code (the
    // application's module, or a test's executable), or beside the executable. Without it
    // Tesseract loads and reads as it comes, slower.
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
    using Count = long (*)();
    const auto count = reinterpret_cast<Count>(::dlsym(RTLD_DEFAULT, "tessellonSectionsRunAlone"));
    return count ? count() : 0;
}

} // namespace tessellon::screen
