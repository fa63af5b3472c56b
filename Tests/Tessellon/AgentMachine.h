// SPDX-License-Identifier: MIT
#pragma once

#include "../Agents/PeerSupport.h"
#include "Agents/ShellPath.h"
#include "Platform/Defaults.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/Agent/AgentSettings.h"
#include "TessellonCore/JSONValue.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tessellon::testing {

// A machine in a temporary folder: a login shell whose search path starts with one folder of
// programs, the programs installed there, and the settings file. Agent programs start the
// scripted peer agent, which logs every line it receives; each also notes its start and the
// search path it was given.
class AgentMachine {
public:
    AgentMachine()
        : m_processPath(qgetenv("PATH").toStdString())
    {
        std::filesystem::create_directories(bin());
        std::filesystem::create_directories(home());
        setShell("printf '__PATH__%s__PATH__' '" + bin().string() + "'");
    }

    AgentMachine(const AgentMachine&) = delete;
    AgentMachine& operator=(const AgentMachine&) = delete;

    // This process's PATH as it was when the machine was made; detection must not change it.
    const std::string& processPath() const { return m_processPath; }

    const std::filesystem::path& folder() const { return m_folder.path(); }
    std::filesystem::path bin() const { return m_folder / "bin"; }
    std::filesystem::path home() const { return m_folder / "home"; }
    QString settingsFile() const { return QString::fromStdString((m_folder / "config/settings.json").string()); }

    // Replaces the body of the login shell, which is run with the probe's arguments.
    void setShell(const std::string& body) { executable(m_folder / "shell", body); }

    // A program that exits at once when run.
    void install(const std::string& program) { executable(bin() / program, "exit 0"); }

    // A program that runs the scripted peer agent with those flags.
    void installAgent(const std::string& program, const std::string& flags = "--models")
    {
        const std::string peers = installedPeers().string();
        executable(bin() / program,
            "echo started >> '" + note(program, "starts") + "'\n"
            "printf '%s' \"$PATH\" > '" + note(program, "path") + "'\n"
            "SCRIPTED_AGENT_LOG='" + note(program, "wire") + "' exec '" + node() + "' '" + peers
                + "/scripted-agent.mjs' " + flags);
    }

    // A program that reads one line and then exits with status 3.
    void installBroken(const std::string& program)
    {
        executable(bin() / program, "echo started >> '" + note(program, "starts") + "'\nread line\nexit 3");
    }

    app::AgentSettings::Host host(std::optional<std::string> executable = std::string("/opt/tessellon/bin/tessellon")) const
    {
        return {
            .shell = {.home = home().string(), .shell = (m_folder / "shell").string()},
            .executable = std::move(executable),
            .temporaryFolder = (m_folder / "tmp").string(),
            .serverEnvironment = {},
        };
    }

    // The search path detection finds: the shell's folder, then the fixed agent folders.
    std::string searchPath() const
    {
        std::string path = bin().string();
        for (const auto& folder : agents::agentFolders(home().string()))
            path += ":" + folder;
        return path;
    }

    // The settings file as stored.
    core::JSONValue stored() const
    {
        const auto parsed = core::JSONValue::parse(readFile(settingsFile().toStdString()));
        return parsed.value_or(core::JSONValue());
    }

    void store(const std::string& json) const { m_folder.write("config/settings.json", json); }

    int starts(const std::string& program) const
    {
        std::istringstream lines(readFile(note(program, "starts")));
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            ++count;
        return count;
    }

    std::string pathSeenBy(const std::string& program) const { return readFile(note(program, "path")); }

    // Every message the program's agents received, in order.
    std::vector<core::JSONValue> wire(const std::string& program) const
    {
        std::vector<core::JSONValue> messages;
        std::istringstream lines(readFile(note(program, "wire")));
        for (std::string line; std::getline(lines, line);) {
            if (auto message = core::JSONValue::parse(line))
                messages.push_back(std::move(*message));
        }
        return messages;
    }

private:
    std::string note(const std::string& program, const std::string& what) const
    {
        return (m_folder / (program + "." + what)).string();
    }

    static std::string node()
    {
        const char* node = std::getenv("TESSELLON_NODE");
        return node ? node : "/usr/bin/node";
    }

    void executable(const std::filesystem::path& file, const std::string& body) const
    {
        // Written aside and renamed: a program may be replaced while an older copy still runs.
        const auto aside = file.string() + ".new";
        std::ofstream(aside, std::ios::binary | std::ios::trunc) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(aside, std::filesystem::perms::owner_all);
        std::filesystem::rename(aside, file);
    }

    TemporaryFolder m_folder;
    std::string m_processPath;
};

// The settings over the machine's settings file.
struct SettingsUnderTest {
    explicit SettingsUnderTest(const AgentMachine& machine, std::optional<std::string> executable
        = std::string("/opt/tessellon/bin/tessellon"))
        : defaults(machine.settingsFile())
        , settings(defaults, machine.host(std::move(executable)))
    {
    }

    // Detects and waits for the result.
    void detect()
    {
        settings.detect();
        ASSERT_TRUE(eventually([&] { return !settings.detecting(); }));
    }

    platform::Defaults defaults;
    app::AgentSettings settings;
};

} // namespace tessellon::testing
