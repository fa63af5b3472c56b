// SPDX-License-Identifier: MIT
#include "TessellonMCP/ScreenTools.h"

#include "Platform/SettingsFile.h"
#include "TessellonCore/Modules.h"
#include "TessellonCore/PrivateApps.h"
#include "TessellonMCP/ToolSupport.h"
#include "TessellonMCP/WidgetTools.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessellon::mcp {

using agents::MCPContent;
using agents::MCPTool;
using agents::MCPToolResult;
using core::JSONValue;

namespace {

// The longest outline read_screen gives.
constexpr int outlineElements = 400;

const std::vector<MCPTool>& ownTools()
{
    static const std::vector<MCPTool> tools{
        {"screenshot",
            "See the user's screen: a picture of the frontmost app's window (or the whole screen). Says where it is in "
            "screen points, for clicking.",
            objectSchema({{"whole_screen", property("boolean", "The whole main display instead of the front window.")}})},
        {"read_screen",
            "The frontmost window's controls and text as an outline, one per line: `e12 button \"Send\" @ 840,610 64×28` "
            "(id, role, label, center x,y and size in points). Cheaper and more exact than a screenshot; use the ids "
            "with click.",
            objectSchema({})},
        {"click", "Click an element from the last read_screen by id, or a point in screen points.",
            objectSchema({{"element", property("string", "An id like e12 from read_screen.")},
                {"x", property("number")}, {"y", property("number")}})},
        {"type", "Type text into whatever has focus in the frontmost app.", objectSchema({{"text", property("string")}}, {"text"})},
        {"press_key", "Press a key with modifiers, e.g. \"return\", \"esc\", \"cmd+s\", \"cmd+shift+t\".",
            objectSchema({{"keys", property("string")}}, {"keys"})},
        {"open", "Open a URL, a file, or an app by name (\"Firefox\") or desktop id.",
            objectSchema({{"target", property("string")}}, {"target"})},
    };
    return tools;
}

std::string text(const JSONValue& arguments, std::string_view name)
{
    const std::string* value = textArgument(arguments, name);
    return value ? *value : std::string();
}

std::string whole(double value)
{
    return std::to_string(static_cast<std::int64_t>(std::trunc(value)));
}

} // namespace

std::vector<MCPTool> screenTools()
{
    std::vector<MCPTool> tools = widgetTools();
    tools.insert(tools.end(), ownTools().begin(), ownTools().end());
    return tools;
}

bool isScreenTool(const std::string& name)
{
    const auto& own = ownTools();
    return std::any_of(own.begin(), own.end(), [&](const MCPTool& tool) { return tool.name == name; });
}

std::string pictureCaption(const ScreenPicture& picture)
{
    return picture.app + ": the picture shows x " + whole(picture.x) + "\u2013" + whole(picture.x + picture.width) + ", y "
        + whole(picture.y) + "\u2013" + whole(picture.y + picture.height) + " in screen points.";
}

MCPToolResult runScreenTool(const std::string& name, const JSONValue& arguments, ScreenActions& screen)
{
    if (name == "screenshot") {
        const JSONValue* whole = arguments["whole_screen"];
        const bool wholeScreen = whole && whole->boolean() == true;
        ScreenPicture picture = screen.screenshot(wholeScreen);
        const std::string caption = pictureCaption(picture);
        return {{MCPContent::makeImage(std::move(picture.png), "image/png"), MCPContent::makeText(caption)}, false};
    }
    if (name == "read_screen")
        return MCPToolResult::text(screen.outline(outlineElements));
    if (name == "click") {
        std::optional<std::pair<double, double>> at;
        const JSONValue* x = arguments["x"];
        const JSONValue* y = arguments["y"];
        if (x && y && x->isNumber() && y->isNumber())
            at = std::pair{*x->number(), *y->number()};
        std::optional<std::string> element;
        if (const std::string* id = textArgument(arguments, "element"))
            element = *id;
        return MCPToolResult::text(screen.click(element, at));
    }
    if (name == "type") {
        screen.type(text(arguments, "text"));
        return MCPToolResult::text("typed");
    }
    if (name == "press_key") {
        const std::string keys = text(arguments, "keys");
        screen.press(keys);
        return MCPToolResult::text("pressed " + keys);
    }
    if (name == "open")
        return MCPToolResult::text(screen.open(text(arguments, "target")));
    return failed("unknown tool " + name);
}

ScreenPrivacy readScreenPrivacy(const platform::SettingsFile& settings)
{
    ScreenPrivacy privacy;
    privacy.apps = core::PrivateApps::read(settings.value(std::string(core::PrivateApps::key)));
    if (const auto sites = settings.value("privateSites"); sites && sites->array()) {
        for (const JSONValue& site : *sites->array()) {
            if (!site.string()) {
                privacy.sites.clear();
                break;
            }
            privacy.sites.push_back(*site.string());
        }
    }
    return privacy;
}

namespace {

// A call's answer, its failure thrown on this side of the boundary.
template <typename Call>
auto checked(Call&& call)
{
    std::string failure;
    auto result = call(failure);
    if (!failure.empty())
        throw std::runtime_error(failure);
    return result;
}

// The module's answers, with their failures thrown here.
class ModuleScreenActions final : public ScreenActions {
public:
    explicit ModuleScreenActions(std::unique_ptr<ScreenModuleCalls> calls)
        : m_calls(std::move(calls))
    {
    }

    ScreenPicture screenshot(bool wholeScreen) override
    {
        return checked([&](std::string& failure) { return m_calls->screenshot(wholeScreen, failure); });
    }
    std::string outline(int maxElements) override
    {
        return checked([&](std::string& failure) { return m_calls->outline(maxElements, failure); });
    }
    std::string click(const std::optional<std::string>& element, const std::optional<std::pair<double, double>>& at) override
    {
        return checked([&](std::string& failure) { return m_calls->click(element, at, failure); });
    }
    void type(const std::string& text) override
    {
        checked([&](std::string& failure) { m_calls->type(text, failure); return 0; });
    }
    void press(const std::string& keys) override
    {
        checked([&](std::string& failure) { m_calls->press(keys, failure); return 0; });
    }
    std::string open(const std::string& target) override
    {
        return checked([&](std::string& failure) { return m_calls->open(target, failure); });
    }

private:
    std::unique_ptr<ScreenModuleCalls> m_calls;
};

} // namespace

std::unique_ptr<ScreenActions> loadScreenActions(const ScreenPrivacy& privacy)
{
    using Make = ScreenModuleCalls* (*)(const ScreenPrivacy*, std::string*);
    // The module sits beside the executable in a build, and in the library folder once installed.
    static std::string problems;
    static const Make make = [] {
        const auto folder = core::executableFolder();
        if (folder.empty()) {
            problems = " (the program's own folder can't be told)";
            return Make(nullptr);
        }
        return reinterpret_cast<Make>(core::moduleEntry(
            {folder / TESSELLON_SCREEN_MODULE, folder / TESSELLON_SCREEN_MODULE_FROM_BIN}, "tessellon_make_screen_actions", &problems));
    }();
    if (!make)
        throw std::runtime_error("the screen tools aren't installed with this copy of Tessellon. Looked in:" + problems);
    std::string failure;
    std::unique_ptr<ScreenModuleCalls> calls(make(&privacy, &failure));
    if (!calls)
        throw std::runtime_error(failure.empty() ? std::string("the screen tools couldn't start") : failure);
    return std::make_unique<ModuleScreenActions>(std::move(calls));
}

} // namespace tessellon::mcp
