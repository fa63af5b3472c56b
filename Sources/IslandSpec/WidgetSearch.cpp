// SPDX-License-Identifier: MIT
#include "IslandSpec/WidgetSearch.h"

#include "IslandSpec/DecimalNumber.h"
#include "IslandSpec/TextFolding.h"
#include "TessellonCore/Graphemes.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace tessellon::spec {

namespace {

// A folded text searched with a weight.
struct Field {
    std::string text;
    int weight = 0;
};

// One typed word: as typed (what fills an input) and folded (what is searched).
struct Word {
    std::string typed;
    std::string folded;
    bool longEnoughForInitials = false;
};

constexpr std::string_view ellipsis = "\u2026";

Word wordFrom(std::string_view typed)
{
    Word word;
    word.typed.assign(typed);
    word.folded = folded(typed);
    word.longEnoughForInitials = core::Graphemes::boundaries(word.folded).size() > 2;
    return word;
}

// The pieces between runs of Unicode white space.
std::vector<Word> wordsOf(std::string_view text)
{
    std::vector<Word> words;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::optional<int32_t> start;
    for (int32_t i = 0; i < length;) {
        const int32_t here = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        const bool blank = c >= 0 && u_isUWhiteSpace(c);
        if (blank && start) {
            words.push_back(wordFrom(text.substr(static_cast<std::size_t>(*start), static_cast<std::size_t>(here - *start))));
            start.reset();
        } else if (!blank && !start) {
            start = here;
        }
    }
    if (start)
        words.push_back(wordFrom(text.substr(static_cast<std::size_t>(*start))));
    return words;
}

// 3 when the word starts a word of the text, 2 when it only occurs inside words, 0 otherwise.
int quality(std::string_view word, std::string_view text)
{
    int best = 0;
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        if (!followsLetterOrNumber(text, at))
            return 3;
        best = 2;
    }
    return best;
}

int wordScore(const Word& word, const std::vector<Field>& fields)
{
    int best = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        int q = quality(word.folded, fields[i].text);
        // Initials count only for the first field, as "nm" for next meeting.
        // Initials are pieces of the text, so a word whose first byte is not in it cannot start them.
        if (q == 0 && i == 0 && word.longEnoughForInitials
            && fields[i].text.find(word.folded.front()) != std::string::npos
            && initials(fields[i].text).starts_with(word.folded))
            q = 1;
        best = std::max(best, q * fields[i].weight);
    }
    return best;
}

// The sum of the word scores, or 0 when some word scores nothing.
int everyWordScore(const std::vector<Word>& words, const std::vector<Field>& fields)
{
    int total = 0;
    for (const Word& word : words) {
        const int score = wordScore(word, fields);
        if (score == 0)
            return 0;
        total += score;
    }
    return total;
}

struct Fit {
    int score = 0;
    std::map<std::string, std::string> values;
};

// Fits the typed words to a command's phrase: words that score count, numbers that do not fill
// the number inputs in phrase order, and the rest, joined, the first text input.
std::optional<Fit> fill(const std::vector<CommandSpec::PhrasePart>& phrase,
    const std::map<std::string, CommandSpec::Input>& inputs, const std::vector<Word>& words,
    const std::vector<Field>& fields)
{
    const auto typeOf = [&](const std::string& name) {
        const auto input = inputs.find(name);
        return input == inputs.end() ? std::nullopt : std::optional(input->second.type);
    };
    std::vector<const std::string*> numberSlots;
    const std::string* textSlot = nullptr;
    for (const auto& part : phrase) {
        if (part.kind != CommandSpec::PhrasePart::Kind::input)
            continue;
        const auto type = typeOf(part.text);
        if (type == CommandSpec::Input::Kind::number)
            numberSlots.push_back(&part.text);
        else if (type == CommandSpec::Input::Kind::string && !textSlot)
            textSlot = &part.text;
    }

    Fit fit;
    std::size_t nextNumber = 0;
    std::string setAside;
    for (const Word& word : words) {
        if (const int score = wordScore(word, fields); score > 0) {
            fit.score += score;
        } else if (nextNumber < numberSlots.size() && decimalNumber(word.folded)) {
            fit.values[*numberSlots[nextNumber++]] = word.typed;
        } else {
            if (!setAside.empty())
                setAside += ' ';
            setAside += word.typed;
        }
    }
    if (fit.score == 0)
        return std::nullopt;
    if (!setAside.empty()) {
        if (!textSlot)
            return std::nullopt;
        fit.values[*textSlot] = std::move(setAside);
    }
    return fit;
}

// "start_timer" as "Start Timer".
std::string commandWords(std::string_view name)
{
    std::string result;
    std::size_t i = 0;
    while (i <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("-_", i), name.size());
        const std::string_view piece = name.substr(i, end - i);
        i = end + 1;
        if (piece.empty())
            continue;
        if (!result.empty())
            result += ' ';
        const std::string_view first = firstCharacter(piece);
        if (first.size() == 1 && static_cast<unsigned char>(first.front()) < 0x80) {
            const char c = first.front();
            result += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        } else {
            std::string head;
            icu::UnicodeString::fromUTF8(icu::StringPiece(first.data(), static_cast<int32_t>(first.size())))
                .toUpper(icu::Locale::getRoot())
                .toUTF8String(head);
            result += head;
        }
        result += lowerCased(piece.substr(first.size()));
    }
    return result;
}

std::optional<std::string> widgetSymbol(const WidgetSpec& widget)
{
    const auto state = widget.states.find(widget.initial);
    if (state == widget.states.end() || !state->second.compact || !state->second.compact->leading)
        return std::nullopt;
    const auto* symbol = std::get_if<Component::Symbol>(&state->second.compact->leading->payload);
    if (!symbol || symbol->name.find("{{") != std::string::npos)
        return std::nullopt;
    return symbol->name;
}

std::string phraseTitle(const std::vector<CommandSpec::PhrasePart>& phrase, const std::map<std::string, std::string>& values)
{
    std::string title;
    for (const auto& part : phrase) {
        if (part.kind == CommandSpec::PhrasePart::Kind::text) {
            title += part.text;
        } else if (const auto value = values.find(part.text); value != values.end()) {
            title += value->second;
        } else {
            title += ellipsis;
        }
    }
    return title;
}

std::string phraseText(const std::vector<CommandSpec::PhrasePart>& phrase)
{
    std::string text;
    for (const auto& part : phrase)
        text += part.kind == CommandSpec::PhrasePart::Kind::text ? std::string_view(part.text) : std::string_view(" ");
    return text;
}

// A survivor of the search, light enough to rank; its title is made only once it may be kept, and
// its match only when it is returned.
struct Candidate {
    int score = 0;
    bool isCommand = false;
    bool isApp = false;
    std::size_t order = 0; // when it was found; the last tie-break
    std::string title = {};
    const WidgetSpec* widget = nullptr;
    const std::string* commandName = nullptr;
    const CommandSpec* command = nullptr;
    const AppEntry* app = nullptr;
    std::map<std::string, std::string> values = {};
};

// Equal scores: widgets, then applications, then commands. Negative when a ranks first.
int compareHeads(const Candidate& a, const Candidate& b)
{
    if (a.score != b.score)
        return a.score > b.score ? -1 : 1;
    if (a.isCommand != b.isCommand)
        return a.isCommand ? 1 : -1;
    if (a.isApp != b.isApp)
        return a.isApp ? 1 : -1;
    return 0;
}

// The whole order: heads, then titles, then the order found.
bool ranksFirst(const Candidate& a, const Candidate& b)
{
    if (const int heads = compareHeads(a, b))
        return heads < 0;
    if (const int titles = a.title.compare(b.title))
        return titles < 0;
    return a.order < b.order;
}

// The best `limit` candidates offered, kept in a heap whose top is the worst of them.
class Ranking {
public:
    explicit Ranking(std::size_t limit)
        : m_limit(limit)
    {
    }

    // `complete` gives the candidate its title; it runs only when the candidate may be kept.
    template <typename Complete>
    void offer(Candidate candidate, Complete&& complete)
    {
        candidate.order = m_found++;
        if (m_limit == 0)
            return;
        if (m_best.size() < m_limit) {
            complete(candidate);
            m_best.push_back(std::move(candidate));
            std::push_heap(m_best.begin(), m_best.end(), ranksFirst);
            return;
        }
        const int heads = compareHeads(candidate, m_best.front());
        if (heads > 0)
            return;
        complete(candidate);
        if (heads == 0 && !ranksFirst(candidate, m_best.front()))
            return;
        std::pop_heap(m_best.begin(), m_best.end(), ranksFirst);
        m_best.back() = std::move(candidate);
        std::push_heap(m_best.begin(), m_best.end(), ranksFirst);
    }

    // Best first.
    std::vector<Candidate> take()
    {
        std::sort_heap(m_best.begin(), m_best.end(), ranksFirst);
        return std::move(m_best);
    }

private:
    std::size_t m_limit;
    std::size_t m_found = 0;
    std::vector<Candidate> m_best;
};

void addWidget(const WidgetSpec& widget, const std::vector<Word>& words, Ranking& ranking)
{
    const std::string& title = widget.name ? *widget.name : widget.id;
    const std::string foldedID = folded(widget.id);
    const std::string foldedTitle = widget.name ? folded(*widget.name) : foldedID;

    std::vector<Field> fields{{foldedTitle, 3}, {foldedID, 2},
        {widget.description ? folded(*widget.description) : std::string(), 1}};
    if (const int score = everyWordScore(words, fields); score > 0)
        ranking.offer({.score = score, .widget = &widget}, [&](Candidate& candidate) { candidate.title = title; });

    const auto commandFields = [&](std::string first, const std::string& name, const CommandSpec& command) {
        fields[0].text = std::move(first);
        fields[1].text = foldedID + " " + folded(name);
        fields[2].text = command.description ? folded(*command.description) : std::string();
    };
    for (const auto& [name, command] : widget.commands) {
        if (!command.phrase)
            continue;
        commandFields(folded(phraseText(*command.phrase)), name, command);
        auto fit = fill(*command.phrase, command.inputs, words, fields);
        if (!fit)
            continue;
        ranking.offer({.score = fit->score, .isCommand = true, .widget = &widget, .commandName = &name,
                          .command = &command, .values = std::move(fit->values)},
            // Through a plain reference: clang 14 cannot capture a structured binding in a lambda.
            [&phrase = *command.phrase](Candidate& candidate) { candidate.title = phraseTitle(phrase, candidate.values); });
    }
    for (const auto& [name, command] : widget.commands) {
        const bool needsInput = std::any_of(command.inputs.begin(), command.inputs.end(),
            [](const auto& input) { return input.second.isRequired(); });
        if (command.phrase || needsInput)
            continue;
        const std::string spoken = commandWords(name);
        commandFields(foldedTitle + ": " + folded(spoken), name, command);
        if (const int score = everyWordScore(words, fields); score > 0) {
            ranking.offer({.score = score, .isCommand = true, .widget = &widget, .commandName = &name, .command = &command},
                [&](Candidate& candidate) { candidate.title = title + ": " + spoken; });
        }
    }
}

// The best `limit` candidates, best first.
std::vector<Candidate> ranked(std::string_view text, const std::vector<const WidgetSpec*>& widgets,
    const std::vector<AppEntry>& apps, std::size_t limit)
{
    const std::vector<Word> words = wordsOf(text);
    if (words.empty())
        return {};

    Ranking ranking(limit);
    for (const WidgetSpec* widget : widgets)
        addWidget(*widget, words, ranking);
    std::vector<Field> fields{{std::string(), 3}};
    for (const AppEntry& app : apps) {
        fields[0].text = folded(app.name);
        if (const int score = everyWordScore(words, fields); score > 0)
            ranking.offer({.score = score, .isApp = true, .app = &app}, [&](Candidate& candidate) { candidate.title = app.name; });
    }
    return ranking.take();
}

WidgetMatch matchOf(Candidate& candidate)
{
    WidgetMatch match;
    match.title = std::move(candidate.title);
    if (candidate.app) {
        match.app = candidate.app->path;
        return match;
    }
    const WidgetSpec& widget = *candidate.widget;
    match.widget = widget.id;
    match.symbol = widgetSymbol(widget);
    match.image = widget.icon;
    if (!candidate.command) {
        match.subtitle = widget.description;
        return match;
    }
    match.command = *candidate.commandName;
    match.subtitle = candidate.command->description;
    match.phrase = candidate.command->phrase;
    match.values = std::move(candidate.values);
    return match;
}

std::vector<const WidgetSpec*> pointersTo(const std::vector<WidgetSpec>& widgets)
{
    std::vector<const WidgetSpec*> pointers;
    pointers.reserve(widgets.size());
    for (const WidgetSpec& widget : widgets)
        pointers.push_back(&widget);
    return pointers;
}

} // namespace

std::vector<ScoredMatch> rankedMatches(std::string_view text, const std::vector<WidgetSpec>& widgets,
    const std::vector<AppEntry>& apps)
{
    std::vector<ScoredMatch> matches;
    for (Candidate& candidate : ranked(text, pointersTo(widgets), apps, std::numeric_limits<std::size_t>::max()))
        matches.push_back({matchOf(candidate), candidate.score});
    return matches;
}

std::vector<WidgetMatch> searchWidgets(std::string_view text, const std::vector<WidgetSpec>& widgets,
    const std::vector<AppEntry>& apps, std::size_t limit)
{
    return searchWidgets(text, pointersTo(widgets), apps, limit);
}

std::vector<WidgetMatch> searchWidgets(std::string_view text, const std::vector<const WidgetSpec*>& widgets,
    const std::vector<AppEntry>& apps, std::size_t limit)
{
    if (limit == 0)
        return {};
    std::vector<Candidate> candidates = ranked(text, widgets, apps, limit);
    std::vector<WidgetMatch> matches;
    matches.reserve(candidates.size());
    for (Candidate& candidate : candidates)
        matches.push_back(matchOf(candidate));
    return matches;
}

} // namespace tessellon::spec
