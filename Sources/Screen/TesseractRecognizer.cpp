// SPDX-License-Identifier: MIT
#include "Screen/TextRecognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <algorithm>
#include <memory>
#include <vector>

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

class TesseractRecognizer final : public TextRecognizer {
public:
    ~TesseractRecognizer() override
    {
        if (m_api)
            m_api->End();
    }

    std::string recognize(const core::PixelBuffer& picture) override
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
        m_api->SetImage(grey.data(), picture.width, picture.height, 1, picture.width);
        // Screens are drawn at 96 dots per inch; saying so spares a guess and a warning.
        m_api->SetSourceResolution(96);
        std::string text;
        if (m_api->Recognize(nullptr) == 0) {
            std::unique_ptr<tesseract::ResultIterator> lines(m_api->GetIterator());
            if (lines) {
                do {
                    const std::unique_ptr<char[]> line(lines->GetUTF8Text(tesseract::RIL_TEXTLINE));
                    const std::string clean = line ? trimmed(line.get()) : std::string();
                    if (clean.empty())
                        continue;
                    if (!text.empty())
                        text += '\n';
                    text += clean;
                } while (lines->Next(tesseract::RIL_TEXTLINE));
            }
        }
        m_api->Clear();
        return text;
    }

private:
    bool ready()
    {
        if (m_api || m_failed)
            return !m_failed;
        // Tesseract's parallel loops ask for four threads each; with no active levels allowed
        // they run on the calling thread alone. (The thread limit of the environment is read
        // when the library loads, too early to set here.)
        omp_set_max_active_levels(0);
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        if (api->Init(nullptr, "eng", tesseract::OEM_DEFAULT) != 0) {
            m_failed = true;
            return false;
        }
        std::vector<std::string> installed;
        api->GetAvailableLanguagesAsVector(&installed);
        std::string languages = "eng";
        for (const auto& language : installed) {
            if (language != "eng" && language != "osd" && language != "equ")
                languages += "+" + language;
        }
        if (languages != "eng" && api->Init(nullptr, languages.c_str(), tesseract::OEM_DEFAULT) != 0
            && api->Init(nullptr, "eng", tesseract::OEM_DEFAULT) != 0) {
            m_failed = true;
            return false;
        }
        api->SetPageSegMode(tesseract::PSM_AUTO);
        m_api = std::move(api);
        return true;
    }

    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<TextRecognizer> makeTesseractRecognizer()
{
    return std::make_unique<TesseractRecognizer>();
}

} // namespace tessellon::screen
