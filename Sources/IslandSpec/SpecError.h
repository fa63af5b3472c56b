// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/ReadFailure.h"

#include <stdexcept>
#include <string>

namespace tessellon::spec {

// The one error of reading and checking a widget.json: where in the document and what is wrong.
// what() is the description: the path, ": " and the message, or the message alone when the
// path is empty (a problem of the whole document).
class SpecError : public std::runtime_error {
public:
    SpecError(std::string path, std::string message);
    // The error that reports a read failure: a missing key is reported at the key itself with
    // the message "missing"; the other kinds at their own path with their own text.
    explicit SpecError(const ReadFailure& failure);

    const std::string& path() const noexcept { return m_path; }
    const std::string& message() const noexcept { return m_message; }
    std::string description() const { return what(); }

    friend bool operator==(const SpecError& a, const SpecError& b)
    {
        return a.m_path == b.m_path && a.m_message == b.m_message;
    }

private:
    std::string m_path;
    std::string m_message;
};

} // namespace tessellon::spec
