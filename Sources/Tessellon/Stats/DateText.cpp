// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/DateText.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <utility>

namespace tessellon::stats {

namespace {

QString fromICU(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Making a pattern generator reads much of the locale's data (milliseconds of the main thread):
// one per locale serves every DateText of the thread.
icu::DateTimePatternGenerator* sharedPatterns(const icu::Locale& locale)
{
    thread_local std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    auto& generator = generators[locale.getName()];
    if (!generator) {
        UErrorCode status = U_ZERO_ERROR;
        generator.reset(icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status))
            generator.reset();
    }
    return generator.get();
}

// Making a format reads and copies much of the locale's data (a millisecond or more each, for
// every chart and list that makes its own): the formats of a locale and time zone are made once
// per thread and serve every DateText of that thread.
struct SharedFormats {
    icu::Locale locale;
    std::unique_ptr<icu::TimeZone> zone;
    std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> dates;
    // What was written lately: a chart writes the same hours at every paint.
    std::map<std::pair<std::string, std::int64_t>, QString, std::less<>> written;
    std::unique_ptr<icu::NumberFormat> integers;
    std::unique_ptr<icu::NumberFormat> decimals;
};

SharedFormats& sharedFormats(const icu::Locale& locale, const icu::TimeZone& zone)
{
    thread_local std::map<std::string, SharedFormats> all;
    icu::UnicodeString zoneId;
    zone.getID(zoneId);
    std::string key = locale.getName();
    key += '|';
    zoneId.toUTF8String(key);
    auto [found, made] = all.try_emplace(key);
    if (made) {
        found->second.locale = locale;
        found->second.zone.reset(zone.clone());
    }
    return found->second;
}

} // namespace

struct DateText::Formats {
    SharedFormats& shared;

    icu::SimpleDateFormat* date(const char* skeleton)
    {
        auto found = shared.dates.find(skeleton);
        if (found != shared.dates.end())
            return found->second.get();
        UErrorCode status = U_ZERO_ERROR;
        icu::DateTimePatternGenerator* patterns = sharedPatterns(shared.locale);
        std::unique_ptr<icu::SimpleDateFormat> format;
        if (patterns) {
            const icu::UnicodeString pattern = patterns->getBestPattern(icu::UnicodeString(skeleton), status);
            if (U_SUCCESS(status)) {
                format = std::make_unique<icu::SimpleDateFormat>(pattern, shared.locale, status);
                if (U_FAILURE(status))
                    format.reset();
                else
                    format->setTimeZone(*shared.zone);
            }
        }
        return shared.dates.emplace(skeleton, std::move(format)).first->second.get();
    }
};

namespace {

SharedFormats& defaultFormats()
{
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    return sharedFormats(icu::Locale::getDefault(), *zone);
}

} // namespace

DateText::DateText()
    : m_formats(std::make_unique<Formats>(Formats{defaultFormats()}))
{
}

DateText::~DateText() = default;

QString DateText::format(std::int64_t ms, const char* skeleton)
{
    auto key = std::pair(std::string(skeleton), ms);
    auto& written = m_formats->shared.written;
    if (const auto found = written.find(key); found != written.end())
        return found->second;
    icu::SimpleDateFormat* format = m_formats->date(skeleton);
    if (!format)
        return {};
    icu::UnicodeString text;
    format->format(static_cast<UDate>(ms), text);
    // Bounded: a list of a year's days writes each once.
    if (written.size() >= 2048)
        written.clear();
    return written.emplace(std::move(key), fromICU(text)).first->second;
}

QString DateText::grouped(std::int64_t value)
{
    if (!m_formats->shared.integers) {
        UErrorCode status = U_ZERO_ERROR;
        m_formats->shared.integers.reset(icu::NumberFormat::createInstance(m_formats->shared.locale, status));
        if (U_FAILURE(status) || !m_formats->shared.integers) {
            m_formats->shared.integers.reset();
            return QString::number(value);
        }
        m_formats->shared.integers->setGroupingUsed(true);
        m_formats->shared.integers->setMaximumFractionDigits(0);
    }
    icu::UnicodeString text;
    m_formats->shared.integers->format(static_cast<int64_t>(value), text);
    return fromICU(text);
}

QString DateText::number(double value, int fractionDigits)
{
    if (!m_formats->shared.decimals) {
        UErrorCode status = U_ZERO_ERROR;
        m_formats->shared.decimals.reset(icu::NumberFormat::createInstance(m_formats->shared.locale, status));
        if (U_FAILURE(status) || !m_formats->shared.decimals) {
            m_formats->shared.decimals.reset();
            return QString::number(value, 'f', fractionDigits);
        }
    }
    m_formats->shared.decimals->setMaximumFractionDigits(fractionDigits);
    icu::UnicodeString text;
    m_formats->shared.decimals->format(value, text);
    return fromICU(text);
}

} // namespace tessellon::stats
