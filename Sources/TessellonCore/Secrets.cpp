// SPDX-License-Identifier: MIT
#include "TessellonCore/Secrets.h"

#include "SecretEngine.h"
#include "SecretEscapes.h"
#include "SecretExceptions.h"
#include "SecretFamilies.h"
#include "SecretLines.h"
#include "SecretRuleTable.h"
#include "SecretShapes.h"
#include "TessellonCore/Graphemes.h"
#include "TessellonCore/SecretFloor.h"
#include "TessellonCore/SecretRules.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tessellon::core::secretdetail {

// A rule's cues, one per line of its list.
std::vector<std::string_view> cuesOf(const Rule& rule)
{
    std::vector<std::string_view> cues;
    for (std::string_view list = rule.cues; !list.empty();) {
        const std::size_t end = std::min(list.find('\n'), list.size());
        cues.push_back(list.substr(0, end));
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return cues;
}

// A maximal run of at least this many of A-Z, a-z, 0-9, _ and - is looked at by its mix.
constexpr int32_t longRun = 32;
constexpr const char* environmentFilePattern =
    R"((?:^|[\s/●])(?:[\w.-]*\.env(?:\.[\w-]+)*|\.envrc)(?=$|[\s—–\-·|]))";

std::unique_ptr<icu::RegexPattern> compile(const char* pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, where, status));
    if (U_FAILURE(status) || !compiled)
        throw std::logic_error(std::string("secret pattern does not compile: ") + pattern);
    return compiled;
}

// Compiled once, on first use; a pattern is read-only afterwards and hands out a matcher per use.
struct Patterns {
    std::array<std::unique_ptr<icu::RegexPattern>, ruleTable.size()> rules;
    std::array<std::vector<icu::UnicodeString>, ruleTable.size()> cues;
    std::unique_ptr<icu::RegexPattern> environmentFile;

    Patterns()
    {
        for (std::size_t i = 0; i < ruleTable.size(); ++i) {
            rules[i] = compile(ruleTable[i].pattern);
            for (const auto cue : cuesOf(ruleTable[i]))
                cues[i].push_back(toUnicode(cue));
        }
        environmentFile = compile(environmentFilePattern);
    }
};

const Patterns& patterns()
{
    // Never destroyed: a background pass (retention, the stored-text rewrite) may still redact
    // while the process ends.
    static const auto& compiled = *new Patterns;
    return compiled;
}

std::unique_ptr<icu::RegexMatcher> matcher(const icu::RegexPattern& pattern, const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> result(pattern.matcher(text, status));
    if (U_FAILURE(status) || !result)
        throw std::bad_alloc();
    return result;
}

// A long run mixing both cases and digits looks like a generated key; runs in one case
// (hex digests, identifiers, long words) are left alone.
bool hasGeneratedMix(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    int upper = 0;
    int lower = 0;
    int digits = 0;
    for (int32_t i = start; i < end; ++i) {
        const char16_t c = text.charAt(i);
        upper += isUpper(c);
        lower += isLower(c);
        digits += isDigit(c);
    }
    return upper >= 2 && lower >= 2 && digits >= 3;
}

// An alphabet written out ("ABC…xyz0123456789"): nine in ten of its characters follow the one before.
bool isAlphabetWrittenOut(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    int32_t ascending = 0;
    for (int32_t i = start + 1; i < end; ++i)
        ascending += text.charAt(i) == text.charAt(i - 1) + 1;
    return ascending * 10 >= 9 * (end - start - 1);
}

bool looksRandom(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    return hasGeneratedMix(text, start, end) && !isAlphabetWrittenOut(text, start, end);
}

// Whether a run is part of a public key's fingerprint as ssh prints it ("ED25519
// SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s"): the digest's name and a colon, then its
// base64 of exactly the digest's length. A digest of a public key keeps no secret.
bool isKeyFingerprint(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    // No digest's base64 is longer: the scans stop past it, so a long line of base64 costs linear time.
    constexpr int32_t longestDigest = 86;
    if (end - start > longestDigest)
        return false;
    const auto isBase64 = [](char16_t c) { return isAlphanumeric(c) || c == u'+' || c == u'/'; };
    int32_t first = start;
    while (first > 0 && start - first <= longestDigest && isBase64(text.charAt(first - 1)))
        --first;
    int32_t last = end;
    while (last < text.length() && last - end <= longestDigest && isBase64(text.charAt(last)))
        ++last;
    if (last < text.length() && (text.charAt(last) == u'=' || isRunCharacter(text.charAt(last))))
        return false;
    const int32_t length = last - first;
    const auto named = [&](const char16_t* name, int32_t digestLength) {
        const icu::UnicodeString prefix(name);
        return length == digestLength && first >= prefix.length()
            && text.compare(first - prefix.length(), prefix.length(), prefix) == 0
            && (first == prefix.length() || !isAlphanumeric(text.charAt(first - prefix.length() - 1)));
    };
    return named(u"SHA256:", 43) || named(u"SHA1:", 27) || named(u"SHA384:", 64) || named(u"SHA512:", 86);
}

// Words in angle brackets, which go on past the value's blank ("<Base64 of the key>"): a placeholder.
bool isBracketedWords(const icu::UnicodeString& text, int32_t start, int32_t end)
{
    if (text.charAt(start) != u'<')
        return false;
    const int32_t lineEnd = text.indexOf(u'\n', end);
    const int32_t close = text.indexOf(u'>', start, (lineEnd < 0 ? text.length() : lineEnd) - start);
    return close >= end - 1 && close - start <= 80 && isPlaceholderShape(icu::UnicodeString(text, start, close + 1 - start));
}

// A matcher of the pattern for this thread, made once and set to each text in turn (a matcher costs
// allocations to make); while one is in use, as when a rule's decision redacts a value of its own,
// a second one is made.
class ReusedMatcher {
public:
    ReusedMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& text)
    {
        // Never grown past its first capacity, so a slot in use stays where it is.
        thread_local std::vector<Slot> slots = [] {
            std::vector<Slot> reserved;
            reserved.reserve(2 * ruleTable.size());
            return reserved;
        }();
        for (auto& slot : slots) {
            if (slot.pattern == &pattern && !slot.busy) {
                m_slot = &slot;
                break;
            }
        }
        if (!m_slot && slots.size() < slots.capacity()) {
            slots.push_back({&pattern, matcher(pattern, text), false});
            m_slot = &slots.back();
        }
        if (m_slot) {
            m_slot->busy = true;
            m_slot->matcher->reset(text);
            m_matcher = m_slot->matcher.get();
        } else {
            m_own = matcher(pattern, text);
            m_matcher = m_own.get();
        }
    }
    ~ReusedMatcher()
    {
        if (m_slot)
            m_slot->busy = false;
    }
    ReusedMatcher(const ReusedMatcher&) = delete;
    ReusedMatcher& operator=(const ReusedMatcher&) = delete;

    icu::RegexMatcher* operator->() const { return m_matcher; }

private:
    struct Slot {
        const icu::RegexPattern* pattern;
        std::unique_ptr<icu::RegexMatcher> matcher;
        bool busy;
    };
    Slot* m_slot = nullptr;
    std::unique_ptr<icu::RegexMatcher> m_own;
    icu::RegexMatcher* m_matcher = nullptr;
};

// A rule's matches as find() gives them one after another, the pattern tried only where the rule's
// scan puts a match's beginning: each such place is tried as find() would try it (seeing the text
// around it), so the matches are the same, without trying every position of a long text.
class Matches {
public:
    Matches(const icu::RegexPattern& pattern, const icu::UnicodeString& text, Starts starts)
        : m_matcher(pattern, text)
        , m_length(text.length())
    {
        m_narrowed = starts && !everyPositionTried() && starts(text, m_starts);
        m_matcher->useTransparentBounds(m_narrowed);
        m_matcher->useAnchoringBounds(!m_narrowed);
    }

    Matches* operator->() { return this; }

    bool find(UErrorCode& status)
    {
        if (!m_narrowed && m_resume >= 0) {
            const int32_t at = m_resume;
            m_resume = -1;
            return m_matcher->find(at, status);
        }
        if (!m_narrowed)
            return m_matcher->find(status);
        for (; m_next < m_starts.size(); ++m_next) {
            const int32_t at = m_starts[m_next];
            if (at < m_from)
                continue;
            // A matcher that gives up fails the search, as find() would.
            m_matcher->region(at, m_length, status);
            if (U_FAILURE(status) || !m_matcher->lookingAt(status)) {
                if (U_FAILURE(status))
                    return false;
                continue;
            }
            ++m_next;
            const int32_t end = m_matcher->end(status);
            m_from = end > at ? end : end + 1;
            return true;
        }
        return false;
    }

    // The next search begins at `at`, before the end of the last match: a match the rule turned
    // down may hold a name of its own whose value follows ("pwd7 password: …").
    void resumeAt(int32_t at)
    {
        if (!m_narrowed) {
            m_resume = at;
            return;
        }
        m_from = at;
        m_next = std::size_t(std::lower_bound(m_starts.begin(), m_starts.end(), at) - m_starts.begin());
    }

    int32_t groupCount() const { return m_matcher->groupCount(); }
    int32_t start(UErrorCode& status) const { return m_matcher->start(status); }
    int32_t start(int32_t group, UErrorCode& status) const { return m_matcher->start(group, status); }
    int32_t end(UErrorCode& status) const { return m_matcher->end(status); }
    int32_t end(int32_t group, UErrorCode& status) const { return m_matcher->end(group, status); }

private:
    ReusedMatcher m_matcher;
    int32_t m_length;
    std::vector<int32_t> m_starts;
    std::size_t m_next = 0;
    int32_t m_from = 0;
    int32_t m_resume = -1;
    bool m_narrowed = false;
};
// A call or an index of code after a name's sign ("read_password(path)", "getpass.getpass(prompt)",
// "tokens[0]"): a name that begins in small letters before a bracket.
bool isCallOfCode(const icu::UnicodeString& text, int32_t secretStart, int32_t end)
{
    const int32_t name = secretStart + (text.charAt(secretStart) == u'!' ? 1 : 0);
    // A type's parameters after its name ("Optional[HiddenText]").
    const bool typeName = end < text.length() && text.charAt(end) == u'[' && end - name >= 3 && isUpper(text.charAt(name));
    // Arguments or an index of code closed on the line ("new(hash_name, password)", "pw[:-1]",
    // "Token(typeid, self.address, rident)"): names, numbers, strings and signs of code.
    bool blank = false;
    const bool closed = end < text.length() && (text.charAt(end) == u'(' || text.charAt(end) == u'[') && [&] {
        const char16_t close = text.charAt(end) == u'(' ? u')' : u']';
        for (int32_t k = end + 1; k < text.length() && text.charAt(k) != u'\n'; ++k) {
            const char16_t c = text.charAt(k);
            if (c == close)
                return true;
            if (!isAlphanumeric(c) && icu::UnicodeString(u"_., =:-'\"").indexOf(c) < 0)
                return false;
            blank = blank || c == u' ';
        }
        return false;
    }();
    // A class's name, or one qualified by its module, before its arguments: "BearerToken(your_validator)",
    // "HTTPPasswordMgr.find_user_password(self, realm,".
    const bool qualified = icu::UnicodeString(text, name, end - name).indexOf(u'.') > 0;
    const bool constructor = isUpper(text.charAt(name)) && (qualified || (closed && (blank || pieceReadsAsWords(text, name, end))));
    if (end >= text.length() || (text.charAt(end) != u'(' && text.charAt(end) != u'[') || end - name < (typeName ? 3 : closed || constructor ? 2 : 4)
        || !(isLower(text.charAt(name)) || text.charAt(name) == u'_' || typeName || constructor))
        return false;
    for (int32_t k = name; k < end; ++k) {
        const char16_t c = text.charAt(k);
        if (!isAlphanumeric(c) && c != u'_' && c != u'.' && c != u':' && c != u'>' && c != u'-')
            return false;
    }
    return true;
}

// Where a value's run of characters that goes on past the pattern's match ends: at a blank, a
// quote or a query's next name ("&user=ann"); whether it holds a letter or digit past the match.
int32_t valueRunEnd(const icu::UnicodeString& text, int32_t end, bool& more)
{
    const auto nextName = [&](int32_t at) {
        if (text.charAt(at) != u'&')
            return false;
        int32_t k = at + 1;
        while (k < text.length() && (isRunCharacter(text.charAt(k)) || text.charAt(k) == u'.'))
            ++k;
        return k < text.length() && (text.charAt(k) == u'=' || text.charAt(k) == u';');
    };
    int32_t runEnd = end;
    while (runEnd < text.length() && !u_isUWhiteSpace(text.charAt(runEnd)) && text.charAt(runEnd) != u'"' && text.charAt(runEnd) != u'\''
        && !nextName(runEnd)) {
        more = more || isAlphanumeric(text.charAt(runEnd));
        ++runEnd;
    }
    return runEnd;
}

// Every match of the rule's pattern that is a secret replaced by the mark, group 1 kept before it.
bool replaceMatches(const icu::RegexPattern& pattern, Confirm confirms, bool takesRun, bool takesRunBefore, icu::UnicodeString& text, Starts starts)
{
    Matches found(pattern, text, starts);
    const bool keeps = found->groupCount() >= 1;
    icu::UnicodeString result;
    int32_t copied = 0;
    // Where the last match ended: the text before it was examined.
    int32_t examined = 0;
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        if (!found->find(status)) {
            // The matcher gave up (its stack or time ran out): what it did not examine is not kept.
            if (U_FAILURE(status)) {
                result.append(text, copied, std::max(0, examined - copied));
                copied = text.length();
                result.append(mark());
            }
            break;
        }
        const int32_t start = found->start(status);
        int32_t end = found->end(status);
        int32_t secretStart = keeps && found->start(1, status) >= 0 ? found->end(1, status) : start;
        if (U_FAILURE(status))
            throw std::bad_alloc();
        examined = end;
        const icu::UnicodeString secret(text, secretStart, end - secretStart);
        // A match inside a run an earlier match took is gone already.
        if (secretStart < copied || secret.isEmpty() || mark().startsWith(secret) || (text.charAt(end - 1) != u'>' && isBracketedWords(text, secretStart, end)))
            continue;
        int32_t taken = end;
        if (takesRun && isCallOfCode(text, secretStart, end))
            continue;
        if (takesRun && secret.charAt(0) != u'"' && secret.charAt(0) != u'\'') {
            bool more = false;
            const int32_t runEnd = valueRunEnd(text, end, more);
            if (more && (!confirms || confirms(Found{text, start, secretStart, runEnd})))
                taken = runEnd;
        }
        if (text.compare(secretStart, taken - secretStart, mark()) == 0)
            continue;
        if (taken == end && confirms && !confirms(Found{text, start, secretStart, end})) {
            // What was not the name's value may be a name of its own, with its value after it.
            if (secretStart > start)
                found->resumeAt(secretStart);
            continue;
        }
        end = taken;
        if (takesRunBefore) {
            while (secretStart > copied && isRunCharacter(text.charAt(secretStart - 1)))
                --secretStart;
        }
        result.append(text, copied, secretStart - copied).append(mark());
        copied = end;
    }
    if (copied == 0)
        return false;
    result.append(text, copied, text.length() - copied);
    text = std::move(result);
    return true;
}

constexpr std::size_t webTokenRule = 1;
constexpr std::size_t capitalRule = 2;
constexpr std::size_t addressRule = 3;
// Where an address's run of characters ends: a blank, or the quote or bracket that opened it. A
// password may hold any other sign, quotes too.
bool endsAddress(char16_t c, char16_t opener)
{
    if (u_isUWhiteSpace(c))
        return true;
    switch (opener) {
    case u'"':
    case u'\'':
    case u'`': return c == opener;
    case u'<': return c == u'>';
    case u'(': return c == u')';
    default: return false;
    }
}

// The address rule: after each scheme and user the pattern finds, the password runs to the last at
// sign of the address's own run of characters, which ends where the next address's "://" is. The
// decision rests on the text's runs alone, not on their lengths, so a later replacement inside the
// run (which shortens it) cannot change it on a second pass. Runs do not overlap, so each character
// is looked at once and a long run of "x://a:" costs linear time.
bool replaceAddressPasswords(const icu::RegexPattern& pattern, icu::UnicodeString& text)
{
    auto found = matcher(pattern, text);
    const int32_t length = text.length();
    icu::UnicodeString result;
    int32_t copied = 0;
    for (int32_t from = 0; from < length;) {
        UErrorCode status = U_ZERO_ERROR;
        if (!found->find(from, status) || U_FAILURE(status)) {
            if (U_FAILURE(status)) {
                result.append(text, copied, std::max(0, from - copied)).append(mark());
                copied = length;
            }
            break;
        }
        const int32_t start = found->start(status);
        const char16_t opener = start > 0 ? text.charAt(start - 1) : u'\0';
        const int32_t password = found->end(status);
        int32_t lastAt = -1;
        int32_t runEnd = password;
        while (runEnd < length && !endsAddress(text.charAt(runEnd), opener)
            && !(text.charAt(runEnd) == u':' && text.compare(runEnd, 3, icu::UnicodeString(u"://")) == 0)) {
            if (text.charAt(runEnd) == u'@')
                lastAt = runEnd;
            ++runEnd;
        }
        from = password;
        if (lastAt <= password)
            continue;
        const icu::UnicodeString secret(text, password, lastAt - password);
        // A port and a driver's properties (JDBC's "db:1433;user=app;password=…@…"): the password
        // property's own rule takes its value whole. Only after a port: a password that holds
        // such a property ("<NXy;Pwd=…") goes whole, its head too.
        const icu::UnicodeString properties = folded(secret);
        static const icu::UnicodeString passwordProperty(u";password" u"="), pwdProperty(u";pwd" u"=");
        const int32_t semicolon = secret.indexOf(u';');
        const bool port = semicolon > 0 && isDigitsOnly(icu::UnicodeString(secret, 0, semicolon));
        if (secret == mark() || isPlaceholder(bareValue(secret), true)
            || (port && (properties.indexOf(passwordProperty) >= 0 || properties.indexOf(pwdProperty) >= 0)))
            continue;
        result.append(text, copied, password - copied).append(mark());
        copied = lastAt;
    }
    if (copied == 0)
        return false;
    result.append(text, copied, length - copied);
    text = std::move(result);
    return true;
}

// The web-token rule, tried only where a token can begin. Its first part runs to the end of a run
// of token characters, so when a start fails every later start in the same run fails the same way;
// searching the usual way would try them all and take quadratic time on "eyJ-eyJ-…".
bool replaceWebTokens(const icu::RegexPattern& pattern, icu::UnicodeString& text)
{
    static const auto& prefix = *new icu::UnicodeString(icu::UnicodeString::fromUTF8("eyJ"));
    static const icu::RegexPattern* const wordBoundary = compile(R"(\b)").release();
    auto token = matcher(pattern, text);
    token->useTransparentBounds(true);
    auto boundary = matcher(*wordBoundary, text);
    boundary->useTransparentBounds(true);
    icu::UnicodeString result;
    int32_t copied = 0;
    const int32_t length = text.length();
    for (int32_t at = text.indexOf(prefix); at >= 0 && at < length;) {
        UErrorCode status = U_ZERO_ERROR;
        token->region(at, length, status);
        if (U_SUCCESS(status) && token->lookingAt(status) && U_SUCCESS(status)) {
            const int32_t end = token->end(status);
            result.append(text, copied, at - copied).append(mark());
            copied = end;
            at = text.indexOf(prefix, end);
            continue;
        }
        // Failing only for want of a word boundary says nothing about later starts in the run.
        status = U_ZERO_ERROR;
        boundary->region(at, length, status);
        const bool atBoundary = U_SUCCESS(status) && boundary->lookingAt(status) && U_SUCCESS(status);
        int32_t next = at + 1;
        if (atBoundary) {
            while (next < length && isRunCharacter(text.charAt(next)))
                ++next;
        }
        at = text.indexOf(prefix, next);
    }
    if (copied == 0)
        return false;
    result.append(text, copied, length - copied);
    text = std::move(result);
    return true;
}

// Every rule's cues by their first byte (folded cues by their lower-case first byte), for the check below.
struct CueIndex {
    std::array<std::vector<std::string_view>, 256> startingWith;
    std::array<std::vector<std::string_view>, 256> foldedStartingWith;

    CueIndex()
    {
        for (const auto& rule : ruleTable) {
            for (const auto cue : cuesOf(rule)) {
                auto& index = rule.foldedCues ? foldedStartingWith : startingWith;
                index[static_cast<unsigned char>(cue[0])].push_back(cue);
            }
        }
        for (const auto cue : secretfamilies::cues())
            foldedStartingWith[static_cast<unsigned char>(cue[0])].push_back(cue);
    }
};

unsigned char foldByte(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c; }

bool startsFolded(std::string_view text, std::string_view cue)
{
    if (text.size() < cue.size())
        return false;
    for (std::size_t i = 0; i < cue.size(); ++i) {
        if (foldByte(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(cue[i]))
            return false;
    }
    return true;
}

// Characters that show nothing (zero-width spaces and joiners, direction marks, the soft hyphen,
// the byte order mark): inside a secret they hide its shape from the patterns.
bool isInvisible(UChar32 c) { return secretlines::isIgnorable(c); }

// Blanks other than the space between a name and its value: the ideographic space, the no-break
// spaces ("Mot de passe\u202f: …", "password\u00a0…").
bool isWideBlank(char16_t c) { return c == 0x3000 || c == 0x00a0 || c == 0x202f || c == 0x2007; }

// The UTF-8 bytes of an invisible or full-width character start at text[i].
bool startsInvisibleOrWide(std::string_view text, std::size_t i)
{
    const auto at = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
    if (secretlines::startsIgnorable(text, i))
        return true;
    switch (at(0)) {
    case 0xe3: return at(1) == 0x80 && at(2) == 0x80;
    case 0xef: return (at(1) == 0xbb && at(2) == 0xbf) || at(1) == 0xbc || (at(1) == 0xbd && at(2) <= 0x9e);
    default: return false;
    }
}

// Invisible characters out, full-width letters, digits and signs (and the ideographic space) as
// their ASCII forms: what the patterns then see.
void normalizeForMatching(icu::UnicodeString& text)
{
    const int32_t length = text.length();
    int32_t i = 0;
    while (i < length && !isInvisible(text.char32At(i)) && !(text.charAt(i) >= 0xff01 && text.charAt(i) <= 0xff5e) && !isWideBlank(text.charAt(i)))
        ++i;
    if (i == length)
        return;
    icu::UnicodeString result(text, 0, i);
    for (; i < length; ++i) {
        const char16_t c = text.charAt(i);
        if (isInvisible(text.char32At(i))) {
            i += U16_LENGTH(text.char32At(i)) - 1;
            continue;
        }
        if (c >= 0xff01 && c <= 0xff5e)
            result.append(char16_t(c - 0xfee0));
        else if (isWideBlank(c))
            result.append(u' ');
        else
            result.append(c);
    }
    text = std::move(result);
}

} // namespace tessellon::core::secretdetail

namespace tessellon::core {

// Whether any rule can apply, read on the UTF-8 bytes in one pass without converting: every cue
// and every run character is ASCII, and ASCII bytes stand for themselves in UTF-8 (also around
// invalid sequences), so a cue or a long mixed run is in the bytes exactly when it is in the
// text. Invisible and full-width characters, which matching first puts back into ASCII, a run of
// 13 or more digits (a card number's) and two capitals before two digits (a bank account's) send
// a text on too, as do a run of base64 characters of 20 or more after an equals sign and one of
// 32 or more of both cases and digits (a generated value, a key with slashes in it), and a port
// between colons where four colons are. Most texts
// (titles, element names) hold none of it and skip ICU altogether.
bool mayHoldSecrets(std::string_view text)
{
    using namespace secretdetail;
    static const auto& cues = *new CueIndex;
    std::size_t runStart = 0;
    int upper = 0, lower = 0, digits = 0;
    int numberDigits = 0;
    // The run of base64 characters ending at i.
    std::size_t encodedStart = 0;
    int encodedUpper = 0, encodedLower = 0, encodedDigits = 0;
    const auto isEncoded = [](unsigned char c) { return isRunCharacter(char16_t(c)) || c == '+' || c == '/' || c == '='; };
    // A port between colons, and the four colons of a line of the database clients' password file.
    bool portField = false;
    int colons = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const auto c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
        if (isEncoded(c) && c != '=') {
            encodedUpper += isUpper(char16_t(c));
            encodedLower += isLower(char16_t(c));
            encodedDigits += isDigit(char16_t(c));
            const std::size_t length = i + 1 - encodedStart;
            if ((length >= 20 && encodedStart > 0 && text[encodedStart - 1] == '=')
                || (length >= std::size_t(longRun) && encodedUpper >= 2 && encodedLower >= 2 && encodedDigits >= 1))
                return true;
        } else {
            encodedStart = i + 1;
            encodedUpper = encodedLower = encodedDigits = 0;
        }
        if (isRunCharacter(char16_t(c))) {
            upper += isUpper(char16_t(c));
            lower += isLower(char16_t(c));
            digits += isDigit(char16_t(c));
        } else {
            if (i - runStart >= std::size_t(longRun) && upper >= 2 && lower >= 2 && digits >= 3)
                return true;
            runStart = i + 1;
            upper = lower = digits = 0;
        }
        if (isDigit(char16_t(c))) {
            if (++numberDigits >= 13)
                return true;
        } else if (!((c == ' ' || c == '-') && i > 0 && isDigit(char16_t(text[i - 1])))) {
            numberDigits = 0;
        }
        if (isUpper(char16_t(c)) && i + 3 < text.size() && isUpper(char16_t(text[i + 1])) && isDigit(char16_t(text[i + 2]))
            && isDigit(char16_t(text[i + 3])))
            return true;
        if (c >= 0xc2 && startsInvisibleOrWide(text, i))
            return true;
        if (c == ':') {
            ++colons;
            std::size_t end = i + 1;
            while (end < text.size() && end - i <= 5 && isDigit(char16_t(text[end])))
                ++end;
            if (end == i + 1 && end < text.size() && text[end] == '*')
                ++end;
            portField = portField || (end > i + 1 && end < text.size() && text[end] == ':');
        }
        // Every cue is at least two bytes long; most letters of prose start one, and the second
        // byte rules nearly all of them out before a comparison.
        if (i + 1 >= text.size())
            continue;
        const char second = text[i + 1];
        for (const auto cue : cues.startingWith[c]) {
            if (cue[1] == second && text.substr(i, cue.size()) == cue)
                return true;
        }
        const unsigned char foldedSecond = foldByte(static_cast<unsigned char>(second));
        for (const auto cue : cues.foldedStartingWith[foldByte(static_cast<unsigned char>(c))]) {
            if (static_cast<unsigned char>(cue[1]) == foldedSecond && startsFolded(text.substr(i), cue))
                return true;
        }
    }
    return (portField && colons >= 4) || secretfamilies::holdsLineShape(text);
}

namespace secretdetail {

// Every maximal run of the long-run rule's length with a generated value's mix, replaced by the
// mark; whether one was.
bool replaceGeneratedRuns(icu::UnicodeString& current)
{
    // Maximal runs, found in one pass; replaced last to first so earlier positions stay valid. A run
    // inside base64 is taken with the pieces a slash or a plus joins to it and its padding, so no
    // tail of the value stays; a path's words after a slash are no such piece.
    struct Run {
        int32_t start;
        int32_t end;
    };
    std::vector<Run> runs;
    const int32_t length = current.length();
    const auto isWordPiece = [&](int32_t from, int32_t to) {
        bool upper = false, lower = false;
        for (int32_t k = from; k < to; ++k) {
            const char16_t c = current.charAt(k);
            if (isDigit(c))
                return false;
            upper |= k > from && isUpper(c);
            lower |= isLower(c);
        }
        return !(upper && lower);
    };
    const auto pieceAfter = [&](int32_t sign) {
        int32_t to = sign + 1;
        while (to < length && isRunCharacter(current.charAt(to)))
            ++to;
        return to;
    };
    int32_t taken = 0;
    int32_t stretchStart = 0, stretchEnd = -1;
    bool encoded = false;
    for (int32_t i = 0; i < length;) {
        if (!isRunCharacter(current.charAt(i))) {
            ++i;
            continue;
        }
        int32_t start = i;
        while (i < length && isRunCharacter(current.charAt(i)))
            ++i;
        if (i - start < longRun || !hasGeneratedMix(current, start, i))
            continue;
        // A stretch that holds a plus or ends in padding is base64, not a path: taken whole. A
        // stretch is looked at once however many runs it holds.
        const auto isStretchCharacter = [&](int32_t at) {
            return isRunCharacter(current.charAt(at)) || current.charAt(at) == u'+' || current.charAt(at) == u'/';
        };
        if (i > stretchEnd) {
            stretchStart = start;
            while (stretchStart > taken && isStretchCharacter(stretchStart - 1))
                --stretchStart;
            stretchEnd = i;
            while (stretchEnd < length && isStretchCharacter(stretchEnd))
                ++stretchEnd;
            encoded = stretchEnd < length && current.charAt(stretchEnd) == u'=';
            for (int32_t k = stretchStart; k < stretchEnd && !encoded; ++k)
                encoded = current.charAt(k) == u'+';
        }
        if (encoded) {
            start = std::max(stretchStart, taken);
            i = stretchEnd;
        }
        for (int32_t to = 0; i < length && (current.charAt(i) == u'+' || current.charAt(i) == u'/'); i = to) {
            to = pieceAfter(i);
            if (to == i + 1 || (current.charAt(i) == u'/' && isWordPiece(i + 1, to)))
                break;
        }
        for (int padding = 0; padding < 2 && i < length && current.charAt(i) == u'='; ++padding)
            ++i;
        while (start - 1 > taken && (current.charAt(start - 1) == u'+' || current.charAt(start - 1) == u'/')) {
            int32_t from = start - 1;
            while (from > taken && isRunCharacter(current.charAt(from - 1)))
                --from;
            if (from == start - 1 || (current.charAt(start - 1) == u'/' && isWordPiece(from, start - 1)))
                break;
            start = from;
        }
        runs.push_back({start, i});
        taken = i;
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        current.replace(run->start, run->end - run->start, mark());
    return !runs.empty();
}

// One pass of every rule and then the long-run rule over the text; whether it changed.
bool redactOnce(icu::UnicodeString& current)
{
    const Patterns& compiled = patterns();
    // Key blocks first, as the defined order has them; then values beyond a name's line and the
    // password families, judged by the rules below.
    bool changed = secretfloor::takeKeyBlocks(current);
    changed = secretlines::takeValuesOnNextLines(current) || changed;
    changed = secretfamilies::takeFamilies(current) || changed;
    const icu::UnicodeString lowered = folded(current);
    // Most cues are not in a text: the pairs of neighbouring characters a text holds rule nearly
    // all of them out before a search. The current text's are taken again whenever a rule changed it.
    const CharacterPairs loweredPairs(lowered);
    CharacterPairs currentPairs(current);
    for (std::size_t at = 0; at < ruleTable.size(); ++at) {
        // An address's password goes before the capital names' rule: a password that holds a
        // capital name and its sign would be cut there by that rule, its head left standing.
        const std::size_t i = at == capitalRule ? addressRule : at == addressRule ? capitalRule : at;
        const auto& cues = compiled.cues[i];
        const icu::UnicodeString& searched = ruleTable[i].foldedCues ? lowered : current;
        const CharacterPairs& pairs = ruleTable[i].foldedCues ? loweredPairs : currentPairs;
        if (!cues.empty() && std::none_of(cues.begin(), cues.end(), [&](const icu::UnicodeString& cue) { return pairs.mayHold(cue) && searched.indexOf(cue) >= 0; }))
            continue;
        if (ruleTable[i].holdsShape && !ruleTable[i].holdsShape(current))
            continue;
        bool replaced = false;
        if (i == webTokenRule)
            replaced = replaceWebTokens(*compiled.rules[i], current);
        else if (i == addressRule)
            replaced = replaceAddressPasswords(*compiled.rules[i], current);
        else
            replaced = replaceMatches(*compiled.rules[i], ruleTable[i].confirms, ruleTable[i].takesRun, ruleTable[i].takesRunBefore, current, ruleTable[i].starts);
        if (replaced) {
            changed = true;
            currentPairs = CharacterPairs(current);
        }
    }

    changed |= replaceGeneratedRuns(current);
    // No exception above lowers the floor: what the defined patterns name goes whatever it is. A
    // value judged on a name's line is judged by the rules alone: the floor takes every value there.
    if (!secretlines::judging())
        changed |= secretfloor::apply(current);
    return changed;
}
} // namespace secretdetail

namespace secretdetail {

// The redaction of a text whose escapes are read already.
std::string redactReadText(std::string_view text)
{
    if (!mayHoldSecrets(text))
        return std::string(text);
    icu::UnicodeString current = toUnicode(text);
    normalizeForMatching(current);
    secretlines::beginJudgements();
    // The rules decide on the text's own shapes, but a rule may see a value's end or a command's
    // words differently once a later rule has put the mark into them: the passes go on until one
    // changes nothing, so redacting the result again changes nothing either. A second pass finds
    // nothing new in nearly every text; the cap only bounds a text built to keep them going.
    bool changed = false;
    const auto settle = [&] {
        for (int pass = 0; pass < 8; ++pass) {
            if (!redactOnce(current))
                return true;
            changed = true;
        }
        return false;
    };
    bool settled = settle();
    // The defined patterns read the text as given too: an invisible character can make a word
    // boundary there that taking it out removes.
    if (settled && !changed && !secretlines::judging()) {
        icu::UnicodeString given = toUnicode(text);
        if (secretfloor::apply(given)) {
            current = std::move(given);
            normalizeForMatching(current);
            changed = true;
            settled = settle();
        }
    }
    // A text built to keep the passes going past the cap is not kept as it stands.
    if (!settled)
        return std::string(secretMark);

    // Untouched text is returned as given, so bytes that are not valid UTF-8 survive too.
    if (!changed)
        return std::string(text);
    std::string result;
    current.toUTF8String(result);
    return result;
}

namespace {
std::string redactEitherReading(std::string_view text, std::string (*redact)(std::string_view))
{
    const auto read = secretescapes::readEscapes(text);
    std::string asWritten = redact(text);
    if (!read)
        return asWritten;
    const std::string redacted = redact(read->view);
    if (redacted == read->view)
        return asWritten;
    // The defined patterns read the text as written too, whose value after a name runs on past an
    // escape where the name stands at a word boundary of its own. A password may hold a backslash
    // before a letter as it stands ("DB_PASSWORD='x\ny'", a shell's quotes keep it): of the two
    // readings the one that leaves less of the text stands.
    std::string asRead = secretescapes::writeEscapesBack(*read, redacted);
    if (!secretlines::judging()) {
        icu::UnicodeString given = toUnicode(asRead);
        if (secretfloor::apply(given)) {
            asRead.clear();
            given.toUTF8String(asRead);
        }
    }
    // What the escapes' reading leaves is read as written too, as the next redaction reads it: a
    // value that reading kept because an escape ended its line goes as the written reading takes it.
    asRead = redact(asRead);
    const auto left = [](const std::string& result) {
        std::size_t marks = 0;
        for (std::size_t at = result.find(secretMark); at != std::string::npos; at = result.find(secretMark, at + secretMark.size()))
            ++marks;
        return result.size() - marks * secretMark.size();
    };
    return left(asRead) <= left(asWritten) ? asRead : asWritten;
}
} // namespace

namespace {
// Two rules may each take a part of one run ("…3mp-" and the key-shaped "LY28XZ…" after it): marks
// that touch are one secret to the reader, and one mark says so.
void joinTouchingMarks(std::string& redacted)
{
    const std::string twice = std::string(secretMark) + std::string(secretMark);
    for (std::size_t at = redacted.find(twice); at != std::string::npos; at = redacted.find(twice, at))
        redacted.erase(at, secretMark.size());
}
} // namespace

std::string redactEscapesAsRead(std::string_view text, std::string (*redact)(std::string_view))
{
    std::string redacted = redactEitherReading(text, redact);
    if (redacted == text || secretlines::judging())
        return redacted;
    // A rule may take the context a defined pattern's match began in and leave the rest of what
    // the pattern takes: that goes too.
    icu::UnicodeString result = toUnicode(redacted);
    if (secretfloor::takeWhatTheGivenTextLoses(toUnicode(text), result)) {
        redacted.clear();
        result.toUTF8String(redacted);
    }
    joinTouchingMarks(redacted);
    return redacted;
}
} // namespace secretdetail

std::string redactSecrets(std::string_view text)
{
    return secretdetail::redactEscapesAsRead(text, secretdetail::redactReadText);
}

std::string redactedPrefix(std::string_view text, std::size_t maxCharacters)
{
    using namespace secretdetail;
    const std::string_view head = Graphemes::prefix(text, maxCharacters);
    if (head.size() == text.size())
        return redactSecrets(text);
    // A secret the cut goes through is redacted with what follows it, so none of it stays before the
    // cut; no secret shape is longer than this, and a key block without its end runs to the end.
    constexpr std::size_t lookPast = 1024;
    std::size_t end = std::min(text.size(), head.size() + lookPast);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
        ++end;
    const std::string redacted = redactSecrets(text.substr(0, end));
    std::string cut(Graphemes::prefix(redacted, maxCharacters));
    // A mark the cut goes through stays whole.
    const std::size_t markStart = redacted.rfind(secretMark, cut.size());
    if (markStart != std::string::npos && markStart < cut.size() && markStart + secretMark.size() > cut.size())
        cut = redacted.substr(0, markStart + secretMark.size());
    return cut;
}

void prepareSecretPatterns()
{
    using namespace secretdetail;
    patterns();
}

bool showsSecretsFile(std::string_view windowTitle)
{
    using namespace secretdetail;
    // Every name the pattern takes holds ".env": most titles are answered without a matcher.
    if (windowTitle.find(".env") == std::string_view::npos)
        return false;
    const icu::UnicodeString title = toUnicode(windowTitle);
    return matcher(*patterns().environmentFile, title)->find();
}

} // namespace tessellon::core
