// SPDX-License-Identifier: MIT
// Passwords drawn at random for the table tests of the redaction's shapes, from a seed chosen per
// run that a failure prints: printable characters without a blank, leaving out those the shape's
// own syntax cannot hold.
#pragma once

#include "Support/TestSeed.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

namespace tessellon::test {

// Whether a drawn value holds a secret's name and its sign ("cytPW:&kz", "xpass=1", "6tPW="), perhaps
// with letters or digits between them ("~pw7=_A").
inline bool holdsSecretNameAndSign(std::string_view value)
{
    std::string lower(value);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
    for (const char* word : {"pw", "pass", "secret", "token", "key", "auth", "pin"}) {
        for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
            std::size_t after = at + std::string_view(word).size();
            while (after < lower.size() && (std::isalnum(static_cast<unsigned char>(lower[after])) != 0 || lower[after] == '_'))
                ++after;
            if (after < lower.size() && (lower[after] == ':' || lower[after] == '='))
                return true;
        }
    }
    return false;
}

// A password of 8 to 40 characters. Its first character does not read as the start of a path, a
// member, a variable, a shell's substitution, an option or a second sign ("/usr", "~/x", ".name",
// "$X", "`x", "-x", "=x", ":x", ">x"), and it does not begin as an address does ("p8x://…").
inline std::string drawPassword(std::mt19937& random, std::string_view excluded)
{
    std::string alphabet;
    for (char c = '!'; c <= '~'; ++c) {
        if (excluded.find(c) == std::string_view::npos)
            alphabet += c;
    }
    std::string first;
    for (char c : alphabet) {
        if (std::string_view("/.$-=:~\\`>").find(c) == std::string_view::npos)
            first += c;
    }
    // A password of signs alone is no password anyone makes, and one of letters alone has a word's
    // shape, which the rules judge as a word: a letter or digit, and a digit or sign.
    std::uniform_int_distribution<std::size_t> length(8, 40);
    for (;;) {
        std::string result(1, first[random() % first.size()]);
        for (std::size_t i = 1, n = length(random); i < n; ++i)
            result += alphabet[random() % alphabet.size()];
        const std::size_t scheme = result.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+.-");
        const bool address = scheme != std::string::npos && scheme > 0 && result.compare(scheme, 3, "://") == 0;
        // Nor does it hold a secret's name and its sign ("cytPW:&kz", "xpass=1", "~pw7=_A"): that
        // is a name and value of their own, whose value runs on past the password.
        const bool named = holdsSecretNameAndSign(result);
        if (!address && !named && std::any_of(result.begin(), result.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })
            && std::any_of(result.begin(), result.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) == 0; }))
            return result;
    }
}

// A password glued to `before` letters, digits, underscores or hyphens ("-p@V@"): one whose first run
// makes a long run with them is taken whole by the long-run rule, the option's letters too, as it
// must be, so it is drawn again.
inline std::string drawPasswordGluedAfter(std::mt19937& random, std::string_view excluded, std::size_t before)
{
    for (;;) {
        std::string value = drawPassword(random, excluded);
        const std::size_t run = std::min(value.size(),
            value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"));
        if (before == 0 || before + run < 32)
            return value;
    }
}

// A generated run of the given length (seven or more): capitals, small letters and digits in random
// order, at least two capitals, two small letters and three digits, as a key's or a token's piece
// holds; letters and digits that read alike are left out.
inline std::string drawGeneratedRun(std::mt19937& random, std::size_t length)
{
    const std::string_view classes[] = {"ABCDEFGHJKLMNPQRSTUVWXYZ", "abcdefghijkmnopqrstuvwxyz", "23456789"};
    for (;;) {
        std::string run;
        int counts[3] = {};
        for (std::size_t i = 0; i < length; ++i) {
            const int kind = int(random() % 3);
            ++counts[kind];
            run += classes[kind][random() % classes[kind].size()];
        }
        if (counts[0] >= 2 && counts[1] >= 2 && counts[2] >= 3)
            return run;
    }
}

// The text with every "@V@" replaced by the value.
inline std::string withValue(std::string text, const std::string& value)
{
    for (std::size_t at = text.find("@V@"); at != std::string::npos; at = text.find("@V@", at + value.size()))
        text.replace(at, 3, value);
    return text;
}

} // namespace tessellon::test
