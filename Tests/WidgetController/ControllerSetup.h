// SPDX-License-Identifier: MIT
#pragma once

#include "WidgetRuntime/RuntimeFixture.h"

#include "Platform/Defaults.h"
#include "Tessellon/Widgets/Controller/IslandPanel.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Runtime/TodayActivity.h"
#include "TessellonCore/DataPaths.h"

#include <fstream>
#include <iterator>

namespace tessellon::widgets::testing {

inline std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A controller on a plain island model, with a shipped folder, the settings file the tool server
// reads too, and the user's widgets folder emptied before and after.
class ControllerSetup : public ::testing::Test {
protected:
    ControllerSetup()
        : widths(measurer)
        , model(nullptr, widths)
        , panel(model)
        , defaults(QString::fromStdString((home / "config/tessellon/settings.json").string()))
    {
        home.write("shipped/library.json", R"({"on": []})");
        home.write("shipped/GUIDE.md", "# Guide\n");
        std::filesystem::create_directories(home / "shipped/library");
        std::filesystem::create_directories(home / "shipped/system");
        defaults.setString(QStringLiteral("devWidgetsPath"), QString::fromStdString((home / "shipped").string()));
        defaults.sync();
        std::filesystem::remove_all(core::DataPaths::widgets());
    }
    ~ControllerSetup() override { std::filesystem::remove_all(core::DataPaths::widgets()); }

    void make()
    {
        auto owned = std::make_unique<FakeScheduler>();
        scheduler = owned.get();
        make(std::move(owned));
    }
    // The runtime on another scheduler, such as the application's; `scheduler` stays unset.
    void make(std::unique_ptr<Scheduler> on)
    {
        controller = std::make_unique<WidgetController>(
            panel, defaults, home / "shipped", nullptr, [](const std::string&, const std::string&, const std::map<std::string, std::string>&) {},
            nullptr, std::make_unique<WidgetRuntime>(model, std::move(on)));
        controller->start({});
    }
    std::filesystem::path userWidget(const std::string& id, const std::string& json)
    {
        const auto folder = core::DataPaths::widgets() / id;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "widget.json", std::ios::binary) << json;
        return folder;
    }
    WidgetRuntime& runtime() { return controller->runtime(); }
    std::string shown() const
    {
        const auto& active = controller->runtime().active();
        return active ? active->id + "." + active->state : "";
    }
    std::vector<std::string> pausedIDs() const
    {
        std::vector<std::string> ids;
        for (const auto& entry : controller->runtime().paused())
            ids.push_back(entry.id + "." + entry.state);
        return ids;
    }

    tessellon::testing::TemporaryFolder home;
    FixedMeasurer measurer;
    app::GlyphWidths widths;
    app::IslandModel model;
    PanelOnModel panel;
    platform::Defaults defaults;
    FakeScheduler* scheduler = nullptr;
    std::unique_ptr<WidgetController> controller;
};

} // namespace tessellon::widgets::testing
