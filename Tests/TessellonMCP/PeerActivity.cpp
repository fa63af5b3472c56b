// SPDX-License-Identifier: MIT
// Fills the data folder named by XDG_DATA_HOME with a morning of activity on 2024-05-14 (UTC) and
// starts one widget-idea run, through the stores the application itself writes with, and prints
// the run's identifier. The protocol peer tests serve that folder to a real client.
#include "IslandSpec/Suggestions.h"
#include "TessellonCore/ActivityFixtures.h"
#include "TessellonCore/DataPaths.h"
#include "TessellonCore/EventStore.h"

#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using tessellon::core::Event;

constexpr std::int64_t nineAM = 1715677200000; // 2024-05-14 09:00:00 UTC
constexpr std::int64_t minute = 60000;

Event event(int minutes, Event::Kind kind, std::string app, std::string window, Event::Payload payload = {},
    std::optional<std::string> url = std::nullopt)
{
    return tessellon::testing::activityEvent(nineAM + minutes * minute, std::move(kind), std::move(app), std::move(window),
        std::move(url), std::move(payload));
}

} // namespace

int main()
{
    using tessellon::core::JSONValue;
    namespace DataPaths = tessellon::core::DataPaths;
    try {
        DataPaths::prepare();
        const std::string billing = "https://billing.example.com/invoices/2041";
        tessellon::core::EventStore(DataPaths::database()).append({
            event(0, Event::Kind::appActivate, "firefox", "Invoice INV-2041 — Billing", {}, billing),
            event(1, Event::Kind::browserURL, "firefox", "Invoice INV-2041 — Billing", {}, billing),
            event(2, Event::Kind::clipboardCopy, "firefox", "Invoice INV-2041 — Billing", {{"text", JSONValue("INV-2041")}}, billing),
            event(3, Event::Kind::appActivate, "org.gnome.Evolution", "New Message"),
            event(4, Event::Kind::clipboardPaste, "org.gnome.Evolution", "New Message", {{"source_app", JSONValue("firefox")}}),
            event(5, Event::Kind::inputTyping, "org.gnome.Evolution", "New Message", {{"keystrokes", JSONValue(42.0)}}),
        });
        tessellon::spec::Suggestions suggestions(DataPaths::suggestions());
        std::cout << suggestions.startRun("Look for widget ideas.", nineAM + 60 * minute) << '\n';
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "peer activity: " << error.what() << '\n';
        return 1;
    }
}
