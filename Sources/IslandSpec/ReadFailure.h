// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/CodingPath.h"

#include <stdexcept>
#include <string>

namespace tessellon::spec {

// What a widget-document reader raises when it meets a problem; SpecError turns it into the
// path and message users see. Only the first failure of a read is ever raised.
class ReadFailure : public std::runtime_error {
public:
    enum class Kind {
        missingKey,   // a required member is absent; `key` names it
        typeMismatch, // a value of the wrong JSON type
        nullValue,    // null where a value is required
        notAcceptable // present and of the right type, but refused (also: bytes that are not JSON)
    };

    ReadFailure(Kind kind, CodingPath path, std::string text);
    static ReadFailure missing(CodingPath objectPath, std::string key);

    Kind kind() const noexcept { return m_kind; }
    // The path of the value concerned; for a missing key, the path of the object that lacks it.
    const CodingPath& codingPath() const noexcept { return m_path; }
    // The missing member's name; empty for the other kinds.
    const std::string& key() const noexcept { return m_key; }
    // The failure's own description; "missing" for a missing key.
    const std::string& text() const noexcept { return m_text; }

private:
    Kind m_kind;
    CodingPath m_path;
    std::string m_key;
    std::string m_text;
};

} // namespace tessellon::spec
