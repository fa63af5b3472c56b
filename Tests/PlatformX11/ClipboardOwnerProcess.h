// SPDX-License-Identifier: MIT
#pragma once

#include "Support/ChildProcess.h"

#include <optional>
#include <string>
#include <vector>

namespace tessellon::testing {

// The test program ClipboardOwner beside the test, with the options it documents; it ends with
// this object.
class ClipboardOwnerProcess {
public:
    explicit ClipboardOwnerProcess(const std::vector<std::string>& options)
        : m_process(withProgram(options))
    {
    }

    // Its next line that starts with `prefix`, without the prefix and the blank after it; none
    // when it ends or the time is up first.
    std::optional<std::string> await(const std::string& prefix, int milliseconds = 10000)
    {
        while (const auto line = m_process.readLine(milliseconds)) {
            if (line->rfind(prefix, 0) == 0)
                return line->size() > prefix.size() ? line->substr(prefix.size() + 1) : std::string();
        }
        return std::nullopt;
    }
    // The process that owns the clipboard for it; 0 when it never did.
    long owned(int milliseconds = 10000)
    {
        const auto pid = await("owned", milliseconds);
        return pid ? std::stol(*pid) : 0;
    }
    // Its process.
    long pid() const { return m_process.pid(); }
    // Takes the clipboard now (started with --wait).
    void own() { m_process.writeLine("own"); }

private:
    static std::vector<std::string> withProgram(std::vector<std::string> options)
    {
        options.insert(options.begin(), TESSELLON_CLIPBOARD_OWNER);
        return options;
    }

    BackgroundProcess m_process;
};

} // namespace tessellon::testing
