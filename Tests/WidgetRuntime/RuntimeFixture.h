// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Fake/FakeFolderWatcher.h"
#include "Tessellon/Widgets/Controller/IslandPanel.h"
#include "Support/RuntimeHostsStub.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"
#include "Support/EventWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessellon::widgets::testing {

// Timers that fire only when the test moves time.
class FakeScheduler final : public Scheduler {
public:
    Handle after(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        const Handle handle = m_next++;
        m_timers[handle] = {m_now + delay, std::move(fire)};
        return handle;
    }
    void cancel(Handle handle) override { m_timers.erase(handle); }

    // Fires every timer due within `by`, in order of their due times.
    void advance(std::chrono::milliseconds by)
    {
        const auto end = m_now + by;
        for (;;) {
            auto next = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
                if (it->second.due <= end && (next == m_timers.end() || it->second.due < next->second.due))
                    next = it;
            if (next == m_timers.end())
                break;
            m_now = next->second.due;
            auto fire = std::move(next->second.fire);
            m_timers.erase(next);
            ++m_fired;
            fire();
        }
        m_now = end;
    }
    std::size_t pending() const { return m_timers.size(); }
    // How many timers fired: the wake-ups a real event loop would have had.
    int fired() const { return m_fired; }
    std::chrono::milliseconds now() const override { return m_now; }

private:
    struct Timer {
        std::chrono::milliseconds due;
        std::function<void()> fire;
    };
    Handle m_next = 1;
    std::chrono::milliseconds m_now{0};
    std::map<Handle, Timer> m_timers;
    int m_fired = 0;
};

// Every character as wide as its bytes; symbols 16 points.
class FixedMeasurer final : public app::TextMeasurer {
public:
    double textWidth(std::string_view text, const app::FontSpec&) const override { return 7.0 * static_cast<double>(text.size()); }
    std::optional<double> symbolWidth(std::string_view, double) const override { return 16.0; }
};

// The island window as the controller sees it, on a plain model.
class PanelOnModel final : public IslandPanel {
public:
    explicit PanelOnModel(app::IslandModel& model) : m_model(model) {}
    app::IslandModel& model() override { return m_model; }
    void takeKeyboardIfNeeded() override { ++keyboardTakes; }
    void takeKeyboardAhead() override
    {
        ++keyboardTakes;
        ++keyboardTakesAhead;
    }
    void settleKeyboard() override { ++keyboardSettles; }
    bool hasKeyboard() const override { return keyboard; }
    quint64 keyboardWindow() const override { return window; }
    QString focusedFieldText() const override { return fieldText; }
    void setShownInCaptures(bool shown) override { shownInCaptures = shown; }

    int keyboardTakes = 0;
    int keyboardTakesAhead = 0; // for a field, also one still to come
    int keyboardSettles = 0;
    bool keyboard = false;
    quint64 window = 0; // the island's window, as a key tap knows it; 0: none
    QString fieldText;
    bool shownInCaptures = false;

private:
    app::IslandModel& m_model;
};

struct LogLine {
    std::string id;
    std::string event;
    std::map<std::string, std::string> fields;
};

// A runtime on a real island model, with widget folders written into a temporary root, timers
// moved by hand and a folder watch the test drives.
class RuntimeFixture : public ::testing::Test {
protected:
    RuntimeFixture()
        : widths(measurer)
        , model(nullptr, widths)
    {
        auto owned = std::make_unique<FakeScheduler>();
        scheduler = owned.get();
        runtime = std::make_unique<WidgetRuntime>(model, std::move(owned));
        host.attach(*runtime);
        runtime->setServices(services);
        host.roots = [this] { return rootList; };
        host.context = [this] { return context; };
        host.log = [this](const std::string& id, const std::string& event, const std::map<std::string, std::string>& fields) {
            logged.push_back({id, event, fields});
        };
        host.onReload = [this] { ++reloads; };
        services->makeFolderWatcher = [this] {
            auto made = std::make_unique<platform::FakeFolderWatcher>();
            watcher = made.get();
            ++watchersMade;
            return made;
        };
        QObject::connect(&model, &app::IslandModel::contentSet, &model, [this] { ++published; });
        rootList = {root.path()};
    }

    // Writes <root>/<folder>/widget.json.
    void widget(const std::string& folder, const std::string& json) { root.write(folder + "/widget.json", json); }

    void load() { runtime->reloadIfChanged(true); }

    // Runs queued actions until `done` holds or a second passes.
    void settle(const std::function<bool()>& done = [] { return false; })
    {
        QCoreApplication::processEvents();
        (void)tessellon::testing::waitForEvents(done, done ? 1000 : 50);
    }

    std::string shown() const
    {
        const auto& active = runtime->active();
        return active ? active->id + "." + active->state : "";
    }
    std::vector<std::string> pausedIDs() const
    {
        std::vector<std::string> ids;
        for (const auto& entry : runtime->paused())
            ids.push_back(entry.id + "." + entry.state);
        return ids;
    }
    std::string dataText(const std::string& key) const
    {
        const auto found = runtime->data().find(key);
        if (found == runtime->data().end())
            return "<none>";
        if (const auto* text = found->second.string())
            return *text;
        return found->second.write().value_or("?");
    }
    std::vector<std::string> events() const
    {
        std::vector<std::string> names;
        for (const auto& line : logged) {
            std::string text = line.event + ":" + line.id;
            for (const auto& [key, value] : line.fields)
                text += " " + key + "=" + value;
            names.push_back(text);
        }
        return names;
    }

    tessellon::testing::TemporaryFolder root;
    FixedMeasurer measurer;
    app::GlyphWidths widths;
    app::IslandModel model;
    FakeScheduler* scheduler = nullptr;
    tessellon::testing::RuntimeHostStub host;
    std::shared_ptr<tessellon::testing::RuntimeServicesStub> services = std::make_shared<tessellon::testing::RuntimeServicesStub>();
    std::unique_ptr<WidgetRuntime> runtime;
    std::vector<std::filesystem::path> rootList;
    WidgetRuntime::Values context;
    std::vector<LogLine> logged;
    int reloads = 0;
    int published = 0;
    int watchersMade = 0;
    platform::FakeFolderWatcher* watcher = nullptr;
};

// A widget with a compact text per state, each state's name as its text.
inline std::string simpleWidget(const std::string& id, const std::string& extra = "",
                                const std::string& states = R"("main": {"compact": {"leading": {"text": "main"}}})")
{
    return R"({"id": ")" + id + R"(", "initial": "main", )" + (extra.empty() ? "" : extra + ", ") + R"("states": {)" + states + "}}";
}

} // namespace tessellon::widgets::testing
