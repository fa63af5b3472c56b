// SPDX-License-Identifier: MIT
#include "TessellonCore/ActivityQueries.h"
#include "TessellonCore/ASCIIText.h"

#include "TessellonCore/Graphemes.h"
#include "TessellonCore/LocalTimeFormat.h"
#include "TessellonCore/PayloadValues.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tessellon::core {

namespace {

constexpr std::string_view ellipsis = "\u2026";

// A code point of UTF-8 text and the byte offset it starts at; malformed bytes read as U+FFFD.
struct CodePoint {
    UChar32 value;
    std::size_t offset;
};

std::vector<CodePoint> foldedCodePoints(std::string_view text)
{
    std::vector<CodePoint> points;
    points.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        const auto offset = static_cast<std::size_t>(i);
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        points.push_back({u_foldCase(c < 0 ? 0xFFFD : c, U_FOLD_CASE_DEFAULT), offset});
    }
    return points;
}

// Case-insensitive search without a locale, code point by code point with simple case folding, so
// the match maps back to byte offsets of the text. An empty query is found nowhere.
class CaselessQuery {
public:
    explicit CaselessQuery(std::string_view query)
        : m_query(query)
        , m_ascii(isASCII(query))
    {
        for (const CodePoint& point : foldedCodePoints(query))
            m_folded.push_back(point.value);
    }

    // The byte range of the first match in `text`.
    std::optional<std::pair<std::size_t, std::size_t>> find(std::string_view text) const
    {
        if (m_query.empty())
            return std::nullopt;
        if (m_ascii && isASCII(text)) {
            const auto found = std::search(text.begin(), text.end(), m_query.begin(), m_query.end(),
                [](char a, char b) { return lowerASCII(a) == lowerASCII(b); });
            if (found == text.end())
                return std::nullopt;
            const auto lo = static_cast<std::size_t>(found - text.begin());
            return std::pair{lo, lo + m_query.size()};
        }
        const std::vector<CodePoint> points = foldedCodePoints(text);
        const auto found = std::search(points.begin(), points.end(), m_folded.begin(), m_folded.end(),
            [](const CodePoint& a, UChar32 b) { return a.value == b; });
        if (found == points.end())
            return std::nullopt;
        const auto last = found + static_cast<std::ptrdiff_t>(m_folded.size());
        return std::pair{found->offset, last == points.end() ? text.size() : last->offset};
    }

    bool isIn(std::string_view text) const { return find(text).has_value(); }

private:
    std::string m_query;
    bool m_ascii;
    std::vector<UChar32> m_folded;
};

// The byte length of the whitespace character at `offset`, 0 when there is none.
std::size_t whitespaceAt(std::string_view text, std::size_t offset)
{
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80)
        return byte == ' ' || (byte >= '\t' && byte <= '\r') ? 1 : 0;
    UChar32 c = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto i = static_cast<std::int32_t>(offset);
    U8_NEXT(bytes, i, static_cast<std::int32_t>(text.size()), c);
    return c >= 0 && u_isUWhiteSpace(c) ? static_cast<std::size_t>(i) - offset : 0;
}

// The pieces of the text between runs of whitespace (line breaks included), joined by single spaces.
std::string flatten(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t space = whitespaceAt(text, i)) {
            i += space;
            continue;
        }
        const std::size_t piece = i;
        while (i < text.size() && !whitespaceAt(text, i))
            ++i;
        if (!result.empty())
            result.push_back(' ');
        result.append(text.substr(piece, i - piece));
    }
    return result;
}

std::string_view trimSpacesAndTabs(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string shortURL(std::string_view url)
{
    for (std::string_view prefix : {"https://", "http://", "www."}) {
        if (url.starts_with(prefix))
            url.remove_prefix(prefix.size());
    }
    return Graphemes::cut(url, 120, ellipsis);
}

// About `reach` characters either side of the first match, snapped outward to whole words.
std::string excerpt(std::string_view text, const CaselessQuery* query, std::size_t reach)
{
    const auto match = query ? query->find(text) : std::nullopt;
    if (!match)
        return Graphemes::cut(text, 2 * reach, ellipsis);

    const std::vector<std::size_t> bounds = Graphemes::boundaries(text);
    const std::size_t last = bounds.size() - 1; // index of the text's end
    // Character indexes of the match: the boundary at or before its start, at or after its end.
    const std::size_t lo = static_cast<std::size_t>(std::upper_bound(bounds.begin(), bounds.end(), match->first) - bounds.begin()) - 1;
    const std::size_t hi = static_cast<std::size_t>(std::lower_bound(bounds.begin(), bounds.end(), match->second) - bounds.begin());
    const std::size_t windowStart = lo > reach ? lo - reach : 0;
    const std::size_t windowEnd = std::min(last, hi + reach);
    const auto isSpace = [&](std::size_t index) { return whitespaceAt(text, bounds[index]) > 0; };

    std::size_t start = windowStart;
    if (start > 0 && !isSpace(start - 1)) {
        for (std::size_t i = start; i < last; ++i) {
            if (isSpace(i)) {
                start = i + 1;
                break;
            }
        }
    }
    std::size_t end = windowEnd;
    if (end < last && !isSpace(end)) {
        for (std::size_t i = end; i-- > 0;) {
            if (isSpace(i)) {
                end = i;
                break;
            }
        }
    }
    // Snapping can cross the match (or each other) when no word break lies on its side; the excerpt
    // must still show what was found.
    if (start > lo || end < hi) {
        start = windowStart;
        end = windowEnd;
    }

    std::string result;
    if (start > 0)
        result.append(ellipsis);
    result.append(trimSpacesAndTabs(text.substr(bounds[start], bounds[end] - bounds[start])));
    if (end < last)
        result.append(ellipsis);
    return result;
}

// The kinds that have a line; rows of other kinds need not be made into events at all.
bool describable(std::string_view kind)
{
    static constexpr std::string_view kinds[] = {"app.activate", "window.focus", "window.title", "browser.url",
        "input.click", "input.shortcut", "input.typing", "clipboard.copy", "clipboard.paste", "screenshot",
        "idle.start", "idle.end", "screen.lock", "screen.unlock", "system.sleep", "system.wake"};
    if (kind.starts_with("widget."))
        return kind != "widget.ran";
    return std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds);
}

// Builds the lines of one batch: the names, the query and the time format are set up once.
class EventLines {
public:
    EventLines(const AppNames& names, const std::optional<std::string>& highlighting)
        : m_names(names)
    {
        if (highlighting)
            m_query = std::make_unique<CaselessQuery>(*highlighting);
    }

    // What happened, as the line says it; withSuffix when the line adds the window after it.
    struct What {
        std::string text;
        bool withSuffix = true;
        bool named = true; // the line names the application first
    };

    std::optional<std::string> describe(const Event& event, const std::optional<std::string>& inWindow)
    {
        auto what = whatOf(event, inWindow);
        if (!what)
            return std::nullopt;
        return line(event, *what, inWindow);
    }

    // Nothing when the kind has no line or the query is not in what happened.
    std::optional<What> whatOf(const Event& event, const std::optional<std::string>& inWindow)
    {
        if (!describable(event.kind.rawValue))
            return std::nullopt;
        const std::string_view app = appName(event);
        std::string what;
        bool withSuffix = true;
        const std::string_view kind = event.kind.rawValue;
        const Event::Payload& payload = event.payload;

        bool named = true;
        if (kind == "app.activate" && !event.appBundle && !event.window) {
            // The front window went and none took its place (private activations have a kind of their own).
            what = "nothing in front";
            withSuffix = false;
            named = false;
        } else if (kind == "app.activate") {
            what = "switched to it" + inWindowSuffix(event, app, inWindow);
            withSuffix = false;
        } else if (kind == "window.focus" || kind == "window.title") {
            what = "window: " + (event.window ? windowTitle(*event.window, app) : std::string());
            withSuffix = false;
        } else if (kind == "browser.url") {
            what = "opened " + shortURL(event.url ? std::string_view(*event.url) : std::string_view());
            withSuffix = false;
        } else if (kind == "input.click") {
            what = "clicked " + clickTarget(payload);
        } else if (kind == "input.shortcut") {
            const std::string* keys = payloadString(payload, "keys");
            what = "pressed " + (keys ? *keys : std::string("?"));
        } else if (kind == "input.typing") {
            what = "typed " + std::to_string(payloadInteger(payload, "keystrokes").value_or(0)) + " keys";
        } else if (kind == "clipboard.copy") {
            const std::string* text = payloadString(payload, "text");
            what = text ? "copied \"" + std::string(Graphemes::prefix(flatten(*text), 160)) + "\""
                        : std::string("copied something that isn't text");
        } else if (kind == "clipboard.paste") {
            what = "pasted";
            if (const std::string* source = payloadString(payload, "source_app"))
                what += " from " + std::string(nameOf(*source));
        } else if (kind == "screenshot") {
            const std::string* text = payloadString(payload, "ocr_text");
            if (!text)
                return std::nullopt;
            what = "screen: " + excerpt(flatten(*text), m_query.get(), 30);
            withSuffix = false;
        } else if (const char* phrase = phraseOf(kind)) {
            what = phrase;
        } else if (kind.starts_with("widget.")) {
            const std::string* widget = payloadString(payload, "widget");
            if (!widget)
                return std::nullopt;
            what = "widget " + *widget + " ";
            what.append(kind.substr(7)).append(widgetDetails(payload));
            withSuffix = false;
        }

        if (m_query && !m_query->isIn(what))
            return std::nullopt;
        return What{std::move(what), withSuffix, named};
    }

    std::string line(const Event& event, const What& what, const std::optional<std::string>& inWindow)
    {
        if (!m_timestamp)
            m_timestamp = std::make_unique<LocalTimeFormat>("yyyy-MM-dd HH:mm:ss");
        const std::string_view app = appName(event);
        std::string line = m_timestamp->format(event.ts);
        if (what.named && !app.empty())
            line.append("  ").append(app);
        line.append("  ").append(what.text);
        if (what.withSuffix)
            line.append(inWindowSuffix(event, app, inWindow));
        return line;
    }

private:
    static const char* phraseOf(std::string_view kind)
    {
        static constexpr std::pair<std::string_view, const char*> phrases[] = {
            {"idle.start", "went idle"},
            {"idle.end", "came back"},
            {"screen.lock", "locked the screen"},
            {"screen.unlock", "unlocked the screen"},
            {"system.sleep", "went to sleep"},
            {"system.wake", "woke up"},
        };
        for (const auto& [name, phrase] : phrases) {
            if (kind == name)
                return phrase;
        }
        return nullptr;
    }

    std::string_view nameOf(std::string_view bundle) const
    {
        const auto found = m_names.find(bundle);
        return found == m_names.end() ? bundle : std::string_view(found->second);
    }

    // An event without an application is not always a private one. The kinds the recorder drops in
    // a private context came with nothing in front, or in a window that names no application. The
    // others it keeps there with a blank context, as it keeps them with nothing in front: which of
    // the two it was is not known, so the line names nobody.
    std::string_view appName(const Event& event) const
    {
        if (event.appBundle)
            return nameOf(*event.appBundle);
        const std::string_view kind = event.kind.rawValue;
        static constexpr std::string_view neverPrivate[] = {"input.", "window.", "clipboard.", "browser.", "screenshot", "app.activate"};
        for (const std::string_view prefix : neverPrivate) {
            if (kind.starts_with(prefix))
                return event.window ? "An unnamed application" : "Nothing in front";
        }
        return {};
    }

    static std::string inWindowSuffix(const Event& event, std::string_view app, const std::optional<std::string>& inWindow)
    {
        if (!event.window || (inWindow && *inWindow == *event.window))
            return {};
        const std::string title = windowTitle(*event.window, app);
        return title.empty() ? std::string() : " (in " + title + ")";
    }

    static std::string clickTarget(const Event::Payload& payload)
    {
        const std::string* role = nullptr;
        const std::string* description = nullptr;
        if (const auto found = payload.find("target"); found != payload.end()) {
            if (const JSONValue* value = found->second["role"])
                role = value->string();
            if (const JSONValue* value = found->second["description"])
                description = value->string();
        }
        if (!role && !description)
            return "somewhere";
        std::string text = role ? *role : std::string();
        if (description)
            text.append(role ? " \"" : "\"").append(*description).append("\"");
        return text;
    }

    static std::string widgetDetails(const Event::Payload& payload)
    {
        std::string details;
        for (std::string_view key : {"state", "key", "script", "command", "how"}) {
            const std::string* value = payloadString(payload, key);
            if (!value || value->empty())
                continue;
            details.append(details.empty() ? " (" : ", ").append(key).append(" ").append(*value);
        }
        if (!details.empty())
            details.append(")");
        return details;
    }

    const AppNames& m_names;
    std::unique_ptr<CaselessQuery> m_query;
    std::unique_ptr<LocalTimeFormat> m_timestamp;
};

constexpr const char* selectEventsSQL = "SELECT id, ts, mono, boot_id, kind, app_bundle, pid, window, url, display, payload\n"
                                        "FROM events WHERE ts >= ? AND ts < ? AND id > ? ORDER BY ts, id";

// Calls `visit` with each event of the range that may have a line, in time order; only one row is
// held at a time.
template <typename Visit>
void forEachEvent(EventStore& store, std::int64_t from, std::int64_t to, Visit visit)
{
    EventStore::Statement select = store.prepare(selectEventsSQL);
    select.bindInteger(1, from);
    select.bindInteger(2, to);
    select.bindInteger(3, 0);
    Event event;
    while (select.step()) {
        if (!describable(select.text(4)))
            continue;
        EventStore::readEvent(select, event);
        visit(event);
    }
}

bool isAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `text` holds `run` (lower-case ASCII) with ASCII letters in either case.
bool containsCaseless(std::string_view text, std::string_view run)
{
    if (run.size() > text.size())
        return false;
    const char first = run.front();
    const char firstUpper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    const std::size_t last = text.size() - run.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (text[i] != first && text[i] != firstUpper)
            continue;
        std::size_t j = 1;
        while (j < run.size() && lowerASCII(text[i + j]) == run[j])
            ++j;
        if (j == run.size())
            return true;
    }
    return false;
}

// The fixed words of a kind's line, the window suffix's included; a widget's line also holds the
// rest of its kind.
std::string_view fixedWords(std::string_view kind)
{
    static constexpr std::pair<std::string_view, std::string_view> words[] = {
        {"app.activate", "switched to it (in) nothing in front"},
        {"window.focus", "window:"},
        {"window.title", "window:"},
        {"browser.url", "opened"},
        {"input.click", "clicked somewhere (in"},
        {"input.shortcut", "pressed (in"},
        {"input.typing", "typed keys (in"},
        {"clipboard.copy", "copied something that isn't text (in"},
        {"clipboard.paste", "pasted from (in"},
        {"screenshot", "screen:"},
        {"idle.start", "went idle (in"},
        {"idle.end", "came back (in"},
        {"screen.lock", "locked the screen (in"},
        {"screen.unlock", "unlocked the screen (in"},
        {"system.sleep", "went to sleep (in"},
        {"system.wake", "woke up (in"},
    };
    for (const auto& [name, text] : words) {
        if (kind == name)
            return text;
    }
    return "widget state key script command how";
}

// A cheap test of a row's stored texts before anything is parsed or described. A line's "what
// happened" is made of fixed words and pieces of the window, the address, payload strings and
// application names, always with a space, colon, quote, bracket or ellipsis between them; the only
// derived text is the number of keys typed. So every run of ASCII letters and digits of the folded
// query lies within one of those texts: a row that holds some run nowhere cannot match. Only two
// characters beyond ASCII fold into it, the long s and the Kelvin sign; rows holding them, or
// payloads with \u escapes, are always described.
class RowFilter {
public:
    RowFilter(std::string_view query, const AppNames& names)
    {
        std::string folded;
        for (const CodePoint& point : foldedCodePoints(query))
            folded.push_back(point.value < 0x80 ? static_cast<char>(point.value) : ' ');
        for (std::size_t i = 0; i < folded.size();) {
            if (!isAlphanumeric(folded[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < folded.size() && isAlphanumeric(folded[end]))
                ++end;
            Run run{folded.substr(i, end - i)};
            run.hasDigit = std::any_of(run.text.begin(), run.text.end(), [](char c) { return c >= '0' && c <= '9'; });
            for (const auto& [bundle, name] : names)
                run.inSomeName = run.inSomeName || containsCaseless(name, run.text) || foldsIntoASCII(name);
            m_runs.push_back(std::move(run));
            i = end;
        }
    }

    // False only when the row cannot match; reads the row's texts but parses nothing.
    bool mayMatch(const EventStore::Statement& row) const
    {
        if (m_runs.empty())
            return true;
        const std::string_view kind = row.text(4);
        const std::string_view window = row.text(7);
        const std::string_view url = row.text(8);
        const std::string_view payload = row.text(10);
        for (const Run& run : m_runs) {
            const bool found = containsCaseless(fixedWords(kind), run.text) || containsCaseless(kind, run.text)
                || containsCaseless(window, run.text)
                || containsCaseless(url, run.text) || containsCaseless(payload, run.text)
                || (kind == "input.typing" && run.hasDigit) || (kind == "clipboard.paste" && run.inSomeName);
            if (!found)
                return foldsIntoASCII(window) || foldsIntoASCII(url) || foldsIntoASCII(payload)
                    || payload.find("\\u") != std::string_view::npos;
        }
        return true;
    }

private:
    struct Run {
        std::string text;
        bool hasDigit = false;
        bool inSomeName = false;
    };

    static bool foldsIntoASCII(std::string_view text)
    {
        return text.find("\u017F") != std::string_view::npos || text.find("\u212A") != std::string_view::npos;
    }

    std::vector<Run> m_runs;
};

} // namespace

std::string searchActivity(EventStore& store, std::string_view query, std::int64_t from, std::int64_t to,
    std::size_t limit)
{
    const AppNames names = store.appNames();
    EventLines lines(names, std::string(query));
    const RowFilter filter(query, names);
    std::vector<std::string> shown;
    std::size_t matches = 0;

    EventStore::Statement select = store.prepare(selectEventsSQL);
    select.bindInteger(1, from);
    select.bindInteger(2, to);
    select.bindInteger(3, 0);
    Event event;
    while (select.step()) {
        if (!describable(select.text(4)) || !filter.mayMatch(select))
            continue;
        EventStore::readEvent(select, event);
        const auto what = lines.whatOf(event, std::nullopt);
        if (!what)
            continue;
        // Every match is counted; only the shown ones are made into lines.
        ++matches;
        if (shown.size() < limit)
            shown.push_back(lines.line(event, *what, std::nullopt));
    }

    std::string text = std::to_string(matches) + (matches == 1 ? " match" : " matches") + " for \"";
    text.append(query).append("\"");
    if (matches > limit)
        text += ", the first " + std::to_string(limit) + " shown: narrow the dates or the words";
    for (const std::string& line : shown)
        text.append("\n").append(line);
    return text;
}

std::string activityDetail(EventStore& store, std::int64_t from, std::int64_t to, std::size_t limit)
{
    const AppNames names = store.appNames();
    EventLines lines(names, std::nullopt);
    std::optional<std::string> currentWindow;
    std::string text;
    std::size_t count = 0;
    forEachEvent(store, from, to, [&](const Event& event) {
        const auto what = lines.whatOf(event, currentWindow);
        if (!what)
            return;
        // Lines past the limit are only counted, never written.
        if (++count <= limit) {
            if (count > 1)
                text.push_back('\n');
            text.append(lines.line(event, *what, currentWindow));
        }
        currentWindow = event.window;
    });
    if (count == 0)
        return "Nothing recorded then.";
    if (count > limit)
        text += (limit > 0 ? "\n" : "") + std::string(ellipsis) + " " + std::to_string(count - limit) + " more: ask for a shorter stretch";
    return text;
}

std::string windowTitle(std::string_view title, std::string_view app)
{
    for (std::string_view separator : {" - ", " \u2013 ", " \u2014 "}) {
        if (title.size() >= separator.size() + app.size() && title.ends_with(app)
            && title.substr(0, title.size() - app.size()).ends_with(separator))
            return std::string(title.substr(0, title.size() - app.size() - separator.size()));
    }
    return std::string(title);
}

std::optional<std::string> describeEvent(const Event& event, const AppNames& names,
    const std::optional<std::string>& highlighting, const std::optional<std::string>& inWindow)
{
    return EventLines(names, highlighting).describe(event, inWindow);
}

} // namespace tessellon::core
