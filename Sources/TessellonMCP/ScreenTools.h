// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/MCPServer.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tessellon::platform {
class SettingsFile;
}

namespace tessellon::mcp {

// A picture of the screen for the agent: PNG bytes, the area pictured in screen pixels and the
// pictured application's name.
struct ScreenPicture {
    std::string png;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::string app;
};

// What the screen tools do on the user's screen. Every refusal or failure is thrown as a
// std::runtime_error whose text is the sentence the agent sees. The implementation lives in the
// screen module, which is loaded only when a screen tool is first called, so the other tool sets
// never load the display, accessibility and image libraries.
class ScreenActions {
public:
    virtual ~ScreenActions() = default;
    virtual ScreenPicture screenshot(bool wholeScreen) = 0;
    virtual std::string outline(int maxElements) = 0;
    virtual std::string click(const std::optional<std::string>& element, const std::optional<std::pair<double, double>>& at) = 0;
    virtual void type(const std::string& text) = 0;
    virtual void press(const std::string& keys) = 0;
    virtual std::string open(const std::string& target) = 0;
};

// The chat's tools: the eight widget tools, then "screenshot", "read_screen", "click", "type",
// "press_key" and "open".
std::vector<agents::MCPTool> screenTools();
bool isScreenTool(const std::string& name);

// Runs one of the six screen tools. Failures of the screen are thrown on unchanged.
agents::MCPToolResult runScreenTool(const std::string& name, const core::JSONValue& arguments, ScreenActions& screen);

// "Editor: the picture shows x 10–410, y 20–320 in screen points."
std::string pictureCaption(const ScreenPicture& picture);

// What the screen never reads or drives: the user's private applications (their ids) and private
// sites (host names).
struct ScreenPrivacy {
    std::vector<std::string> apps;
    std::vector<std::string> sites;
};

// The user's private applications (the application's default list when the setting is missing
// or unusable, as the application reads it) and private sites (none when unusable).
ScreenPrivacy readScreenPrivacy(const platform::SettingsFile& settings);

// The calls the screen module answers. No exception crosses between the module and the
// executable, which may each carry a C++ runtime of their own: a refusal or failure comes back as
// its sentence in `failure` (with an empty result), never thrown.
class ScreenModuleCalls {
public:
    virtual ~ScreenModuleCalls() = default;
    virtual ScreenPicture screenshot(bool wholeScreen, std::string& failure) noexcept = 0;
    virtual std::string outline(int maxElements, std::string& failure) noexcept = 0;
    virtual std::string click(const std::optional<std::string>& element, const std::optional<std::pair<double, double>>& at,
        std::string& failure) noexcept = 0;
    virtual void type(const std::string& text, std::string& failure) noexcept = 0;
    virtual void press(const std::string& keys, std::string& failure) noexcept = 0;
    virtual std::string open(const std::string& target, std::string& failure) noexcept = 0;
};

// The screen module's actions on the desktop, with the module's failures thrown here. Throws when
// the module can't be loaded or can't start.
std::unique_ptr<ScreenActions> loadScreenActions(const ScreenPrivacy& privacy);

} // namespace tessellon::mcp
