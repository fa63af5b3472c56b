// SPDX-License-Identifier: MIT
#include "TessellonCore/LocalTimeFormat.h"

#include <unicode/smpdtfmt.h>

#include <stdexcept>

namespace tessellon::core {

struct LocalTimeFormat::Formatter {
    Formatter(const char* pattern, UErrorCode& status)
        : format(icu::UnicodeString::fromUTF8(pattern), status)
    {
    }

    icu::SimpleDateFormat format;
};

LocalTimeFormat::LocalTimeFormat(const char* pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    m_formatter = std::make_unique<Formatter>(pattern, status);
    // The patterns are the program's own, so a failure is a broken ICU installation.
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("date format: ") + u_errorName(status));
}

LocalTimeFormat::~LocalTimeFormat() = default;

std::string LocalTimeFormat::format(std::int64_t ms) const
{
    icu::UnicodeString text;
    m_formatter->format.format(static_cast<UDate>(ms), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace tessellon::core
