// SPDX-License-Identifier: MIT
#pragma once
// The redaction's engine as screen text's redaction (SecretRecognized.cpp) and the password families
// and next-line rules use it: the compiled patterns and one pass of every rule. For the Secret*.cpp
// files only.

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <string_view>

namespace tessellon::core::secretdetail {

std::unique_ptr<icu::RegexPattern> compile(const char* pattern);
std::unique_ptr<icu::RegexMatcher> matcher(const icu::RegexPattern& pattern, const icu::UnicodeString& text);
bool looksRandom(const icu::UnicodeString& text, int32_t start, int32_t end);
bool isKeyFingerprint(const icu::UnicodeString& text, int32_t start, int32_t end);
void normalizeForMatching(icu::UnicodeString& text);
// The redaction with a string's escaped breaks and tabs read as the characters they stand for (see
// SecretEscapes.h) and then as written, or as written alone where that leaves less.
std::string redactEscapesAsRead(std::string_view text, std::string (*redact)(std::string_view));
} // namespace tessellon::core::secretdetail
