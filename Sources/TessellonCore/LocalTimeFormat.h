// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tessellon::core {

// Writes instants with a fixed date pattern ("yyyy-MM-dd HH:mm:ss") in the time zone and locale that
// are the process's defaults when the format is made. Making one is costly; keep it for a batch.
class LocalTimeFormat {
public:
    explicit LocalTimeFormat(const char* pattern);
    ~LocalTimeFormat();
    LocalTimeFormat(const LocalTimeFormat&) = delete;
    LocalTimeFormat& operator=(const LocalTimeFormat&) = delete;

    // `ms` since 1970.
    std::string format(std::int64_t ms) const;

private:
    struct Formatter;
    std::unique_ptr<Formatter> m_formatter;
};

} // namespace tessellon::core
