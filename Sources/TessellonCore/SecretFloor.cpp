// SPDX-License-Identifier: MIT
#include "TessellonCore/SecretFloor.h"

#include "TessellonCore/Secrets.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tessellon::core::secretfloor {

namespace {

bool upper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool lower(char16_t c) { return c >= u'a' && c <= u'z'; }
bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool alphanumeric(char16_t c) { return upper(c) || lower(c) || digit(c); }
bool runCharacter(char16_t c) { return alphanumeric(c) || c == u'_' || c == u'-'; }

const icu::UnicodeString& secret()
{
    static const auto& text = *new icu::UnicodeString(icu::UnicodeString::fromUTF8(std::string(secretMark)));
    return text;
}

std::unique_ptr<icu::RegexPattern> compiled(const char16_t* pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    std::unique_ptr<icu::RegexPattern> result(icu::RegexPattern::compile(icu::UnicodeString(pattern), 0, where, status));
    if (U_FAILURE(status) || !result)
        throw std::logic_error("a defined secret pattern does not compile");
    return result;
}

// The patterns' \s: a character of Unicode's White_Space (the vertical tab and the next-line
// character among them).
bool space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// While set, where each character of the text the rules go over stood in the given text (-1 for
// a mark's), and which of the given text's characters a rule took.
struct Origins {
    std::vector<int32_t> place;
    std::vector<bool> taken;
};
thread_local Origins* tracked = nullptr;

// The text with its matches replaced, each [start, end) by what stays of it and the mark.
struct Replacer {
    const icu::UnicodeString& text;
    icu::UnicodeString result{};
    int32_t copied = 0;
    bool changed = false;
    std::vector<int32_t> places{};

    void replace(int32_t start, int32_t end, const icu::UnicodeString& replacement)
    {
        if (text.compare(start, end - start, replacement) != 0)
            changed = true;
        result.append(text, copied, start - copied).append(replacement);
        if (tracked) {
            // What stays of the match is the head the replacement begins with.
            int32_t kept = 0;
            while (kept < end - start && kept < replacement.length() && text.charAt(start + kept) == replacement.charAt(kept))
                ++kept;
            places.insert(places.end(), tracked->place.begin() + copied, tracked->place.begin() + start + kept);
            for (int32_t k = start + kept; k < end; ++k) {
                if (tracked->place[std::size_t(k)] >= 0)
                    tracked->taken[std::size_t(tracked->place[std::size_t(k)])] = true;
            }
            places.insert(places.end(), std::size_t(replacement.length() - kept), -1);
        }
        copied = end;
    }
    bool finish(icu::UnicodeString& target)
    {
        if (!changed)
            return false;
        result.append(text, copied, text.length() - copied);
        target = std::move(result);
        if (tracked) {
            places.insert(places.end(), tracked->place.begin() + copied, tracked->place.end());
            tracked->place = std::move(places);
        }
        return true;
    }
};

// Whether an escaped line break or tab inside a string (a backslash before n, r or t, the
// backslash not itself escaped) ends just before the position.
bool escapedBreakBefore(const icu::UnicodeString& text, int32_t position)
{
    if (position < 2 || position > text.length() || text.charAt(position - 2) != u'\\')
        return false;
    const char16_t letter = text.charAt(position - 1);
    if (letter != u'n' && letter != u'r' && letter != u't')
        return false;
    int32_t backslashes = 0;
    for (int32_t k = position - 2; k >= 0 && text.charAt(k) == u'\\'; --k)
        ++backslashes;
    return backslashes % 2 == 1;
}

// Word boundaries as the patterns' \b has them (marks and format characters passed over).
class Boundaries {
public:
    explicit Boundaries(const icu::UnicodeString& text)
        : m_text(text)
        , m_length(text.length())
    {
        static const icu::RegexPattern* const boundary = compiled(uR"(\b)").release();
        UErrorCode status = U_ZERO_ERROR;
        m_matcher.reset(boundary->matcher(text, status));
        if (U_FAILURE(status) || !m_matcher)
            throw std::bad_alloc();
        m_matcher->useTransparentBounds(true);
    }
    bool at(int32_t position)
    {
        // An escaped line break or tab inside a string (a backslash before n, r or t) is a break
        // or a blank to its reader: a word after it begins there.
        if (afterEscapedBreak(position))
            return position < m_length && (alphanumeric(m_text.charAt(position)) || m_text.charAt(position) == u'_');
        // Between two ASCII characters (or an end and one) a boundary is where word and non-word meet.
        const auto ascii = [&](int32_t k) { return k < 0 || k >= m_length || m_text.charAt(k) < 0x80; };
        const auto word = [&](int32_t k) { return k >= 0 && k < m_length && (alphanumeric(m_text.charAt(k)) || m_text.charAt(k) == u'_'); };
        if (ascii(position - 1) && ascii(position))
            return word(position - 1) != word(position);
        UErrorCode status = U_ZERO_ERROR;
        m_matcher->region(position, m_length, status);
        return U_SUCCESS(status) && m_matcher->lookingAt(status) && U_SUCCESS(status);
    }

private:
    bool afterEscapedBreak(int32_t position) const { return escapedBreakBefore(m_text, position); }

    const icu::UnicodeString& m_text;
    int32_t m_length;
    std::unique_ptr<icu::RegexMatcher> m_matcher;
};

int32_t runEnd(const icu::UnicodeString& text, int32_t from, bool (*member)(char16_t))
{
    while (from < text.length() && member(text.charAt(from)))
        ++from;
    return from;
}

// 1. A private key block from its first boundary line to the next end line, or to the end of the
// text. The pattern's only repetition that can go back is bounded by a label's dashes, and the
// block takes what it passes over, so one search is linear.
bool keyBlocks(icu::UnicodeString& text)
{
    static const icu::RegexPattern* const block
        = compiled(uR"(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?(?:-----END [A-Z ]*PRIVATE KEY-----|\z))").release();
    if (text.indexOf(u"PRIVATE KEY-----") < 0)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(block->matcher(text, status));
    if (U_FAILURE(status) || !matcher)
        throw std::bad_alloc();
    Replacer replacer{text};
    while (matcher->find(status) && U_SUCCESS(status))
        replacer.replace(matcher->start(status), matcher->end(status), secret());
    // A matcher that gave up (its stack ran out) leaves nothing after where it was unexamined.
    if (U_FAILURE(status))
        replacer.replace(replacer.copied, text.length(), secret());
    return replacer.finish(text);
}

// 5, 6 and 8. A key with a fixed prefix (its length where one starts at a place, else 0) at a word
// boundary, then at least `shortest` characters of a run (greedy). A failed start's run ends where
// every later start inside it would end, so the search goes on past it.
bool prefixedKeys(icu::UnicodeString& text, const char16_t* anchor, int32_t (*prefixAt)(const icu::UnicodeString&, int32_t),
    bool (*member)(char16_t), int32_t shortest)
{
    // Every prefix holds the anchor: most texts are passed without a look at each place.
    if (text.indexOf(anchor) < 0)
        return false;
    Boundaries boundaries(text);
    Replacer replacer{text};
    for (int32_t at = 0; at < text.length();) {
        const int32_t prefix = prefixAt(text, at);
        if (prefix == 0 || !boundaries.at(at)) {
            ++at;
            continue;
        }
        const int32_t end = runEnd(text, at + prefix, member);
        if (end - (at + prefix) >= shortest)
            replacer.replace(at, end, secret());
        at = std::max(end, at + 1);
    }
    return replacer.finish(text);
}

// 2. A web token: three parts of at least eight token characters joined by dots.
bool webTokens(icu::UnicodeString& text)
{
    if (text.indexOf(u"eyJ") < 0)
        return false;
    Boundaries boundaries(text);
    Replacer replacer{text};
    for (int32_t at = text.indexOf(u"eyJ"); at >= 0;) {
        if (!boundaries.at(at)) {
            at = text.indexOf(u"eyJ", at + 1);
            continue;
        }
        const int32_t first = runEnd(text, at + 3, runCharacter);
        bool whole = first - (at + 3) >= 8 && first < text.length() && text.charAt(first) == u'.';
        int32_t end = first;
        for (int part = 0; whole && part < 2; ++part) {
            const int32_t next = runEnd(text, end + 1, runCharacter);
            whole = next - (end + 1) >= 8 && (part == 1 || (next < text.length() && text.charAt(next) == u'.'));
            end = next;
        }
        if (whole) {
            replacer.replace(at, end, secret());
            at = text.indexOf(u"eyJ", end);
        } else {
            at = text.indexOf(u"eyJ", std::max(first, at + 1));
        }
    }
    return replacer.finish(text);
}

bool capitalNameCharacter(char16_t c) { return upper(c) || digit(c) || c == u'_'; }

// 3. An assignment to a name in capitals holding a secret's word: the name is the whole run of
// capitals, digits and underscores from a word boundary (nothing else can come before its
// blanks and sign), its value a quoted text without line end or a run without blanks and quotes.
bool capitalAssignments(icu::UnicodeString& text, bool acrossLinesOnly = false)
{
    static const char16_t* const words[] = {u"KEY", u"SECRET", u"TOKEN", u"PASS", u"DSN", u"CREDENTIAL", u"AUTH", u"DATABASE_URL"};
    Boundaries boundaries(text);
    Replacer replacer{text};
    const int32_t length = text.length();
    for (int32_t i = 0; i < length;) {
        if (!upper(text.charAt(i)) || !boundaries.at(i)) {
            ++i;
            continue;
        }
        const int32_t nameEnd = runEnd(text, i, capitalNameCharacter);
        bool named = false;
        for (const char16_t* word : words)
            named = named || text.indexOf(word, 0, int32_t(std::char_traits<char16_t>::length(word)), i, nameEnd - i) >= 0;
        int32_t at = nameEnd;
        const auto skipSpace = [&] {
            while (at < length && space(text.char32At(at)))
                at += U16_LENGTH(text.char32At(at));
        };
        skipSpace();
        if (!named || at >= length || (text.charAt(at) != u'=' && text.charAt(at) != u':')) {
            i = nameEnd;
            continue;
        }
        ++at;
        skipSpace();
        const int32_t value = at;
        int32_t end = -1;
        if (at < length && (text.charAt(at) == u'"' || text.charAt(at) == u'\'')) {
            const char16_t quote = text.charAt(at);
            for (int32_t k = at + 1; k < length && text.charAt(k) != u'\n'; ++k) {
                if (text.charAt(k) == quote) {
                    end = k + 1;
                    break;
                }
            }
        } else {
            // A name that begins after an escaped break is read as its reader reads it: its value
            // ends at the next one too.
            const bool afterEscape = escapedBreakBefore(text, i);
            int32_t k = at;
            while (k < length && !space(text.char32At(k)) && text.charAt(k) != u'"' && text.charAt(k) != u'\''
                && !(afterEscape && escapedBreakBefore(text, k + 2) && text.charAt(k) == u'\\'))
                k += U16_LENGTH(text.char32At(k));
            if (k > at)
                end = k;
        }
        if (end < 0) {
            i = nameEnd;
            continue;
        }
        if (acrossLinesOnly && text.indexOf(u'\n', i, value - i) < 0) {
            i = nameEnd;
            continue;
        }
        icu::UnicodeString replacement(text, i, value - i);
        replacer.replace(i, end, replacement.append(secret()));
        i = end;
    }
    return replacer.finish(text);
}

bool schemeCharacter(char16_t c) { return lower(c) || digit(c) || c == u'+' || c == u'.' || c == u'-'; }

// 4. The password of an address's user information. A scheme runs back from its "://" over
// scheme characters to the first small letter at a word boundary; what follows the "://" decides
// alone, so each "://" is looked at once.
bool addressPasswords(icu::UnicodeString& text)
{
    if (text.indexOf(u"://") < 0)
        return false;
    Boundaries boundaries(text);
    Replacer replacer{text};
    const int32_t length = text.length();
    int32_t from = 0;
    for (int32_t colon = text.indexOf(u"://"); colon >= 0; colon = text.indexOf(u"://", std::max(colon + 1, from))) {
        int32_t runStart = colon;
        while (runStart > from && schemeCharacter(text.charAt(runStart - 1)))
            --runStart;
        bool scheme = false;
        for (int32_t k = runStart; k < colon && !scheme; ++k)
            scheme = lower(text.charAt(k)) && boundaries.at(k);
        if (!scheme)
            continue;
        int32_t user = colon + 3;
        while (user < length && text.charAt(user) != u'/' && text.charAt(user) != u':' && text.charAt(user) != u'@'
            && !space(text.char32At(user)))
            user += U16_LENGTH(text.char32At(user));
        if (user == colon + 3 || user >= length || text.charAt(user) != u':')
            continue;
        const int32_t password = user + 1;
        int32_t end = password;
        while (end < length && text.charAt(end) != u'/' && text.charAt(end) != u'@' && !space(text.char32At(end)))
            end += U16_LENGTH(text.char32At(end));
        if (end == password || end >= length || text.charAt(end) != u'@')
            continue;
        replacer.replace(password, end, secret());
        from = end + 1;
    }
    return replacer.finish(text);
}

bool startsWith(const icu::UnicodeString& text, int32_t at, std::u16string_view piece)
{
    if (at + int32_t(piece.size()) > text.length())
        return false;
    for (std::size_t k = 0; k < piece.size(); ++k) {
        if (text.charAt(at + int32_t(k)) != piece[k])
            return false;
    }
    return true;
}

int32_t providerPrefix(const icu::UnicodeString& text, int32_t at) { return startsWith(text, at, u"sk-") ? 3 : 0; }

int32_t codeHostingPrefix(const icu::UnicodeString& text, int32_t at)
{
    return startsWith(text, at, u"gh") && at + 4 <= text.length() && std::u16string_view(u"pousr").find(text.charAt(at + 2)) != std::u16string_view::npos
            && text.charAt(at + 3) == u'_'
        ? 4
        : 0;
}

int32_t paymentPrefix(const icu::UnicodeString& text, int32_t at)
{
    if (at + 8 > text.length() || std::u16string_view(u"spr").find(text.charAt(at)) == std::u16string_view::npos || !startsWith(text, at + 1, u"k_"))
        return 0;
    return startsWith(text, at + 3, u"live_") || startsWith(text, at + 3, u"test_") ? 8 : 0;
}

// 7. A cloud access key identifier: exactly sixteen capitals and digits, then a word boundary.
bool accessKeyIds(icu::UnicodeString& text)
{
    if (text.indexOf(u"AKIA") < 0)
        return false;
    Boundaries boundaries(text);
    Replacer replacer{text};
    const auto member = [](char16_t c) { return upper(c) || digit(c); };
    for (int32_t at = text.indexOf(u"AKIA"); at >= 0;) {
        const int32_t end = at + 20;
        bool key = end <= text.length() && boundaries.at(at);
        for (int32_t k = at + 4; key && k < end; ++k)
            key = member(text.charAt(k));
        if (key && boundaries.at(end)) {
            replacer.replace(at, end, secret());
            at = text.indexOf(u"AKIA", end);
        } else {
            at = text.indexOf(u"AKIA", at + 1);
        }
    }
    return replacer.finish(text);
}

// The long-run rule: a maximal run of 32 or more run characters with two capitals, two small
// letters and three digits.
bool longRuns(icu::UnicodeString& text)
{
    Replacer replacer{text};
    const int32_t length = text.length();
    for (int32_t i = 0; i < length;) {
        if (!runCharacter(text.charAt(i))) {
            ++i;
            continue;
        }
        const int32_t start = i;
        int capitals = 0, smalls = 0, digits = 0;
        for (; i < length && runCharacter(text.charAt(i)); ++i) {
            capitals += upper(text.charAt(i));
            smalls += lower(text.charAt(i));
            digits += digit(text.charAt(i));
        }
        if (i - start >= 32 && capitals >= 2 && smalls >= 2 && digits >= 3)
            replacer.replace(start, i, secret());
    }
    return replacer.finish(text);
}

bool pieceCharacter(char16_t c) { return runCharacter(c) || c == u'+' || c == u'/'; }

} // namespace

bool takeWhatTheGivenTextLoses(const icu::UnicodeString& given, icu::UnicodeString& redacted)
{
    Origins origins;
    origins.place.resize(std::size_t(given.length()));
    for (int32_t k = 0; k < given.length(); ++k)
        origins.place[std::size_t(k)] = k;
    origins.taken.assign(std::size_t(given.length()), false);
    icu::UnicodeString floored = given;
    tracked = &origins;
    try {
        apply(floored);
    } catch (...) {
        tracked = nullptr;
        throw;
    }
    tracked = nullptr;
    // The runs of letters, digits and "_-+/" the patterns took, each on a line of its own, and the
    // given text without them.
    icu::UnicodeString outside = given;
    icu::UnicodeString taken(u'\n');
    for (int32_t i = 0; i < given.length();) {
        if (!origins.taken[std::size_t(i)] || !pieceCharacter(given.charAt(i))) {
            ++i;
            continue;
        }
        const int32_t start = i;
        while (i < given.length() && origins.taken[std::size_t(i)] && pieceCharacter(given.charAt(i)))
            outside.setCharAt(i++, u'\n');
        taken.append(given, start, i - start).append(u'\n');
    }
    if (taken.length() == 1)
        return false;
    // A run of the redaction that is one of them, or its head or tail where another rule's mark
    // cut it, and stands nowhere else in the given text is what that rule left of it: the rule
    // took the context the pattern's match began in.
    const icu::UnicodeString& mark = secret();
    const std::u16string_view markText(mark.getBuffer(), std::size_t(mark.length()));
    icu::UnicodeString result;
    int32_t copied = 0;
    for (int32_t i = 0; i < redacted.length();) {
        if (startsWith(redacted, i, markText)) {
            i += mark.length();
            continue;
        }
        if (!pieceCharacter(redacted.charAt(i))) {
            ++i;
            continue;
        }
        const int32_t start = i;
        while (i < redacted.length() && pieceCharacter(redacted.charAt(i)))
            ++i;
        icu::UnicodeString run(redacted, start, i - start);
        if (start < mark.length() || !startsWith(redacted, start - mark.length(), markText))
            run.insert(0, u'\n');
        if (!startsWith(redacted, i, markText))
            run.append(u'\n');
        if (taken.indexOf(run) >= 0 && outside.indexOf(icu::UnicodeString(redacted, start, i - start)) < 0) {
            result.append(redacted, copied, start - copied).append(mark);
            copied = i;
        }
    }
    if (copied == 0)
        return false;
    redacted = result.append(redacted, copied, redacted.length() - copied);
    return true;
}

bool takeKeyBlocks(icu::UnicodeString& text) { return keyBlocks(text); }

bool takeAssignmentsAcrossLines(icu::UnicodeString& text) { return text.indexOf(u'\n') >= 0 && capitalAssignments(text, true); }

bool apply(icu::UnicodeString& text)
{
    bool changed = keyBlocks(text);
    changed |= webTokens(text);
    changed |= capitalAssignments(text);
    changed |= addressPasswords(text);
    changed |= prefixedKeys(text, u"sk-", providerPrefix, runCharacter, 20);
    changed |= prefixedKeys(text, u"gh", codeHostingPrefix, alphanumeric, 30);
    changed |= accessKeyIds(text);
    changed |= prefixedKeys(text, u"k_", paymentPrefix, alphanumeric, 16);
    changed |= longRuns(text);
    return changed;
}

} // namespace tessellon::core::secretfloor
