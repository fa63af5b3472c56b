// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <QFuture>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon::widgets {

// The one way a widget script is started, fed, watched and harvested. A script runs as
// `/bin/sh <script>` in the widget's folder, in a process group of its own, with standard input
// from /dev/null and both output pipes read at once.
namespace ScriptRunner {

struct Result {
    int status = -1;    // the shell's exit status (the signal number when a signal ended it); -1: it never started
    std::string stdout; // the bytes written to standard output, undecoded, within Limits::output (see there)
    std::string stderr; // the last 500 characters of standard error, or why the shell did not start
};

struct Limits {
    std::chrono::milliseconds watchdog{120'000}; // then SIGTERM to the whole group
    std::chrono::milliseconds grace{5'000};      // then SIGKILL
    std::chrono::milliseconds drain{2'000};      // reading after the shell ended, for grandchildren holding the pipes
    // Standard output kept. Past it the start is kept and the last `answer` bytes, from a line's
    // start, follow it after a line break, so the answer (the last line) survives a flood.
    std::size_t output = 4 * 1024 * 1024;
    std::size_t answer = 1024 * 1024;
};

// Called once per chunk of standard output, decoded; a character split between chunks is kept
// whole for the next one. Any thread may call it. Output past the kept start is not passed on.
using OutputHandler = std::function<void(const std::string& text)>;

// Runs the script to its end on the calling thread (never the GUI thread).
Result runBlocking(const std::filesystem::path& script, const std::filesystem::path& folder,
                   const std::map<std::string, std::string>& environment, const OutputHandler& onOutput,
                   const Limits& limits = {});

// Runs the script on a worker thread; the future ends with the result.
QFuture<Result> run(const std::filesystem::path& script, const std::filesystem::path& folder,
                    std::map<std::string, std::string> environment, OutputHandler onOutput,
                    const Limits& limits = {});

// TESSELLON_DATA (the whole data as JSON), then one variable per string, number or Boolean
// member, named TESSELLON_ and the key upper-cased with every other run of characters as "_".
// Keys are taken in ascending order, so when two keys make one name the later key wins; no key
// replaces TESSELLON_DATA, TESSELLON_DATA_FILE, TESSELLON_STORAGE or TESSELLON_TMP. So that a
// script always starts, TESSELLON_DATA holds at most 64 KiB (the largest members leave it first),
// a value over 32 KiB gets no variable, and the variables together stay within 512 KiB (later
// keys are left out); the whole data reaches action scripts in TESSELLON_DATA_FILE.
std::map<std::string, std::string> environment(const core::JSONValue::Object& data);

// Where the widget in `folder` keeps what it stores between runs (TESSELLON_STORAGE).
std::filesystem::path storageFolder(const std::filesystem::path& folder);

// The variable name a data key makes ("next-meeting.title" → TESSELLON_NEXT_MEETING_TITLE).
std::string variableName(std::string_view key);

// The JSON object a script answered with: the whole output, else its last non-empty line.
std::optional<core::JSONValue::Object> jsonResult(std::string_view output);

// The note that ends standard error when standard output passed its cap.
inline constexpr std::string_view outputCutNote = "(the middle of the output was dropped)";

} // namespace ScriptRunner

} // namespace tessellon::widgets
