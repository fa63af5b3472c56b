// SPDX-License-Identifier: MIT
#pragma once
// The redaction's rules as data, for the test that walks every row; not part of the public API
// (Secrets.h).

#include <string_view>
#include <vector>

namespace tessellon::core::secretrules {

// A text a rule takes, and what the whole redaction makes of it.
struct TakenExample {
    std::string_view text;
    std::string_view redacted;
};

// A narrow shape that keeps what its rule's pattern matched, and a text it keeps.
struct ExceptionRow {
    std::string_view name;
    std::string_view why;
    std::string_view keeps;
    // Which exception it is, for WithoutException.
    const void* id = nullptr;
};

struct RuleRow {
    std::string_view name;
    std::string_view why;
    // Whether screen text's redaction gives the same for the examples.
    bool screenToo = false;
    std::vector<TakenExample> takes{};
    // Texts the whole redaction keeps as they are.
    std::vector<std::string_view> keeps{};
    // Consulted in this order after the pattern matched; the first that holds keeps the match.
    std::vector<ExceptionRow> exceptions{};
};

// Every rule in the order applied, the long-run rule last.
std::vector<RuleRow> rules();

// While it lives, the exception keeps nothing on this thread: a test shows with it that each
// exception's example is kept by that exception.
class WithoutException {
public:
    explicit WithoutException(const ExceptionRow& exception);
    ~WithoutException();
    WithoutException(const WithoutException&) = delete;
    WithoutException& operator=(const WithoutException&) = delete;

private:
    const void* m_previous;
};

// While it lives, every rule's pattern is tried at every position of a text on this thread, not only
// where its scan puts a match's beginning: a test shows with it that the scans change no result.
class EveryPositionTried {
public:
    EveryPositionTried();
    ~EveryPositionTried();
    EveryPositionTried(const EveryPositionTried&) = delete;
    EveryPositionTried& operator=(const EveryPositionTried&) = delete;

private:
    bool m_previous;
};

} // namespace tessellon::core::secretrules
