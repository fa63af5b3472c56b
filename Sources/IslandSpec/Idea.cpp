// SPDX-License-Identifier: MIT
#include "IslandSpec/Idea.h"

#include <cmath>
#include <exception>

namespace tessellon::spec {

using core::JSONValue;

namespace {

// ±2^53 ms keeps every stored date exact in a double and far inside the 64-bit range.
constexpr double dateLimit = 9007199254740992.0;

} // namespace

JSONValue storedDate(std::int64_t ms)
{
    return JSONValue(static_cast<double>(ms) / 1000.0);
}

std::int64_t readStoredDate(const Reader& reader)
{
    const double ms = std::round(reader.number() * 1000.0);
    if (!std::isfinite(ms) || std::fabs(ms) > dateLimit)
        reader.refuse("not a date");
    return static_cast<std::int64_t>(ms);
}

Idea::Idea(std::string ideaName, std::string ideaSaw, std::vector<std::string> ideaEvidence, std::string ideaTrigger,
    std::string ideaDoes, std::optional<std::string> ideaSaves)
    : name(std::move(ideaName))
    , saw(std::move(ideaSaw))
    , evidence(std::move(ideaEvidence))
    , trigger(std::move(ideaTrigger))
    , does(std::move(ideaDoes))
    , saves(std::move(ideaSaves))
{
}

std::optional<WidgetSpec> Idea::checkedPreview() const
{
    if (!compact)
        return std::nullopt;
    const JSONValue document = JSONValue::object({
        {"id", id.empty() ? std::string("idea") : id},
        {"name", name},
        {"initial", "idea"},
        {"states", JSONValue::object({{"idea", JSONValue::object({{"compact", *compact}})}})},
    });
    const auto bytes = document.write();
    // Only a number with no JSON form (infinite or NaN) stops the writer.
    if (!bytes)
        throw SpecError("states.idea.compact", "not a JSON value");
    return WidgetSpec::fromJSON(*bytes);
}

std::optional<WidgetSpec> Idea::preview() const
{
    try {
        return checkedPreview();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

JSONValue Idea::json() const
{
    JSONValue::Array evidenceTexts(evidence.begin(), evidence.end());
    JSONValue::Object members{
        {"id", id},
        {"name", name},
        {"saw", saw},
        {"evidence", std::move(evidenceTexts)},
        {"trigger", trigger},
        {"does", does},
        {"status", std::string(word(status))},
        {"added", storedDate(added)},
    };
    const auto optional = [&](const char* key, const std::optional<std::string>& text) {
        if (text)
            members.emplace(key, *text);
    };
    optional("saves", saves);
    optional("draft", draft);
    optional("widget", widget);
    optional("reason", reason);
    if (compact)
        members.emplace("compact", *compact);
    return JSONValue(std::move(members));
}

Idea Idea::read(const Reader& reader)
{
    Idea idea;
    idea.id = reader.requiredString("id");
    idea.name = reader.requiredString("name");
    idea.saw = reader.requiredString("saw");
    const Reader evidence = reader.required("evidence");
    idea.evidence = evidence.list([](const Reader& text) { return text.string(); });
    idea.trigger = reader.requiredString("trigger");
    idea.does = reader.requiredString("does");
    idea.saves = reader.optionalString("saves");
    const Reader status = reader.required("status");
    const auto known = fromWord<Status>(status.string());
    if (!known)
        status.refuse("unknown status: " + status.string());
    idea.status = *known;
    const Reader added = reader.required("added");
    idea.added = readStoredDate(added);
    idea.draft = reader.optionalString("draft");
    idea.widget = reader.optionalString("widget");
    idea.reason = reader.optionalString("reason");
    if (auto sketch = reader.member("compact"))
        idea.compact = sketch->value();
    return idea;
}

} // namespace tessellon::spec
