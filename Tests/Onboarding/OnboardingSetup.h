// SPDX-License-Identifier: MIT
#pragma once

#include "MainWindow/MainWindowSetup.h"
#include "Support/PicturesFolder.h"

#include "Support/TemporaryFolder.h"
#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/Onboarding/OnboardingWindow.h"
#include "Tessellon/App/Settings/DesktopPicture.h"
#include "Tessellon/Widgets/Model/ImageStore.h"

#include <QDir>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace tessellon::app::testing {
using tessellon::testing::picturesFolder;

inline QPalette darkPalette(QPalette palette)
{
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2d));
    palette.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf2));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    palette.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf2));
    return palette;
}

// The onboarding's parts over a real controller and settings file: the launcher "ai" with its own
// shortcut Ctrl+Space in the shipped system folder, no desktop picture, and agent settings whose
// login shell's search path is a folder of stand-in agent programs.
class OnboardingSetup : public MainWindowSetup {
protected:
    OnboardingSetup()
        : desktop(nullptr, nullptr)
    {
        std::filesystem::create_directories(machine.path() / "bin");
        std::filesystem::create_directories(machine.path() / "home");
        program(machine.path() / "shell", "printf '__PATH__%s__PATH__' '" + (machine.path() / "bin").string() + "'");
        home.write("shipped/system/ai/widget.json",
            R"({"id": "ai", "name": "Launcher", "initial": "main", "shortcut": "ctrl+space",)"
            R"( "states": {"main": {"compact": {"leading": {"text": "ai"}}}}})");
        runtime().reloadIfChanged(true);
        model(); // the main window's model
    }
    ~OnboardingSetup() override
    {
        window.reset();
        agentSettings.reset();
    }

    // A stand-in program on the agents' search path.
    void install(const std::string& name) { program(machine.path() / "bin" / name, "exit 0"); }
    static void program(const std::filesystem::path& file, const std::string& body)
    {
        std::ofstream(file, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }

    AgentSettings& agents()
    {
        if (!agentSettings) {
            AgentSettings::Host host{
                .shell = {.home = (machine.path() / "home").string(), .shell = (machine.path() / "shell").string()},
                .executable = std::string("/opt/tessellon/bin/tessellon"),
                .temporaryFolder = (machine.path() / "tmp").string(),
                .serverEnvironment = {},
            };
            agentSettings = std::make_unique<AgentSettings>(defaults, host);
        }
        return *agentSettings;
    }
    // Runs a search for agents to its end.
    void detectAgents()
    {
        agents().detect();
        ASSERT_TRUE(waitFor([&] { return !agents().detecting(); }));
    }
    static bool waitFor(const std::function<bool()>& done, int ms = 8000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > ms)
                return false;
            settle();
        }
        return true;
    }

    OnboardingParts parts() { return {model(), *controller, agents(), desktop, images, widths, defaults}; }
    OnboardingWindow& makeWindow()
    {
        window = std::make_unique<OnboardingWindow>(parts());
        window->show();
        settle();
        return *window;
    }
    // A widget in the user's folder, loaded at once.
    void addWidget(const std::string& id, const std::string& json)
    {
        userWidget(id, json);
        runtime().reloadIfChanged(true);
        settle();
    }
    void grant(bool all) { model().setPermissions(testing::permissions(all, all, all)); }
    void savePicture(QWidget& widget, const QString& name)
    {
        widget.grab().toImage().save(picturesFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    tessellon::testing::TemporaryFolder machine;
    DesktopPicture desktop;
    ImageStore images;
    std::unique_ptr<AgentSettings> agentSettings;
    std::unique_ptr<OnboardingWindow> window;
};

} // namespace tessellon::app::testing
