// SPDX-License-Identifier: MIT
#pragma once
// Cheap scans that spare the rules' patterns: where a rule's match can begin, found by one scan of
// the text without running the pattern (the engine then tries the pattern at those places alone
// instead of at every position), and which cues a text cannot hold. For the Secret*.cpp files only.

#include <unicode/unistr.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessellon::core::secretdetail {

// Fills `starts`, in ascending order, with every position where the rule's pattern can match (it
// may hold more); false when the text holds characters the scan cannot judge, and the pattern is to
// be tried everywhere.
using Starts = bool (*)(const icu::UnicodeString& text, std::vector<int32_t>& starts);

// A name of a secret in a run of word characters, dots and hyphens ("db_password", "api-key"), the
// run perhaps quoted: its run's first character, or the quote before it. Followed by a blank or a
// sign; by a sign after blanks; by a YAML block's sign after a colon; by TOML's triple quotes after
// an equals sign.
bool startsOfSecretNames(const icu::UnicodeString& text, std::vector<int32_t>& starts);
bool startsOfAssignedSecretNames(const icu::UnicodeString& text, std::vector<int32_t>& starts);
bool startsOfBlockValueNames(const icu::UnicodeString& text, std::vector<int32_t>& starts);
bool startsOfMultilineValueNames(const icu::UnicodeString& text, std::vector<int32_t>& starts);
// A capital name holding a secret's word ("DB_PASSWORD", "SENTRY_DSN"): its run's first character.
bool startsOfCapitalNames(const icu::UnicodeString& text, std::vector<int32_t>& starts);
// A prompt's or label's words ("Client Secret", "Enter password", "Mot de passe"): a word that
// begins with one of the label's first words.
bool startsOfLabels(const icu::UnicodeString& text, std::vector<int32_t>& starts);
// A name, perhaps after "export", assigned a run of 20 or more base64 or URL-safe characters.
bool startsOfAssignedRuns(const icu::UnicodeString& text, std::vector<int32_t>& starts);
// A run of 32 or more base64 or URL-safe characters.
bool startsOfLongRuns(const icu::UnicodeString& text, std::vector<int32_t>& starts);

// Which pairs of neighbouring characters a text holds, by a few bits of each: a cue one of whose
// pairs is missing is not in the text.
class CharacterPairs {
public:
    explicit CharacterPairs(const icu::UnicodeString& text)
    {
        for (int32_t i = 1; i < text.length(); ++i)
            m_held.set(key(text.charAt(i - 1), text.charAt(i)));
    }

    bool mayHold(const icu::UnicodeString& cue) const
    {
        for (int32_t i = 1; i < cue.length(); ++i) {
            if (!m_held.test(key(cue.charAt(i - 1), cue.charAt(i))))
                return false;
        }
        return true;
    }

private:
    static std::size_t key(char16_t first, char16_t second) { return (std::size_t(first & 0x3f) << 6) | std::size_t(second & 0x3f); }
    std::bitset<4096> m_held;
};

// Whether this thread has every pattern tried at every position (SecretRules.h's EveryPositionTried).
bool everyPositionTried();

} // namespace tessellon::core::secretdetail
