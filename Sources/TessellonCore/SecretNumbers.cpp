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

// Whether the digits are as many as a card's, 13 to 19, and pass the Luhn check.
bool hasCardCheckDigit(const std::vector<int>& digits)
{
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        int digit = digits[digits.size() - 1 - i];
        if (i % 2 == 1)
            digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
        sum += digit;
    }
    return sum % 10 == 0;
}

// A number that passes the Luhn check, as its exceptions see it: its digits and their groups,
// whether the groups are a card's, whether a word before it names a card, and whether it stands
// amid more groups of four hexadecimal digits.
struct CardNumber {
    const std::vector<int>& digits;
    const std::vector<int>& groups;
    bool cardGroups = false;
    icu::UnicodeString before;
    bool named = false;
    bool amidGroups = false;

    CardNumber(const Found& found, const std::vector<int>& allDigits, const std::vector<int>& allGroups)
        : digits(allDigits)
        , groups(allGroups)
        , before(folded(found.before()))
    {
        cardGroups = groups.size() > 1
            && ((std::all_of(groups.begin(), groups.end() - 1, [](int size) { return size == 4; }) && groups.back() <= 4)
                || groups == std::vector<int>{4, 6, 5} || groups == std::vector<int>{4, 6, 4});
        named = namesCard(before);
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
        amidGroups = (after.startsWith(u" ") && isGroup(after, 1, afterEnd))
            || (before.endsWith(u" ") && beforeStart >= 0 && isGroup(before, beforeStart, before.length() - 1));
    }
};

// A word before the number that names a card takes it whatever else it looks like, but digits in
// groups other than a card's.
constexpr RuleException<CardNumber> cardNumberExceptions[] = {
    {"groups-not-a-card's", [](const CardNumber& m) { return m.groups.size() > 1 && !m.cardGroups; },
        "Digits grouped otherwise than a card's: a telephone's number, a table's columns.", "call 4111 11111111 1111"},
    {"amid-groups-of-four", [](const CardNumber& m) { return !m.named && m.groups.size() > 1 && m.amidGroups; },
        "Groups amid more groups of four hexadecimal digits: a table (of code points), not a card.",
        "0041 4111 1111 1111 1111 0042"},
    {"no-scheme-prefix", [](const CardNumber& m) { return !m.named && !m.cardGroups && !hasIssuersShape(m.digits); },
        "Digits run together without a card scheme's prefix and length: a number of another kind (a time stamp).",
        "ts 2000000000008"},
    {"other-number-named", [](const CardNumber& m) {
         return !m.named && !m.cardGroups && hasIssuersShape(m.digits) && namesOtherNumber(m.before); },
        "A word before it names a number of another kind: an order's, an invoice's, a tracking number.",
        "Invoice #6011000990139424"},
};

// Digits that pass the Luhn check, taken unless an exception keeps them.
bool isCardNumber(const Found& found)
{
    std::vector<int> groups;
    const std::vector<int> digits = digitsOf(found.secret(), &groups);
    return hasCardCheckDigit(digits) && takenUnlessKept(cardNumberExceptions, CardNumber(found, digits, groups));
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

std::vector<secretrules::ExceptionRow> cardNumberRows() { return exceptionRows<cardNumberExceptions>(); }

} // namespace tessellon::core::secretdetail
