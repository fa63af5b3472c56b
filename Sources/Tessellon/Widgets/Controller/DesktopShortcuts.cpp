// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Controller/DesktopShortcuts.h"

#include "IslandSpec/FileBytes.h"
#include "TessellonCore/JSONValue.h"

#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace tessellon::widgets::DesktopShortcuts {

namespace {

std::string run(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return {};
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(500);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput().toStdString();
}

} // namespace

std::vector<std::string> fromGsettings(std::string_view output)
{
    std::vector<std::string> accelerators;
    std::size_t at = 0;
    while ((at = output.find("'<", at)) != std::string_view::npos) {
        const auto end = output.find('\'', at + 1);
        if (end == std::string_view::npos)
            break;
        accelerators.emplace_back(output.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    // A bare key without modifiers ('Print') is no launcher clash worth naming; only "<…>" texts count.
    return accelerators;
}

std::vector<std::string> fromXfconf(std::string_view output)
{
    std::vector<std::string> accelerators;
    std::istringstream lines{std::string(output)};
    for (std::string line; std::getline(lines, line);) {
        const auto end = line.find_first_of(" \t");
        const std::string path = line.substr(0, end);
        const auto slash = path.rfind('/');
        if (slash == std::string::npos || slash + 1 >= path.size())
            continue;
        const std::string key = path.substr(slash + 1);
        if (key.find('<') != std::string::npos && key != "override")
            accelerators.push_back(key);
    }
    return accelerators;
}

std::vector<std::string> read()
{
    std::vector<std::string> all;
    for (const char* schema : {"org.gnome.desktop.wm.keybindings", "org.gnome.shell.keybindings",
                               "org.gnome.settings-daemon.plugins.media-keys", "org.gnome.mutter.keybindings"}) {
        const auto found = fromGsettings(run(QStringLiteral("gsettings"), {QStringLiteral("list-recursively"), QString::fromLatin1(schema)}));
        all.insert(all.end(), found.begin(), found.end());
    }
    const auto xfce = fromXfconf(run(QStringLiteral("xfconf-query"),
                                     {QStringLiteral("-c"), QStringLiteral("xfce4-keyboard-shortcuts"), QStringLiteral("-l"), QStringLiteral("-v")}));
    all.insert(all.end(), xfce.begin(), xfce.end());
    return all;
}

std::optional<std::string> ulauncherHotkey()
{
    std::filesystem::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else if (const char* home = std::getenv("HOME"))
        config = std::filesystem::path(home) / ".config";
    std::string text;
    try {
        text = spec::readFileBytes(config / "ulauncher/settings.json", 1024 * 1024, spec::Links::follow);
    } catch (const std::filesystem::filesystem_error&) {
        return std::nullopt;
    }
    const auto settings = core::JSONValue::parse(text);
    const auto* hotkey = settings ? (*settings)["hotkey-show-app"] : nullptr;
    if (!hotkey || !hotkey->string())
        return std::nullopt;
    return *hotkey->string();
}

ControllerHost::DesktopKeys keys()
{
    return {read(), ulauncherHotkey()};
}

} // namespace tessellon::widgets::DesktopShortcuts
