// SPDX-License-Identifier: MIT
#pragma once
// What the rules' decisions see of a match, and the exceptions that keep what a rule's pattern
// matched, each with its reason and a text it keeps. For the Secret*.cpp files only.

#include "TessellonCore/SecretRules.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace tessellon::core::secretdetail {

// What a check sees of a match: the line before it (as far as a check looks back), what of it
// stays, what the mark replaces, and the rest of its line (as far as a check looks ahead).
// Each piece is copied only when a check asks for it.
struct Found {
    const icu::UnicodeString& text;
    int32_t start;
    int32_t secretStart;
    int32_t end;

    icu::UnicodeString before() const
    {
        const int32_t from = std::max(0, start - 64);
        const int32_t lineStart = std::max(from, text.lastIndexOf(u'\n', from, start - from) + 1);
        return icu::UnicodeString(text, lineStart, start - lineStart);
    }
    icu::UnicodeString kept() const { return icu::UnicodeString(text, start, secretStart - start); }
    icu::UnicodeString secret() const { return icu::UnicodeString(text, secretStart, end - secretStart); }
    icu::UnicodeString after() const
    {
        const int32_t to = std::min(text.length(), end + 64);
        int32_t lineEnd = text.indexOf(u'\n', end, to - end);
        return icu::UnicodeString(text, end, (lineEnd < 0 ? to : lineEnd) - end);
    }
    char16_t next() const { return end < text.length() && text.charAt(end) != u'\n' ? text.charAt(end) : u'\0'; }
};

extern thread_local const void* skippedException;

// A narrow shape that keeps what a rule's pattern matched: its name, the shape it tests, why what
// it holds is no secret, and a text it keeps.
template <typename Match>
struct RuleException {
    const char* name;
    bool (*holds)(const Match& match);
    const char* why;
    const char* keeps;
};

// A match is taken unless one of its rule's exceptions, consulted in order, keeps it.
template <typename Match, std::size_t count>
bool takenUnlessKept(const RuleException<Match> (&exceptions)[count], const Match& match)
{
    return std::none_of(std::begin(exceptions), std::end(exceptions), [&](const RuleException<Match>& exception) {
        return &exception != skippedException && exception.holds(match);
    });
}

// The exception rows of a rule's lists, in the order consulted, as the table's accessor shows them.
template <const auto&... lists>
std::vector<secretrules::ExceptionRow> exceptionRows()
{
    std::vector<secretrules::ExceptionRow> rows;
    const auto add = [&](const auto& exceptions) {
        for (const auto& exception : exceptions)
            rows.push_back({exception.name, exception.why, exception.keeps, &exception});
    };
    (add(lists), ...);
    return rows;
}

// Whether a match is a secret.
using Confirm = bool (*)(const Found& found);

// The rules' decisions.
bool isNamedSecret(const Found& found);
bool isNamedSecretRun(const Found& found);
bool isLabelledSecret(const Found& found);
bool isNetrcPassword(const Found& found);
bool isCredential(const Found& found);
bool isCardNumber(const Found& found);
bool isBankAccount(const Found& found);
bool isCommandPassword(const Found& found);
bool isShapedSecret(const Found& found);
bool isFlagPassword(const Found& found);
bool isSmallPassName(const Found& found);
bool isBatchPassword(const Found& found);
bool isMarkupSecret(const Found& found);
bool isPasswordFileLine(const Found& found);
bool isCookieValue(const Found& found);
bool isEncodedKey(const Found& found);
bool isSignature(const Found& found);
bool isGeneratedAssignment(const Found& found);
bool isEncodedRun(const Found& found);
bool isCapitalAssignmentSecret(const Found& found);

// For a rule without cues: whether the text can hold a match.
bool holdsLongNumber(const icu::UnicodeString& text);
bool holdsPortField(const icu::UnicodeString& text);
bool holdsAccountStart(const icu::UnicodeString& text);

// Where the last of the secret words in a folded name ends, -1 without one.
int32_t secretWordEnd(const icu::UnicodeString& lowerName);

// The length of the longest run of letters and digits in text[start, end).
int32_t longestPiece(const icu::UnicodeString& text, int32_t start, int32_t end);

// A rule's exception rows, in the order consulted.
std::vector<secretrules::ExceptionRow> capitalValueRows();
std::vector<secretrules::ExceptionRow> namedSecretRows();
std::vector<secretrules::ExceptionRow> labelledSecretRows();
std::vector<secretrules::ExceptionRow> generatedAssignmentRows();
std::vector<secretrules::ExceptionRow> encodedRunRows();
std::vector<secretrules::ExceptionRow> commandPasswordRows();
std::vector<secretrules::ExceptionRow> batchPasswordRows();
std::vector<secretrules::ExceptionRow> smallPassNameRows();
std::vector<secretrules::ExceptionRow> cookieValueRows();
std::vector<secretrules::ExceptionRow> netrcPasswordRows();
std::vector<secretrules::ExceptionRow> credentialRows();
std::vector<secretrules::ExceptionRow> shapedValueRows();
std::vector<secretrules::ExceptionRow> passwordFileRows();
std::vector<secretrules::ExceptionRow> optionValueRows();
std::vector<secretrules::ExceptionRow> markupValueRows();
std::vector<secretrules::ExceptionRow> storageKeyRows();
std::vector<secretrules::ExceptionRow> signatureRows();
std::vector<secretrules::ExceptionRow> cardNumberRows();

} // namespace tessellon::core::secretdetail
