// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tessellon::stats {

// Dates, hours and numbers as the user's locale writes them (ICU's default locale and time zone
// when it is made). Dates come from skeletons ("j", "EEE", "EEEd", "MMMd", "EEEEMMMd"), which the
// locale turns into its own pattern. Making formats is costly: each is made once per thread,
// locale and time zone, and kept for every object. An object stays on the thread that made it.
class DateText {
public:
    DateText();
    ~DateText();
    DateText(const DateText&) = delete;
    DateText& operator=(const DateText&) = delete;

    // `ms` since 1970 written with the locale's pattern for `skeleton`.
    QString format(std::int64_t ms, const char* skeleton);
    // A whole number with the locale's digit grouping ("1,234" in English).
    QString grouped(std::int64_t value);
    // A number as the locale writes it, with at most `fractionDigits` after the separator.
    QString number(double value, int fractionDigits);

private:
    struct Formats;
    std::unique_ptr<Formats> m_formats;
};

} // namespace tessellon::stats
