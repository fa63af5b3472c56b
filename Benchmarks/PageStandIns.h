// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/Widgets/Controller/IslandPanel.h"
#include "Tessellon/Widgets/Model/IslandModel.h"

// What a main-window page needs of the island and the recorder, when only the page is measured.
namespace tessellon::bench {

class PanelOnModel final : public widgets::IslandPanel {
public:
    explicit PanelOnModel(app::IslandModel& model) : m_model(model) {}
    app::IslandModel& model() override { return m_model; }
    void takeKeyboardIfNeeded() override {}
    bool hasKeyboard() const override { return false; }
    QString focusedFieldText() const override { return {}; }
    void setShownInCaptures(bool) override {}

private:
    app::IslandModel& m_model;
};

class NoRecorder final : public app::RecorderLink {
public:
    bool isOn() const override { return false; }
    void setOn(bool) override {}
    void setPrivateBundles(const std::set<std::string>&) override {}
    void setPrivateSites(const std::vector<std::string>&) override {}
    std::optional<QString> lastWriteError() const override { return std::nullopt; }
    std::int64_t eventsThisSession() const override { return 0; }
};

} // namespace tessellon::bench
