// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/DateText.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace tessellon::stats {

namespace {

QString fromICU(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Making a pattern generator reads much of the locale's data (milliseconds of the main thread):
// one per locale serves every DateText of the process. Main thread only, like DateText.
icu::DateTimePatternGenerator* sharedPatterns(const icu::Locale& locale)
{
    static std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    auto& generator = generators[locale.getName()];
    if (!generator) {
        UErrorCode status = U_ZERO_ERROR;
        generator.reset(icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status))
            generator.reset();
    }
    return generator.get();
}

} // namespace

struct DateText::Formats {
    icu::Locale locale = icu::Locale::getDefault();
    std::unique_ptr<icu::TimeZone> zone{icu::TimeZone::createDefault()};
    icu::DateTimePatternGenerator* patterns = nullptr;
    std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> dates;
    std::unique_ptr<icu::NumberFormat> integers;
    std::unique_ptr<icu::NumberFormat> decimals;

    icu::SimpleDateFormat* date(const char* skeleton)
    {
        auto found = dates.find(skeleton);
        if (found != dates.end())
            return found->second.get();
        UErrorCode status = U_ZERO_ERROR;
        if (!patterns)
            patterns = sharedPatterns(locale);
        std::unique_ptr<icu::SimpleDateFormat> format;
        if (U_SUCCESS(status) && patterns) {
            const icu::UnicodeString pattern = patterns->getBestPattern(icu::UnicodeString(skeleton), status);
            if (U_SUCCESS(status)) {
                format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
                if (U_FAILURE(status))
                    format.reset();
                else
                    format->setTimeZone(*zone);
            }
        }
        return dates.emplace(skeleton, std::move(format)).first->second.get();
    }
};

DateText::DateText()
    : m_formats(std::make_unique<Formats>())
{
}

DateText::~DateText() = default;

QString DateText::format(std::int64_t ms, const char* skeleton)
{
    icu::SimpleDateFormat* format = m_formats->date(skeleton);
    if (!format)
        return {};
    icu::UnicodeString text;
    format->format(static_cast<UDate>(ms), text);
    return fromICU(text);
}

QString DateText::grouped(std::int64_t value)
{
    if (!m_formats->integers) {
        UErrorCode status = U_ZERO_ERROR;
        m_formats->integers.reset(icu::NumberFormat::createInstance(m_formats->locale, status));
        if (U_FAILURE(status) || !m_formats->integers) {
            m_formats->integers.reset();
            return QString::number(value);
        }
        m_formats->integers->setGroupingUsed(true);
        m_formats->integers->setMaximumFractionDigits(0);
    }
    icu::UnicodeString text;
    m_formats->integers->format(static_cast<int64_t>(value), text);
    return fromICU(text);
}

QString DateText::number(double value, int fractionDigits)
{
    if (!m_formats->decimals) {
        UErrorCode status = U_ZERO_ERROR;
        m_formats->decimals.reset(icu::NumberFormat::createInstance(m_formats->locale, status));
        if (U_FAILURE(status) || !m_formats->decimals) {
            m_formats->decimals.reset();
            return QString::number(value, 'f', fractionDigits);
        }
    }
    m_formats->decimals->setMaximumFractionDigits(fractionDigits);
    icu::UnicodeString text;
    m_formats->decimals->format(value, text);
    return fromICU(text);
}

} // namespace tessellon::stats
