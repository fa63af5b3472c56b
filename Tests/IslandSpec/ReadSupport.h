// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Reader.h"
#include "IslandSpec/SpecError.h"
#include "IslandSpec/WidgetSpec.h"
#include "TessellonCore/JSONValue.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessellon::testing {

inline core::JSONValue json(std::string_view text)
{
    auto value = core::JSONValue::parse(text);
    if (!value)
        throw std::invalid_argument("test document is not JSON: " + std::string(text));
    return *value;
}

// Runs a read over a document and gives the text users would see for its failure, or nothing
// when the read succeeds.
template <typename Read>
std::optional<std::string> failureOf(std::string_view document, Read&& read)
{
    const core::JSONValue value = json(document);
    try {
        read(spec::Reader(value));
    } catch (const spec::ReadFailure& failure) {
        return spec::SpecError(failure).description();
    }
    return std::nullopt;
}

// The text of the SpecError a whole widget document raises when loaded, or nothing when it loads.
inline std::optional<std::string> loadFailure(const std::string& document)
{
    try {
        spec::WidgetSpec::fromJSON(document);
    } catch (const spec::SpecError& error) {
        return error.description();
    }
    return std::nullopt;
}

} // namespace tessellon::testing
