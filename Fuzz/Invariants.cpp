// SPDX-License-Identifier: MIT
#include "Invariants.h"

#include "IslandSpec/KeyCombo.h"
#include "IslandSpec/Panel.h"
#include "IslandSpec/Rendering.h"
#include "IslandSpec/SpecError.h"
#include "IslandSpec/Templates.h"
#include "IslandSpec/WidgetSpec.h"
#include "TessellonCore/Changelog.h"
#include "TessellonCore/JSONValue.h"
#include "TessellonCore/PrivateSites.h"
#include "TessellonCore/Secrets.h"
#include "Support/SecretsReference.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace tessellon::fuzz {

namespace {

using core::JSONValue;
using Failure = std::optional<std::string>;

bool isValidUTF8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

// Splits an input at its first NUL byte: two inputs for readers that take two.
std::pair<std::string_view, std::string_view> halves(std::string_view bytes)
{
    const std::size_t cut = bytes.find('\0');
    if (cut == std::string_view::npos)
        return {bytes, {}};
    return {bytes.substr(0, cut), bytes.substr(cut + 1)};
}

// Parsed JSON writes back to text that parses to an equal value and writes the same again.
Failure checkJSON(std::string_view bytes)
{
    const auto value = JSONValue::parse(bytes);
    if (!value)
        return std::nullopt;
    const auto text = value->write();
    if (!text)
        return std::nullopt; // 1e400 reads as infinity, which has no JSON form
    const auto again = JSONValue::parse(*text);
    if (!again || !(*again == *value))
        return "written JSON does not read back equal: " + *text;
    if (again->write() != text)
        return "writing twice differs: " + *text;
    return std::nullopt;
}

// A widget.json loads or fails with a SpecError whose text is valid UTF-8; a loaded widget renders
// each of its states, and each rendering equals itself.
Failure checkWidget(std::string_view bytes)
{
    const auto [document, dataText] = halves(bytes);
    std::optional<spec::WidgetSpec> widget;
    try {
        widget = spec::WidgetSpec::fromJSON(document);
    } catch (const spec::SpecError& error) {
        if (!isValidUTF8(error.description()))
            return "error text is not UTF-8: " + error.description();
        return std::nullopt;
    }
    widget->allActions();
    JSONValue data = JSONValue(JSONValue::Object{});
    if (auto given = JSONValue::parse(dataText))
        data = std::move(*given);
    else if (widget->preview && widget->preview->data)
        data = *widget->preview->data;
    for (const auto& entry : widget->states) {
        const auto first = spec::render(*widget, entry.first, data);
        if (!first)
            return "a state of the widget does not render: " + entry.first;
        if (!(*first == *first))
            return "a rendering is not equal to itself in state " + entry.first;
        if (!(spec::render(*widget, entry.first, data) == first))
            return "rendering twice differs in state " + entry.first;
    }
    return std::nullopt;
}

// One widget that shows data in every way a card and a compact slot can, rendered against the
// input as data: each rendering equals itself and a second rendering.
Failure checkRendering(std::string_view bytes)
{
    static const spec::WidgetSpec widget = spec::WidgetSpec::fromJSON(R"({"id": "r", "initial": "a",
        "states": {"a": {
            "compact": {"leading": {"ring": {"value": "{{ n }}", "max": "{{ max }}"}},
                        "trailing": [{"text": "{{ t | none }}"}, {"sparkline": {"from": "s"}}]},
            "expanded": {"title": "{{ t }}", "symbol": "{{ icon }}", "blocks": [
                {"text": "{{ t }} {{ n }} {{ a.b.c }}"},
                {"progress": {"value": "{{ n }}", "max": "{{ max }}", "label": "{{ t }}"}},
                {"bars": {"from": "b", "value": "{{ item.v }}", "label": "{{ item.name }}"}},
                {"bars": {"from": "s"}},
                {"sparkline": {"from": "s"}},
                {"list": {"from": "items", "title": "{{ item.name }}", "subtitle": "{{ item.v }}", "limit": 5,
                          "do": [{"copy": "{{ item.v }}"}]}},
                {"slider": {"value": "{{ n }}", "max": "{{ max }}", "on_change": []}},
                {"row": [{"note": "{{ t }}"}, {"code": "{{ items.0.name }}"}]},
                {"blocks_from": "cards"}]},
            "keys": [{"key": "return", "label": "{{ t }}", "do": [{"copy": "{{ t }}"}]}]}}})");
    const auto data = JSONValue::parse(bytes);
    if (!data)
        return std::nullopt;
    const auto first = spec::render(widget, "a", *data);
    if (!first)
        return std::string("the state does not render");
    if (!(*first == *first))
        return std::string("a rendering is not equal to itself");
    if (!(spec::render(widget, "a", *data) == first))
        return std::string("rendering twice differs");
    return std::nullopt;
}

Failure checkPanel(std::string_view bytes)
{
    const auto value = JSONValue::parse(bytes);
    if (!value)
        return std::nullopt;
    try {
        const spec::Panel panel(*value);
        for (const auto& block : panel.blocks)
            spec::render(block, panel.data);
    } catch (const spec::SpecError& error) {
        if (!isValidUTF8(error.description()))
            return "error text is not UTF-8: " + error.description();
    }
    return std::nullopt;
}

// A combination that reads writes back to text that reads as the same combination.
Failure checkKeyCombo(std::string_view bytes)
{
    const auto combo = spec::KeyCombo::parse(bytes);
    if (!combo)
        return std::nullopt;
    if (!combo->isNamed())
        return std::string("a read combination has no key name");
    if (spec::KeyCombo::parse(combo->text()) != combo)
        return "text does not read back: " + combo->text();
    if (combo->symbol().empty() || !isValidUTF8(combo->symbol()))
        return "shown text is empty or not UTF-8";
    return std::nullopt;
}

// Filling keeps text without templates as it is and never turns valid UTF-8 into invalid.
Failure checkTemplate(std::string_view bytes)
{
    const auto [text, dataText] = halves(bytes);
    const JSONValue data = JSONValue::parse(dataText).value_or(JSONValue::object({{"a", "x"}, {"n", 1.5}}));
    const std::string filled = spec::fill(text, data);
    if (text.find("{{") == std::string_view::npos && filled != text)
        return "text without templates changed";
    if (isValidUTF8(text) && isValidUTF8(dataText) && !isValidUTF8(filled))
        return "filling made invalid UTF-8";
    if (spec::fill(text, data) != filled)
        return std::string("filling twice differs");
    return std::nullopt;
}

// Every note of a release is one of the log's "- " lines, in order, and all of them are kept (the
// shipped log is read whole); the notes of an update feed are those lines too, the first
// maxFeedNotes of them, each cut to maxFeedNoteBytes as a line of its own would be.
Failure checkChangelog(std::string_view bytes)
{
    const auto releases = core::Changelog::parse(bytes);
    const auto notes = core::Changelog::notes(bytes);
    // Each line's note, cut as the feed cuts it, and the number of note lines.
    std::vector<std::string> lines;
    std::size_t noteLines = 0;
    for (std::size_t start = 0; start <= bytes.size();) {
        const auto end = std::min(bytes.find('\n', start), bytes.size());
        const auto one = core::Changelog::notes(bytes.substr(start, end - start));
        if (one.size() > 1)
            return std::string("one line gives more than one note");
        if (!one.empty()) {
            ++noteLines;
            if (lines.size() < core::Changelog::maxFeedNotes)
                lines.push_back(one.front());
        }
        start = end + 1;
    }
    if (notes != lines)
        return std::string("the feed's notes are not its first note lines");
    if (notes.size() > core::Changelog::maxFeedNotes)
        return std::string("more feed notes than the limit");
    std::size_t at = 0;
    std::size_t parsedNotes = 0;
    for (const auto& release : releases) {
        if (release.version.empty())
            return std::string("a release without a version");
        for (const auto& note : release.notes) {
            ++parsedNotes;
            // The whole note, cut as a feed's line would be, is the next line's or a later one's
            // (the space after it keeps a carriage return it ends in from being read as a line end).
            const auto cut = core::Changelog::notes("- " + note + " ");
            if (cut.size() != 1)
                return "a release note that is not a note line: " + note;
            if (at < core::Changelog::maxFeedNotes) {
                while (at < lines.size() && lines[at] != cut.front())
                    ++at;
                if (at == lines.size() && lines.size() < core::Changelog::maxFeedNotes)
                    return "a release note that is not a note line: " + note;
                ++at;
            }
        }
    }
    if (parsedNotes > noteLines)
        return std::string("more release notes than note lines");
    if (core::Changelog::parse(bytes) != releases)
        return std::string("parsing twice differs");
    return std::nullopt;
}

// Redacting once is enough, valid UTF-8 stays valid, and the defined patterns find nothing
// in the result but the mark, whatever the other rules and their exceptions decided.
Failure checkRedaction(std::string_view bytes)
{
    const std::string once = core::redactSecrets(bytes);
    if (core::redactSecrets(once) != once)
        return "redacting twice differs from once: " + once;
    if (isValidUTF8(bytes) && !isValidUTF8(once))
        return std::string("redaction made invalid UTF-8");
    if (const auto found = test::floorFinds(once))
        return "after redaction the " + *found + " in: " + once;
    return std::nullopt;
}

// The same for screen text's redaction, which first puts what recognition read back into shape.
Failure checkScreenRedaction(std::string_view bytes)
{
    const std::string once = core::redactRecognizedText(bytes);
    if (core::redactRecognizedText(once) != once)
        return "redacting screen text twice differs from once: " + once;
    if (isValidUTF8(bytes) && !isValidUTF8(once))
        return std::string("screen text's redaction made invalid UTF-8");
    if (const auto found = test::floorFinds(once))
        return "after screen text's redaction the " + *found + " in: " + once;
    return std::nullopt;
}

// A site made from typed text is a host with a dot, normalises to itself, and covers its own
// address.
Failure checkPrivateSite(std::string_view bytes)
{
    const auto site = core::privateSite(bytes);
    if (!site)
        return std::nullopt;
    if (site->find('.') == std::string::npos || site->ends_with('.') || site->starts_with('.'))
        return "not a host with a dot: " + *site;
    if (core::privateSite(*site) != site)
        return "the site does not normalise to itself: " + *site;
    if (!core::isPrivateSite("https://" + *site + "/", {*site}))
        return "the site does not cover its own address: " + *site;
    if (site->starts_with("www.") && site->find('.', 4) != std::string::npos)
        return "a www. label left in front of a host: " + *site;
    return std::nullopt;
}

} // namespace

const std::vector<Target>& targets()
{
    static const std::vector<Target> all{
        {"json", checkJSON},
        {"widget", checkWidget},
        {"rendering", checkRendering},
        {"panel", checkPanel},
        {"keycombo", checkKeyCombo},
        {"template", checkTemplate},
        {"changelog", checkChangelog},
        {"redaction", checkRedaction},
        {"screenredaction", checkScreenRedaction},
        {"privatesite", checkPrivateSite},
    };
    return all;
}

const Target* target(std::string_view name)
{
    for (const Target& each : targets()) {
        if (name == each.name)
            return &each;
    }
    return nullptr;
}

} // namespace tessellon::fuzz
