// SPDX-License-Identifier: MIT
// The seed a randomised test draws from: a fresh one per run, or TESSELLON_SEED's to repeat a
// failed run. A test puts seedTrace(seed) in a SCOPED_TRACE, so a failure names the seed and how
// to repeat it.
#pragma once

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

namespace tessellon::test {

// Decimal digits that fit an unsigned; anything else (a sign, a blank, a word) is no seed.
inline std::optional<unsigned> seedFromText(std::string_view text)
{
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()
        || value > std::numeric_limits<unsigned>::max())
        return std::nullopt;
    return unsigned(value);
}

// TESSELLON_SEED when it holds a seed; otherwise a fresh one, and a TESSELLON_SEED that holds no
// seed is told on `notes` rather than silently read as 0, which would replay the wrong run.
inline unsigned seedForThisRun(std::ostream& notes = std::cerr)
{
    if (const char* given = std::getenv("TESSELLON_SEED")) {
        if (const auto seed = seedFromText(given))
            return *seed;
        const unsigned fresh = std::random_device{}();
        notes << "TESSELLON_SEED=\"" << given << "\" is not a seed (decimal digits up to "
              << std::numeric_limits<unsigned>::max() << "); drew seed " << fresh << " instead\n";
        return fresh;
    }
    return std::random_device{}();
}

inline std::string seedTrace(unsigned seed)
{
    return "seed " + std::to_string(seed) + " (TESSELLON_SEED=" + std::to_string(seed) + " repeats it)";
}

} // namespace tessellon::test
