// SPDX-License-Identifier: MIT
#include "TessellonMCP/WidgetCatalogue.h"

#include "IslandSpec/SpecError.h"
#include "IslandSpec/WidgetFile.h"
#include "IslandSpec/WidgetSwitches.h"
#include "TessellonCore/DataPaths.h"

#include <unicode/utf8.h>

#include <fstream>
#include <map>
#include <algorithm>
#include <iterator>

namespace fs = std::filesystem;

namespace tessellon::mcp {

namespace {

bool existsAt(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

fs::path executablePath()
{
    std::error_code error;
    const fs::path resolved = fs::canonical("/proc/self/exe", error);
    return error ? fs::path() : resolved;
}

bool isUTF8(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

} // namespace

WidgetCatalogue::WidgetCatalogue(SettingReader readSetting)
    : WidgetCatalogue(std::move(readSetting), core::DataPaths::widgets())
{
}

WidgetCatalogue::WidgetCatalogue(SettingReader readSetting, fs::path userWidgets)
    : m_readSetting(std::move(readSetting))
    , m_userWidgets(std::move(userWidgets))
{
}

std::vector<spec::WidgetSpec> WidgetCatalogue::installedWidgets() const
{
    const auto root = shippedWidgets();
    std::vector<fs::path> shippedFolders;
    if (root)
        shippedFolders.push_back(*root / "library");
    std::vector<fs::path> folders = shippedFolders;
    folders.push_back(m_userWidgets);

    std::map<std::string, spec::WidgetSpec, std::less<>> byID;
    for (const fs::path& folder : folders) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            try {
                spec::WidgetSpec widget = spec::WidgetSpec::fromJSON(spec::readWidgetFile(it->path() / "widget.json"));
                const std::string id = widget.id;
                byID.insert_or_assign(id, std::move(widget));
            } catch (const spec::SpecError&) {
                // A broken widget is left out here; check_widget says what is wrong with it.
            } catch (const fs::filesystem_error&) {
                // Not a widget folder (a plain file, no widget.json), or one being written.
            }
        }
    }

    const fs::path manifest = root ? *root / "library.json" : fs::path("/dev/null");
    spec::WidgetSwitches switches = spec::WidgetSwitches::load({}, shippedFolders, manifest);
    std::optional<core::JSONValue> widgetSwitches;
    std::optional<core::JSONValue> disabledWidgets;
    if (m_readSetting) {
        widgetSwitches = m_readSetting("widgetSwitches");
        disabledWidgets = m_readSetting("disabledWidgets");
    }
    switches.switched = spec::WidgetSwitches::stored(widgetSwitches ? &*widgetSwitches : nullptr,
        disabledWidgets ? &*disabledWidgets : nullptr, switches.shipped);

    std::vector<spec::WidgetSpec> widgets;
    for (auto& [id, widget] : byID) {
        if (switches.isOn(id))
            widgets.push_back(std::move(widget));
    }
    return widgets;
}

std::optional<fs::path> WidgetCatalogue::shippedWidgets() const
{
    if (m_readSetting) {
        const auto developer = m_readSetting("devWidgetsPath");
        if (const std::string* text = developer ? developer->string() : nullptr; text && !text->empty()) {
            const fs::path folder = fs::absolute(fs::path(*text));
            if (existsAt(folder))
                return folder;
        }
    }
    const fs::path program = executablePath();
    if (program.empty())
        return std::nullopt;
    const fs::path installed = program.parent_path().parent_path() / "share" / "tessellon" / "widgets";
    if (existsAt(installed))
        return installed;
    // A program run from its build folder reads the widgets of its source tree.
    const fs::path build = TESSELLON_BUILD_DIR;
    const auto [buildEnd, programEnd] = std::mismatch(build.begin(), build.end(), program.begin(), program.end());
    if (buildEnd == build.end()) {
        const fs::path source = fs::path(TESSELLON_SOURCE_DIR) / "Resources" / "widgets";
        if (existsAt(source))
            return source;
    }
    return std::nullopt;
}

std::optional<std::string> WidgetCatalogue::widgetGuide() const
{
    const auto root = shippedWidgets();
    if (!root)
        return std::nullopt;
    std::ifstream file(*root / "GUIDE.md", std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!isUTF8(text))
        return std::nullopt;
    return text;
}

fs::path WidgetCatalogue::widgetFolder(const core::JSONValue& arguments)
{
    std::error_code error;
    const fs::path current = fs::current_path(error);
    if (const core::JSONValue* folder = arguments["folder"]; folder && folder->string())
        return current / fs::path(*folder->string());
    return current;
}

} // namespace tessellon::mcp
