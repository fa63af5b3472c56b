// SPDX-License-Identifier: MIT
#pragma once

#include "Support/ChildProcess.h"
#include "Platform/DBus/DBusNotifications.h"
#include "Platform/FolderWatcher.h"
#include "Support/RuntimeHostsStub.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Model/TextMeasurer.h"
#include "Tessellon/Widgets/Runtime/WatchSources.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"
#include "TessellonCore/DataPaths.h"
#include "Support/EventWait.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tessellon::widgets::testing {

using spec::Glyph;
using spec::Rendered;

// Every character as wide as its bytes; symbols 16 points.
class FixedMeasurer final : public app::TextMeasurer {
public:
    double textWidth(std::string_view text, const app::FontSpec&) const override { return 7.0 * static_cast<double>(text.size()); }
    std::optional<double> symbolWidth(std::string_view, double) const override { return 16.0; }
};

inline std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// One line per thing a glyph shows: "text 15%", "symbol battery.25 red".
inline void describe(const Glyph& glyph, const std::string& slot, std::vector<std::string>& lines)
{
    const auto tint = [](const std::optional<spec::UnicodeText>& text) { return text ? " " + text->str() : std::string(); };
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Glyph::Symbol>)
                lines.push_back(slot + " symbol " + payload.name.str() + tint(payload.tint));
            else if constexpr (std::is_same_v<T, Glyph::Text>)
                lines.push_back(slot + " text " + payload.text.str());
            else if constexpr (std::is_same_v<T, Glyph::Image>)
                lines.push_back(slot + " image " + payload.reference.str());
            else if constexpr (std::is_same_v<T, Glyph::Ring>)
                lines.push_back(slot + " ring " + number(payload.fraction) + tint(payload.tint));
            else if constexpr (std::is_same_v<T, Glyph::Sparkline>)
                lines.push_back(slot + " sparkline " + std::to_string(payload.values.size()));
            else if constexpr (std::is_same_v<T, Glyph::Equalizer>)
                lines.push_back(slot + " equalizer " + (payload.active ? "on" : "off"));
            else if constexpr (std::is_same_v<T, Glyph::Spinner>)
                lines.push_back(slot + " spinner");
            else if constexpr (std::is_same_v<T, Glyph::Tessellons>)
                lines.push_back(slot + " tessellons");
            else if constexpr (std::is_same_v<T, Glyph::Group>)
                for (const auto& member : payload.members)
                    describe(member, slot, lines);
            else
                lines.push_back(slot + " other");
        },
        glyph.payload);
}

// One line per block of the card, rows and stacks opened: "title Battery", "note 45 min left".
inline void describe(const Rendered::Block& block, std::vector<std::string>& lines)
{
    using B = Rendered::Block;
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, B::Text>)
                lines.push_back("text " + payload.text.str());
            else if constexpr (std::is_same_v<T, B::Note>)
                lines.push_back("note " + payload.text.str());
            else if constexpr (std::is_same_v<T, B::Markdown>)
                lines.push_back("markdown " + payload.text.str());
            else if constexpr (std::is_same_v<T, B::Ring>)
                lines.push_back("ring " + number(payload.fraction) + (payload.label ? " " + payload.label->str() : std::string()));
            else if constexpr (std::is_same_v<T, B::Progress>)
                lines.push_back("progress " + number(payload.fraction));
            else if constexpr (std::is_same_v<T, B::Sparkline>)
                lines.push_back("sparkline " + std::to_string(payload.values.size()));
            else if constexpr (std::is_same_v<T, B::Button>)
                lines.push_back("button " + (payload.label ? payload.label->str() : "(" + (payload.symbol ? payload.symbol->str() : "") + ")"));
            else if constexpr (std::is_same_v<T, B::List>)
                for (const auto& row : payload.rows)
                    lines.push_back("row " + row.title.str() + (row.subtitle ? " | " + row.subtitle->str() : std::string()));
            else if constexpr (std::is_same_v<T, B::Input>)
                lines.push_back("input " + payload.placeholder.str() + (payload.searchesWidgets ? " (search)" : ""));
            else if constexpr (std::is_same_v<T, Rendered::Slider>)
                lines.push_back("slider " + number(payload.value) + "/" + number(payload.max) + (payload.ticking ? " ticking" : ""));
            else if constexpr (std::is_same_v<T, B::Equalizer>)
                lines.push_back(std::string("equalizer ") + (payload.active ? "on" : "off"));
            else if constexpr (std::is_same_v<T, B::Image>)
                lines.push_back("image " + payload.reference.str());
            else if constexpr (std::is_same_v<T, B::Tessellons>)
                lines.push_back("tessellons");
            else if constexpr (std::is_same_v<T, B::Row> || std::is_same_v<T, B::Stack>)
                for (const auto& child : payload.children)
                    describe(child, lines);
        },
        block.payload);
}

// A shipped widget under the real runtime on a real island model, the shipped folders as its roots
// and only the widgets under test switched on. Addresses opened and texts copied are kept.
class ShippedFixture : public ::testing::Test {
protected:
    ShippedFixture()
        : widths(measurer)
        , model(nullptr, widths)
    {
        // Each test starts with empty widget storage.
        std::error_code ignored;
        std::filesystem::remove_all(core::DataPaths::widgetData(), ignored);
    }

    void start(std::set<std::string> on, WatchFacilities facilities = {})
    {
        runtime = std::make_unique<WidgetRuntime>(model, nullptr, std::make_unique<WatchSources>(std::move(facilities)));
        host.attach(*runtime);
        runtime->setServices(services);
        host.roots = [] {
            return std::vector<std::filesystem::path>{std::filesystem::path(SHIPPED_WIDGETS) / "library",
                std::filesystem::path(SHIPPED_WIDGETS) / "system"};
        };
        host.context = [this] { return context; };
        host.isEnabled = [on = std::move(on)](const std::string& id) { return on.count(id) > 0; };
        services->openURL = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        services->copyText = [this](const std::string& text) {
            copied.push_back(text);
            return true;
        };
        runtime->reloadIfChanged(true);
        ASSERT_THAT(runtime->errors(), ::testing::IsEmpty());
    }

    // Runs the event loop until `done` holds; false after the time is up.
    static bool waitFor(const std::function<bool()>& done, int milliseconds = 8000)
    {
        return tessellon::testing::waitForEvents(done, milliseconds);
    }

    std::string shown() const
    {
        const auto& active = runtime->active();
        return active ? active->id + "." + active->state : "";
    }

    // What the island draws now, one line per thing shown.
    std::vector<std::string> drawn() const
    {
        std::vector<std::string> lines;
        const auto* content = model.content();
        if (!content)
            return lines;
        const auto& rendered = content->rendered;
        if (rendered.leading)
            describe(*rendered.leading, "leading", lines);
        if (rendered.trailing)
            describe(*rendered.trailing, "trailing", lines);
        if (rendered.expanded) {
            if (rendered.expanded->title)
                lines.push_back("header " + rendered.expanded->title->str());
            for (const auto& block : rendered.expanded->blocks)
                describe(block, lines);
        }
        return lines;
    }
    bool draws(const std::string& line) const
    {
        const auto lines = drawn();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The blocks of the card with rows and stacks opened, for clicking.
    std::vector<const Rendered::Block*> blocks() const
    {
        std::vector<const Rendered::Block*> found;
        std::function<void(const Rendered::Block&)> walk = [&](const Rendered::Block& block) {
            found.push_back(&block);
            if (const auto* row = std::get_if<Rendered::Block::Row>(&block.payload))
                for (const auto& child : row->children)
                    walk(child);
            if (const auto* stack = std::get_if<Rendered::Block::Stack>(&block.payload))
                for (const auto& child : stack->children)
                    walk(child);
        };
        if (const auto* content = model.content(); content && content->rendered.expanded)
            for (const auto& block : content->rendered.expanded->blocks)
                walk(block);
        return found;
    }
    // Clicks the card's button with that label, or "(symbol)" for one without a label; false when
    // there is none.
    bool click(const std::string& label)
    {
        for (const auto* block : blocks())
            if (const auto* button = std::get_if<Rendered::Block::Button>(&block->payload);
                button && (button->label ? button->label->str() : "(" + (button->symbol ? button->symbol->str() : "") + ")") == label) {
                runtime->perform(button->actions, {});
                return true;
            }
        return false;
    }
    // Types into the card's text input and presses Return; false when there is none.
    bool submit(const std::string& text)
    {
        for (const auto* block : blocks())
            if (const auto* input = std::get_if<Rendered::Block::Input>(&block->payload)) {
                runtime->perform(input->actions, {{"text", core::JSONValue(text)}});
                return true;
            }
        return false;
    }
    // Clicks the list row with that title; false when there is none.
    bool pickRow(const std::string& title)
    {
        for (const auto* block : blocks())
            if (const auto* list = std::get_if<Rendered::Block::List>(&block->payload))
                for (const auto& row : list->rows)
                    if (row.title.str() == title) {
                        const auto* object = row.item.object();
                        runtime->perform(row.actions, object ? *object : WidgetRuntime::Values{});
                        return true;
                    }
        return false;
    }

    FixedMeasurer measurer;
    app::GlyphWidths widths;
    app::IslandModel model;
    tessellon::testing::RuntimeHostStub host;
    std::shared_ptr<tessellon::testing::RuntimeServicesStub> services = std::make_shared<tessellon::testing::RuntimeServicesStub>();
    std::unique_ptr<WidgetRuntime> runtime;
    WidgetRuntime::Values context;
    std::vector<std::string> opened;
    std::vector<std::string> copied;
};

// Sets an environment variable for the life of the object, so the widget scripts the runtime
// starts see it; the old value comes back afterwards.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const std::string& value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentScope()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A D-Bus daemon of the test's own, with its address.
class PrivateBus {
public:
    PrivateBus()
        : m_daemon({"/usr/bin/dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--nofork", "--print-address=1"})
    {
        address = m_daemon.readLine().value_or("");
    }
    ~PrivateBus()
    {
        if (m_notifications) {
            m_notifications.reset();
            QDBusConnection::disconnectFromBus(QString::fromStdString(address));
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The watches' notifications on this bus, as the application has them on the session bus:
    // the media players on it among them.
    WatchFacilities facilities()
    {
        if (!m_notifications) {
            const QString name = QString::fromStdString(address);
            m_notifications = std::make_unique<platform::DBusNotifications>(QDBusConnection::connectToBus(name, name));
        }
        WatchFacilities facilities;
        facilities.notifications = m_notifications.get();
        return facilities;
    }
    // Starts a stand-in service on this bus and waits until it owns its name.
    std::unique_ptr<tessellon::testing::BackgroundProcess> standIn(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv{"/usr/bin/python3", STAND_IN_SERVICES};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto service = std::make_unique<tessellon::testing::BackgroundProcess>(argv,
            std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + address});
        if (service->readLine() != "ready")
            return nullptr;
        return service;
    }

    std::string address;

private:
    tessellon::testing::BackgroundProcess m_daemon;
    std::unique_ptr<platform::DBusNotifications> m_notifications;
};

} // namespace tessellon::widgets::testing
