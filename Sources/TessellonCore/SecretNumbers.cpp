// SPDX-License-Identifier: MIT
// The decisions of the rules that take numbers by their check digits: a card's, a bank account's.
#include "SecretExceptions.h"

#include "SecretShapes.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <vector>

namespace tessellon::core::secretdetail {

std::vector<int> digitsOf(const icu::UnicodeString& text, std::vector<int>* groups = nullptr)
{
    std::vector<int> digits;
    int group = 0;
    for (int32_t i = 0; i <= text.length(); ++i) {
        if (i < text.length() && isDigit(text.charAt(i))) {
            digits.push_back(text.charAt(i) - u'0');
            ++group;
        } else if (group > 0) {
            if (groups)
                groups->push_back(group);
            group = 0;
        }
    }
    return digits;
}

// Whether the digits begin as a card scheme's numbers do and have one of its lengths.
bool hasIssuersShape(const std::vector<int>& digits)
{
    const auto prefix = [&](std::size_t count) {
        int value = 0;
        for (std::size_t i = 0; i < count && i < digits.size(); ++i)
            value = value * 10 + digits[i];
        return value;
    };
    const std::size_t length = digits.size();
    const bool long16to19 = length >= 16 && length <= 19;
    if (digits[0] == 4)
        return length == 13 || length == 16 || length == 19;
    if ((prefix(2) >= 51 && prefix(2) <= 55) || (prefix(4) >= 2221 && prefix(4) <= 2720))
        return length == 16;
    if (prefix(2) == 34 || prefix(2) == 37)
        return length == 15;
    if (prefix(4) == 6011 || prefix(2) == 65 || (prefix(3) >= 644 && prefix(3) <= 649) || prefix(2) == 62)
        return long16to19;
    if (prefix(4) >= 3528 && prefix(4) <= 3589)
        return long16to19;
    if ((prefix(3) >= 300 && prefix(3) <= 305) || prefix(2) == 36 || prefix(2) == 38 || prefix(2) == 39)
        return length >= 14 && length <= 19;
    return false;
}

// Whether a word in the text names a card, or a number of another kind (an order's, an invoice's).
bool namesCard(const icu::UnicodeString& lowerText)
{
    for (const char16_t* cue : {u"card", u"visa", u"mastercard", u"amex", u"credit", u"debit", u"cvv", u"cvc", u"pan", u"cc", u"payment", u"expir"}) {
        const icu::UnicodeString word(cue);
        for (int32_t at = lowerText.indexOf(word); at >= 0; at = lowerText.indexOf(word, at + 1)) {
            if ((at == 0 || !isAlphanumeric(lowerText.charAt(at - 1))) && (word.length() > 3 || at + word.length() == lowerText.length()
                    || !isAlphanumeric(lowerText.charAt(at + word.length()))))
                return true;
        }
    }
    return false;
}

bool namesOtherNumber(const icu::UnicodeString& lowerText)
{
    for (const char16_t* cue : {u"order", u"invoice", u"tracking", u"ref", u"transaction", u"txn", u"shipment", u"ticket",
             u"id", u"no.", u"nr", u"#", u"number", u"account", u"serial", u"isbn", u"case"}) {
        const icu::UnicodeString word(cue);
        for (int32_t at = lowerText.indexOf(word); at >= 0; at = lowerText.indexOf(word, at + 1)) {
            if ((at == 0 || !isLower(lowerText.charAt(at - 1))) && (at + word.length() == lowerText.length()
                    || !isLower(lowerText.charAt(at + word.length())) || word.length() > 3))
                return true;
        }
    }
    return false;
}

// A card number: 13 to 19 digits passing the Luhn check, written in a card's groups, after a word
// that names a card, or with a card scheme's prefix and length where no word names it a number of
// another kind ("Order 4539578763621486").
bool isCardNumber(const Found& found)
{
    std::vector<int> groups;
    const std::vector<int> digits = digitsOf(found.secret(), &groups);
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    const bool cardGroups = groups.size() > 1
        && ((std::all_of(groups.begin(), groups.end() - 1, [](int size) { return size == 4; }) && groups.back() <= 4)
            || groups == std::vector<int>{4, 6, 5} || groups == std::vector<int>{4, 6, 4});
    if (groups.size() > 1 && !cardGroups)
        return false;
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        int digit = digits[digits.size() - 1 - i];
        if (i % 2 == 1)
            digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
        sum += digit;
    }
    if (sum % 10 != 0)
        return false;
    const icu::UnicodeString before = folded(found.before());
    if (namesCard(before))
        return true;
    // Groups amid more groups of four hexadecimal digits are a table ("5352 5354 5353 5351 5366"
    // of code points), not a card.
    const auto isGroup = [](const icu::UnicodeString& text, int32_t start, int32_t end) {
        bool digit = false;
        for (int32_t i = start; i < end; ++i) {
            const char16_t c = text.charAt(i);
            if (!isDigit(c) && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F'))
                return false;
            digit = digit || isDigit(c);
        }
        return digit && end - start >= 4 && end - start <= 5;
    };
    const icu::UnicodeString after = found.after();
    int32_t afterEnd = 1;
    while (afterEnd < after.length() && isAlphanumeric(after.charAt(afterEnd)))
        ++afterEnd;
    int32_t beforeStart = before.length() - 1;
    while (beforeStart > 0 && isAlphanumeric(before.charAt(beforeStart - 1)))
        --beforeStart;
    const bool groupAfter = after.startsWith(u" ") && isGroup(after, 1, afterEnd);
    const bool groupBefore = before.endsWith(u" ") && beforeStart >= 0 && isGroup(before, beforeStart, before.length() - 1);
    if (groups.size() > 1 && (groupAfter || groupBefore))
        return false;
    return cardGroups || (hasIssuersShape(digits) && !namesOtherNumber(before));
}

// An international bank account number whose check digits hold (ISO 13616: mod 97 gives 1).
bool isBankAccount(const Found& found)
{
    const icu::UnicodeString& secret = found.secret();
    icu::UnicodeString compact;
    for (int32_t i = 0; i < secret.length(); ++i) {
        if (secret.charAt(i) != u' ')
            compact.append(secret.charAt(i));
    }
    if (compact.length() < 15 || compact.length() > 34)
        return false;
    const icu::UnicodeString rearranged = icu::UnicodeString(compact, 4).append(compact, 0, 4);
    int remainder = 0;
    for (int32_t i = 0; i < rearranged.length(); ++i) {
        const char16_t c = rearranged.charAt(i);
        if (isDigit(c))
            remainder = (remainder * 10 + (c - u'0')) % 97;
        else
            remainder = (remainder * 100 + (c - u'A' + 10)) % 97;
    }
    return remainder == 1;
}

// Thirteen or more digits, single blanks or hyphens between them: what a card number needs.
bool holdsLongNumber(const icu::UnicodeString& text)
{
    int digits = 0;
    for (int32_t i = 0; i < text.length(); ++i) {
        const char16_t c = text.charAt(i);
        if (isDigit(c)) {
            if (++digits >= 13)
                return true;
        } else if (!((c == u' ' || c == u'-') && i > 0 && isDigit(text.charAt(i - 1)))) {
            digits = 0;
        }
    }
    return false;
}

// Two capitals and two digits: how a bank account number begins.
bool holdsAccountStart(const icu::UnicodeString& text)
{
    for (int32_t i = 0; i + 3 < text.length(); ++i) {
        if (isUpper(text.charAt(i)) && isUpper(text.charAt(i + 1)) && isDigit(text.charAt(i + 2)) && isDigit(text.charAt(i + 3)))
            return true;
    }
    return false;
}

} // namespace tessellon::core::secretdetail
