// SPDX-License-Identifier: MIT
#include "TessellonMCP/WidgetTools.h"

#include "IslandSpec/Panel.h"
#include "IslandSpec/SpecError.h"
#include "IslandSpec/WidgetCheck.h"
#include "IslandSpec/WidgetFile.h"
#include "IslandSpec/WidgetFolders.h"
#include "TessellonCore/Base64.h"
#include "TessellonCore/DataPaths.h"
#include "TessellonMCP/AppChannel.h"
#include "TessellonMCP/ToolSupport.h"
#include "TessellonMCP/WidgetCatalogue.h"


#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace tessellon::mcp {

using agents::MCPTool;
using agents::MCPToolResult;
using agents::MCPContent;
using core::JSONValue;

namespace {

constexpr const char* closeChatDescription =
    "true closes the user's chat with you once the widget is up, instead of it waiting underneath: use it when the "
    "widget takes care of the request.";
constexpr const char* folderDescription = "The widget's folder; defaults to the current directory.";
constexpr const char* showWidgetDescription =
    R"TXT(Show a temporary widget in the user's chat with you, under your reply, until their next message: data to look at, or choices to act on. For one-time things; build a widget instead if they'll want it again or it must keep running after this chat. `blocks` are card body blocks as in widget_docs, e.g. {"text": "3 PRs need review", "style": "title"}, {"note": "small gray line"}, {"markdown": "**bold**"}, {"list": {"from": "prs", "title": "{{item.title}}", "subtitle": "{{item.repo}}", "symbol": "arrow.triangle.pull", "do": [{"open_url": "{{item.url}}"}]}}, {"row": [{"button": {"label": "Approve all", "do": [{"reply": "Approve all of them"}]}}, "spacer"]}, {"progress": {"value": "0.4"}}, {"bars": {"from": "days", "value": "{{item.n}}", "label": "{{item.day}}"}}, {"image": "https://…"}. Buttons and list rows can only reply (sends you that text as the user's next message), open_url or copy. `data` holds what lists and charts read (`from` paths); write other text out. Keep it small: it shares an island-sized card with your reply. Calling it again replaces what's shown.)TXT";

std::optional<spec::WidgetSpec> findWidget(const WidgetCatalogue& catalogue, const std::string& id)
{
    for (auto& widget : catalogue.installedWidgets()) {
        if (widget.id == id)
            return std::move(widget);
    }
    return std::nullopt;
}

MCPToolResult notFound(const std::string& id)
{
    return failed("No widget called " + id + "; see list_widgets.");
}

MCPToolResult idNeeded(std::string_view tool)
{
    return failed(std::string(tool) + " needs the widget's id as a string; see list_widgets.");
}

MCPToolResult runWidgetCommand(const JSONValue& arguments, WidgetToolContext& context)
{
    const std::string* id = textArgument(arguments, "id");
    if (!id)
        return idNeeded("run_widget_command");
    const auto widget = findWidget(context.catalogue, *id);
    if (!widget)
        return notFound(*id);
    if (widget->commands.empty())
        return failed(widget->id + " has no commands; open it with open_widget to show it.");
    const std::string* commandText = textArgument(arguments, "command");
    const std::string command = commandText ? *commandText : std::string();
    const JSONValue* given = arguments["inputs"];
    const auto checked = widget->inputs(command, given ? *given : JSONValue(JSONValue::Object{}));
    if (const auto* problem = std::get_if<spec::InputProblem>(&checked))
        return failed(problem->description);
    const auto& values = std::get<spec::CommandSpec::Values>(checked);
    JSONValue::Object inputs(values.begin(), values.end());

    platform::MessagePoster::Entries request{
        {"id", widget->id},
        {"command", command},
        {"inputs", *JSONValue(std::move(inputs)).write()},
    };
    if (const JSONValue* stay = arguments["stay"]; stay && stay->boolean())
        request.insert_or_assign("stay", *stay->boolean() ? "true" : "false");
    for (auto& [key, value] : chatClosing(arguments))
        request.insert_or_assign(key, std::move(value));

    const auto reply = context.channel.ask("runCommand", request, 15);
    if (!reply)
        return failed(context.channel.failure());
    const JSONValue* message = (*reply)["message"];
    const JSONValue* ok = (*reply)["ok"];
    const std::string text = message && message->string() ? *message->string() : "done";
    return MCPToolResult::text(text, !(ok && ok->boolean() == true));
}

MCPToolResult openWidget(const JSONValue& arguments, WidgetToolContext& context)
{
    const std::string* id = textArgument(arguments, "id");
    if (!id)
        return idNeeded("open_widget");
    const auto widget = findWidget(context.catalogue, *id);
    if (!widget)
        return notFound(*id);
    platform::MessagePoster::Entries request{{"id", widget->id}};
    for (auto& [key, value] : chatClosing(arguments))
        request.insert_or_assign(key, std::move(value));
    const auto reply = context.channel.ask("openWidget", request, 3);
    if (!reply)
        return failed(context.channel.failure());
    // The application says when the widget did not show after all.
    if (const JSONValue* ok = (*reply)["ok"]; ok && ok->boolean() == false) {
        const JSONValue* message = (*reply)["message"];
        return failed(message && message->string() && !message->string()->empty()
                          ? *message->string()
                          : "Tessellon couldn't show " + widget->name.value_or(widget->id) + ".");
    }
    return MCPToolResult::text("Opened " + widget->name.value_or(widget->id) + " on the island.");
}

MCPToolResult createWidget(const JSONValue& arguments, const WidgetToolContext& context)
{
    const std::string* name = textArgument(arguments, "name");
    if (!name || name->empty())
        return failed("create_widget needs a name.");
    // A tool server may run before the application ever did: the data folder is made private first.
    core::DataPaths::prepare(context.userWidgets.parent_path());
    spec::WidgetFolders folders;
    if (const auto root = context.catalogue.shippedWidgets())
        folders.readOnly.push_back(*root / "library");
    folders.user = context.userWidgets;
    const auto created = folders.create(*name);
    const std::string folder = created.folder.string();
    return MCPToolResult::text("Created \"" + created.id + "\" at " + folder
        + ". Read widget_docs, then write widget.json (keep the id \"" + created.id
        + "\") and any scripts there, and run check_widget with folder \"" + folder
        + "\" after each change. Tessellon loads it as it changes.");
}

MCPToolResult checkWidget(const JSONValue& arguments)
{
    const auto check = spec::checkWidget(WidgetCatalogue::widgetFolder(arguments));
    return MCPToolResult::text(check.report, !check.ok);
}

MCPToolResult previewWidget(const JSONValue& arguments, WidgetToolContext& context)
{
    const auto folder = WidgetCatalogue::widgetFolder(arguments);
    const auto check = spec::checkWidget(folder);
    if (!check.ok)
        return failed(check.report);
    std::optional<spec::WidgetSpec> widget;
    try {
        widget = spec::WidgetSpec::fromJSON(spec::readWidgetFile(folder / "widget.json"));
    } catch (const std::exception&) {
        // It changed since the check; the check's words still describe it.
        return failed(check.report);
    }
    const std::string* stateArgument = textArgument(arguments, "state");
    const std::string state = stateArgument ? *stateArgument : widget->initial;
    const auto reply = context.channel.ask("previewWidget", {{"id", widget->id}, {"state", state}}, 10);
    if (!reply)
        return failed(context.channel.failure());
    if (const JSONValue* png = (*reply)["png"]; png && png->string()) {
        if (auto decoded = core::base64Decode(*png->string()))
            return MCPToolResult{{MCPContent::makeImage(std::move(*decoded), "image/png"),
                                     MCPContent::makeText(widget->id + " at state " + state + ", on the island with its preview data.")},
                false};
    }
    const JSONValue* message = (*reply)["message"];
    return failed(message && message->string() ? *message->string() : "no picture");
}

MCPToolResult showWidget(const JSONValue& arguments, WidgetToolContext& context)
{
    const char* conversation = std::getenv("TESSELLON_CONVERSATION");
    if (!conversation)
        return failed("show_widget only works in a chat on the island.");
    const JSONValue* blocks = arguments["blocks"];
    if (!blocks || !blocks->array() || blocks->array()->empty())
        return failed("show_widget needs `blocks`: a list of card blocks, as in this tool's description.");
    const JSONValue* data = arguments["data"];
    const JSONValue card = JSONValue::object({{"blocks", *blocks}, {"data", data ? *data : JSONValue(JSONValue::Object{})}});
    // Refused cards throw their located problem; what is sent is the card as given.
    spec::Panel checked(card);
    (void)checked;
    if (!context.channel.post("showPanel", {{"from", std::string(conversation)}, {"panel", *card.write()}}))
        return failed(busUnreachable);
    return MCPToolResult::text("Shown under your reply until the user's next message.");
}

// One tool with its runner and the words for a failure below it.
struct WidgetTool {
    MCPTool tool;
    std::function<MCPToolResult(const JSONValue&, WidgetToolContext&)> run;
    const char* failure;
};

// Built afresh on each call, once for the list the agent reads and once for the runners on the
// first call, and moved out: a vector's braced list would copy every schema once more.
std::vector<WidgetTool> widgetToolTable()
{
    WidgetTool table[] = {
        {{"list_widgets",
            "The widgets installed in Tessellon: id, name, what each does, when it shows, its shortcut and commands. "
            "Check here before doing something yourself: if a widget has a command for it, run it with "
            "run_widget_command; if it just shows something, open it with open_widget.",
            objectSchema({}), true},
            [](const JSONValue&, WidgetToolContext& context) { return listWidgets(context.catalogue); }, "Couldn't read the widgets"},
        {{"run_widget_command",
            "Run one of a widget's commands (see list_widgets), e.g. start a timer for 10 minutes. Opens the widget "
            "if needed and says what happened.",
            objectSchema(
                {
                    {"id", property("string")},
                    {"command", property("string")},
                    {"inputs", property("object", "The command's inputs by name.")},
                    {"close_chat", property("boolean", closeChatDescription)},
                    {"stay", property("boolean",
                                 "true keeps the widget on the island until the user closes it (they'll want to watch it); "
                                 "false shows it for a moment (a one-off like pausing music). Leave it out to let the widget "
                                 "decide: it stays if the command leaves it running something, like a timer.")},
                },
                {"id", "command"}),
            true},
            runWidgetCommand, "Couldn't run the command"},
        {{"open_widget",
            "Put a widget on the user's island by id, as its shortcut would: it loads what it shows itself. "
            "It shows in front of the conversation, which comes back when the user closes it.",
            objectSchema({{"id", property("string")}, {"close_chat", property("boolean", closeChatDescription)}}, {"id"}),
            true},
            openWidget, "Couldn't open the widget"},
        {{"show_widget", showWidgetDescription,
            objectSchema(
                {
                    {"blocks", JSONValue::object({{"type", "array"}, {"items", JSONValue::object({{"type", "object"}})}})},
                    {"data", property("object", "Fields the blocks' templates and `from` paths read.")},
                },
                {"blocks"}),
            true},
            showWidget, "Couldn't show the card"},
        {{"create_widget",
            "Create a new widget for the user to build yourself: makes its folder in the user's widgets with a starter "
            "widget.json and returns the path. Then read widget_docs, write widget.json and any scripts in that folder "
            "with your file tools, and run check_widget on it after each change until it's valid.",
            objectSchema({{"name", property("string", "Short widget name, e.g. \"Flight Status\".")}}, {"name"}), true},
            createWidget, "Couldn't create the widget folder"},
        {{"widget_docs",
            "The guide to Tessellon widgets: the folder layout, widget.json, every component, action, data field, "
            "condition and watch source, with examples. Read it before writing or changing a widget.",
            objectSchema({}), false},
            [](const JSONValue&, WidgetToolContext& context) { return widgetDocs(context.catalogue); }, "Couldn't read the widget guide"},
        {{"check_widget",
            "Check a widget folder the way Tessellon loads it: says it's valid (with its states) or where the problem "
            "is. Run it after every change.",
            objectSchema({{"folder", property("string", folderDescription)}}), false},
            [](const JSONValue& arguments, WidgetToolContext&) { return checkWidget(arguments); }, "Couldn't check the widget folder"},
        {{"preview_widget",
            "Show a state of the widget on the island with its preview data, and get a picture of how it looks.",
            objectSchema({{"state", property("string", "The state to show; defaults to the initial one.")},
                {"folder", property("string", folderDescription)}}),
            false},
            previewWidget, "Couldn't preview the widget"},
    };
    return {std::make_move_iterator(std::begin(table)), std::make_move_iterator(std::end(table))};
}

} // namespace

std::vector<MCPTool> widgetTools()
{
    return toolsOf(widgetToolTable());
}

MCPToolResult runWidgetTool(const std::string& name, const JSONValue& arguments, WidgetToolContext& context)
{
    static const auto table = widgetToolTable();
    const auto entry = std::find_if(table.begin(), table.end(), [&](const WidgetTool& t) { return t.tool.name == name; });
    if (entry == table.end())
        return failed("unknown tool " + name);
    if (auto problem = misTypedOption(entry->tool, arguments))
        return std::move(*problem);
    return inOwnWords(entry->failure, [&] { return entry->run(arguments, context); });
}

platform::MessagePoster::Entries chatClosing(const JSONValue& arguments)
{
    platform::MessagePoster::Entries entries;
    const JSONValue* close = arguments["close_chat"];
    const char* conversation = std::getenv("TESSELLON_CONVERSATION");
    if (close && close->boolean() == true && conversation) {
        entries.insert_or_assign("closeChat", "true");
        entries.insert_or_assign("from", std::string(conversation));
    }
    return entries;
}

} // namespace tessellon::mcp
