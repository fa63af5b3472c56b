// SPDX-License-Identifier: MIT
#pragma once

#include <QStandardPaths>
#include <QString>

#include <initializer_list>
#include <string>

namespace tessellon::testing {

// Empty when every one of the programs is installed; else the sentence a test fails with, naming
// those that are not. scripts/install-deps installs every program a test runs, so a missing one is
// a fault of the machine's setup, never a reason to skip.
inline std::string missingPrograms(std::initializer_list<std::string> programs)
{
    std::string missing;
    int count = 0;
    for (const auto& program : programs) {
        const bool found = program.front() == '/' ? QStandardPaths::findExecutable(QString::fromStdString(program).section(u'/', -1),
                                                        {QString::fromStdString(program).section(u'/', 0, -2)})
                                                        .size()
                                                  : QStandardPaths::findExecutable(QString::fromStdString(program)).size();
        if (found)
            continue;
        missing += (missing.empty() ? "" : ", ") + program;
        ++count;
    }
    if (missing.empty())
        return {};
    return "needs " + missing + (count == 1 ? ", which is" : ", which are") + " not installed (scripts/install-deps installs "
        + (count == 1 ? "it)" : "them)");
}

} // namespace tessellon::testing
