// SPDX-License-Identifier: MIT
#include "TessellonMCP/ExploreTools.h"

#include "IslandSpec/Idea.h"
#include "IslandSpec/SpecError.h"
#include "IslandSpec/Suggestions.h"
#include "TessellonCore/ActivityQueries.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/Timeline.h"
#include "TessellonMCP/LocalDays.h"
#include "TessellonMCP/ToolSupport.h"
#include "TessellonMCP/WidgetCatalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>

namespace tessellon::mcp {

using agents::MCPTool;
using agents::MCPToolResult;
using core::EventStore;
using core::JSONValue;

namespace {

constexpr const char* noActivity = "No activity recorded yet.";

// A number argument cut toward zero; absent for anything but a JSON number.
std::optional<double> wholeArgument(const JSONValue& arguments, std::string_view name)
{
    const JSONValue* member = arguments[name];
    if (!member || !member->number())
        return std::nullopt;
    return std::trunc(*member->number());
}

std::optional<std::int64_t> dayArgument(const JSONValue& arguments, std::string_view name)
{
    const std::string* text = textArgument(arguments, name);
    return text ? LocalDays::parseDay(*text) : std::nullopt;
}

MCPToolResult activityDays(EventStore& store)
{
    const auto days = store.days();
    if (days.empty())
        return MCPToolResult::text(noActivity);
    std::string text;
    for (const auto& day : days) {
        if (!text.empty())
            text += '\n';
        text += day.day + "  " + std::to_string(day.events) + " events";
    }
    return MCPToolResult::text(std::move(text));
}

MCPToolResult timeline(EventStore& store, const JSONValue& arguments)
{
    const auto day = dayArgument(arguments, "day");
    if (!day)
        return failed("day should be YYYY-MM-DD.");
    const auto fromHour = wholeArgument(arguments, "from_hour");
    const auto toHour = wholeArgument(arguments, "to_hour");
    std::optional<core::HourRange> hours;
    if (fromHour || toHour) {
        // Clamped in doubles first, so hours too large for an int cannot overflow.
        const double from = fromHour.value_or(0);
        const double to = toHour.value_or(24);
        const double lower = std::clamp(from, 0.0, 24.0);
        const double upper = std::min(std::max(to, from + 1), 24.0);
        hours = core::HourRange{static_cast<int>(lower), static_cast<int>(std::max(upper, lower))};
    }
    return MCPToolResult::text(core::renderTimeline(store, *day, hours));
}

MCPToolResult searchActivity(EventStore& store, const JSONValue& arguments)
{
    const std::string* query = textArgument(arguments, "query");
    if (!query || query->empty())
        return failed("search_activity needs a query.");
    const std::int64_t from = dayArgument(arguments, "from_day").value_or(std::numeric_limits<std::int64_t>::min());
    const auto toDay = dayArgument(arguments, "to_day");
    const std::int64_t to = toDay ? LocalDays::nextDay(*toDay) : std::numeric_limits<std::int64_t>::max();
    return MCPToolResult::text(core::searchActivity(store, *query, from, to, 60));
}

MCPToolResult activityDetail(EventStore& store, const JSONValue& arguments)
{
    constexpr const char* usage = "activity_detail needs day as YYYY-MM-DD, and from and to as HH:mm.";
    const auto day = dayArgument(arguments, "day");
    const std::string* fromText = textArgument(arguments, "from");
    const std::string* toText = textArgument(arguments, "to");
    if (!day || !fromText || !toText)
        return failed(usage);
    const auto from = LocalDays::time(*fromText, *day);
    const auto to = LocalDays::time(*toText, *day);
    if (!from || !to)
        return failed(usage);
    return MCPToolResult::text(core::activityDetail(store, *from, *to, 300));
}

// The run this process serves: TESSELLON_RUN, taken only when it is a run identifier whose folder
// exists, since it becomes part of a path.
std::optional<std::string> currentRun(const spec::Suggestions& suggestions)
{
    const char* run = std::getenv("TESSELLON_RUN");
    if (!run || !suggestions.hasRun(run))
        return std::nullopt;
    return std::string(run);
}

MCPToolResult suggestWidget(const JSONValue& arguments, const ExploreContext& context)
{
    const spec::Suggestions suggestions(context.suggestions);
    const auto run = currentRun(suggestions);
    if (!run)
        return failed("suggest_widget only works in a run started from Tessellon.");
    const std::string* name = textArgument(arguments, "name");
    const std::string* saw = textArgument(arguments, "saw");
    const std::string* trigger = textArgument(arguments, "trigger");
    const std::string* does = textArgument(arguments, "does");
    if (!name || !saw || !trigger || !does)
        return failed("suggest_widget needs name, saw, evidence, trigger and does.");
    const JSONValue* evidenceMember = arguments["evidence"];
    if (!evidenceMember || !evidenceMember->array())
        return failed("evidence should be a list of times.");
    std::vector<std::string> evidence;
    for (const JSONValue& item : *evidenceMember->array()) {
        if (const std::string* text = item.string())
            evidence.push_back(*text);
    }
    const std::string* saves = textArgument(arguments, "saves");
    spec::Idea idea(*name, *saw, std::move(evidence), *trigger, *does, saves ? std::optional<std::string>(*saves) : std::nullopt);
    if (const JSONValue* compact = arguments["compact"])
        idea.compact = *compact;
    try {
        idea.checkedPreview();
    } catch (const spec::SpecError& problem) {
        return failed("compact: " + problem.description());
    }
    const spec::Idea stored = suggestions.add(std::move(idea), *run);
    return MCPToolResult::text("Suggested " + stored.name + ".");
}

MCPToolResult pastSuggestions(const JSONValue&, const ExploreContext& context)
{
    std::string past = spec::Suggestions(context.suggestions).pastIdeas();
    return MCPToolResult::text(past.empty() ? "Nothing suggested before." : std::move(past));
}

using Runner = std::function<MCPToolResult(const JSONValue&, const ExploreContext&)>;

// An activity tool: it reads the database without changing it, and only when there is one.
Runner withStore(MCPToolResult (*tool)(EventStore&, const JSONValue&))
{
    return [tool](const JSONValue& arguments, const ExploreContext& context) {
        std::error_code missing;
        if (!std::filesystem::exists(context.database, missing))
            return failed(noActivity);
        EventStore store(context.database, EventStore::ReadOnly{});
        return tool(store, arguments);
    };
}

// One tool with its runner and the words for a failure below it.
struct ExploreTool {
    MCPTool tool;
    Runner run;
    const char* failure;
};

// Built afresh on each call, once for the list the agent reads and once for the runners on the
// first call, and moved out: a vector's braced list would copy every schema once more.
std::vector<ExploreTool> exploreToolTable()
{
    ExploreTool table[] = {
        {{"activity_days", R"TXT(The days the activity log has, oldest first, with how many events each. Start here.)TXT", objectSchema({}), true},
            withStore([](EventStore& store, const JSONValue&) { return activityDays(store); }), "Couldn't read the activity log"},
        {{"timeline", R"TXT(One day as a list of what the user was in, one line per stretch (time, length, app — window title), with time away called out and the top apps at the end. Narrow it with from_hour/to_hour when a day is long.)TXT",
            objectSchema({{"day", property("string", "YYYY-MM-DD")}, {"from_hour", property("integer", R"TXT(0–23, local time.)TXT")},
                             {"to_hour", property("integer", R"TXT(1–24, local time.)TXT")}},
                {"day"}),
            true},
            withStore(timeline), "Couldn't read the activity log"},
        {{"search_activity", R"TXT(Find events whose text contains some words, ignoring case: window titles, URLs, copied text, what was clicked, shortcuts, and text read off the screen. One line each with its time, oldest first. Use it to check how often something happens and when, then look closer with activity_detail.)TXT",
            objectSchema({{"query", property("string")}, {"from_day", property("string", R"TXT(YYYY-MM-DD; defaults to the first day.)TXT")},
                             {"to_day", property("string", R"TXT(YYYY-MM-DD, included; defaults to today.)TXT")}},
                {"query"}),
            true},
            withStore(searchActivity), "Couldn't search the activity log"},
        {{"activity_detail", R"TXT(Everything recorded in a few minutes, one event per line: switches, titles, URLs, clicks, shortcuts, copies and pastes (with the text), typing, screen text, widget use. For seeing exactly what the user did.)TXT",
            objectSchema({{"day", property("string", "YYYY-MM-DD")}, {"from", property("string", "HH:mm, local time.")},
                             {"to", property("string", "HH:mm, local time.")}},
                {"day", "from", "to"}),
            true},
            withStore(activityDetail), "Couldn't read the activity log"},
        {{"list_widgets", R"TXT(The widgets the user has: what each does, when it shows, its commands. Don't suggest what one already does.)TXT", objectSchema({}), true},
            [](const JSONValue&, const ExploreContext& context) { return listWidgets(context.catalogue); }, "Couldn't read the widgets"},
        {{"widget_docs", R"TXT(The guide to Tessellon widgets: what they can show, react to (apps, URLs, the clipboard, scripts, notifications) and do. Read it to know what's possible before suggesting.)TXT", objectSchema({}), false},
            [](const JSONValue&, const ExploreContext& context) { return widgetDocs(context.catalogue); }, "Couldn't read the widget guide"},
        {{"past_suggestions", R"TXT(Ideas suggested in earlier runs and what the user made of them (accepted, turned down and why). Don't suggest them again, and learn from the reasons.)TXT", objectSchema({}), true},
            pastSuggestions, "Couldn't read the earlier ideas"},
        {{"suggest_widget", R"TXT(Hand the user one idea for a widget. Call it once per idea, best first.)TXT",
            objectSchema(
                {
                    {"name", property("string", R"TXT(Short widget name, e.g. "Invoice to Mail".)TXT")},
                    {"saw", property("string", R"TXT(What the user kept doing, in one or two short sentences (under 30 words) they'd recognize at a glance, with a rounded count: "You copy invoice numbers from Chrome into Mail, about 6 times a day." The headline on the idea's card: no timestamps, exact tallies or examples (those go in evidence).)TXT")},
                    {"evidence", JSONValue::object({{"type", "array"}, {"items", JSONValue::object({{"type", "string"}})},
                                     {"description", R"TXT(When it happened, as "YYYY-MM-DD HH:mm", so the user can check.)TXT"}})},
                    {"trigger", property("string", R"TXT(When the widget shows up, or how the user would open it.)TXT")},
                    {"does", property("string", R"TXT(What the widget shows and what you can do with it, in one sentence (under 20 words): "Shows the invoice number in the island; click to paste it into a new mail." Leads the idea's card, above saw.)TXT")},
                    {"saves", property("string", R"TXT(Roughly what it saves: time, steps, switches.)TXT")},
                    {"compact", property("object", R"TXT(How it would look closed, as a state's `compact` in widget_docs ("In the wings"): `leading` and `trailing`, each one item or a list. A picture for the user, nothing runs: plain values instead of {{templates}}, no buttons. E.g. {"leading": {"symbol": "envelope.fill", "tint": "blue"}, "trailing": {"text": "INV-2041"}}.)TXT")},
                },
                {"name", "saw", "evidence", "trigger", "does"}),
            true},
            suggestWidget, "Couldn't save the idea"},
    };
    return {std::make_move_iterator(std::begin(table)), std::make_move_iterator(std::end(table))};
}

} // namespace

std::vector<MCPTool> exploreTools()
{
    return toolsOf(exploreToolTable());
}

MCPToolResult runExploreTool(const std::string& name, const JSONValue& arguments, const ExploreContext& context)
{
    static const auto table = exploreToolTable();
    const auto entry = std::find_if(table.begin(), table.end(), [&](const ExploreTool& t) { return t.tool.name == name; });
    if (entry == table.end())
        return failed("unknown tool " + name);
    if (auto problem = misTypedOption(entry->tool, arguments))
        return std::move(*problem);
    return inOwnWords(entry->failure, [&] { return entry->run(arguments, context); });
}

} // namespace tessellon::mcp
