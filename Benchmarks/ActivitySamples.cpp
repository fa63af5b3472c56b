// SPDX-License-Identifier: MIT
#include "ActivitySamples.h"

#include "TessellonCore/EventStore.h"

#include <unicode/timezone.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <array>
#include <random>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace tessellon::benchmarks {

namespace {

using core::Event;
using core::JSONValue;
using Kind = Event::Kind;

constexpr std::int64_t hourMs = 3600000;

const std::array<const char*, 20> apps = {"org.mozilla.firefox", "code", "org.gnome.Terminal", "slack",
    "thunderbird", "org.gnome.Nautilus", "libreoffice-writer", "obsidian", "spotify", "zoom",
    "org.gnome.Calculator", "gimp", "discord", "signal", "jetbrains-clion", "org.kde.okular", "chromium",
    "evince", "org.gnome.TextEditor", "keepassxc"};

const std::array<const char*, 40> words = {"project", "meeting", "invoice", "report", "draft", "review", "budget",
    "release", "notes", "design", "server", "deploy", "customer", "schedule", "summary", "question", "answer",
    "update", "window", "timeline", "search", "activity", "widget", "island", "calendar", "message", "thread",
    "commit", "branch", "issue", "merge", "build", "test", "benchmark", "profile", "memory", "latency", "query",
    "result", "quarterly"};

class Generator {
public:
    explicit Generator(std::uint64_t seed) : m_random(seed) {}

    int pick(int n) { return static_cast<int>(m_random() % static_cast<std::uint64_t>(n)); }

    std::string phrase(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += (pick(12) == 0) ? "\n" : " ";
            text += words[static_cast<std::size_t>(pick(static_cast<int>(words.size())))];
        }
        return text;
    }

private:
    std::mt19937_64 m_random;
};

} // namespace

std::vector<Event> syntheticActivity(std::int64_t start, int days, std::size_t count)
{
    Generator random(20240610);
    std::vector<Event> events;
    events.reserve(count);
    const std::size_t perDay = (count + static_cast<std::size_t>(days) - 1) / static_cast<std::size_t>(days);
    // Ten working hours from 08:00, minus an hour's lunch, give the day's events their spacing.
    const std::int64_t workMs = 10 * hourMs;
    const std::int64_t step = std::max<std::int64_t>(1, workMs / static_cast<std::int64_t>(perDay));

    std::string app = apps[0];
    std::string window = "Start";
    std::string url;
    for (int day = 0; day < days && events.size() < count; ++day) {
        const std::int64_t dayStart = start + day * 24 * hourMs;
        std::int64_t t = dayStart + 8 * hourMs;
        const auto push = [&](Kind kind, Event::Payload payload = {}, bool withContext = true) {
            Event event;
            event.ts = t;
            event.mono = static_cast<std::uint64_t>(t - start) * 1000000;
            event.bootID = "synthetic-boot";
            event.kind = std::move(kind);
            if (withContext) {
                event.appBundle = app;
                event.window = window;
                if (!url.empty())
                    event.url = url;
            }
            event.payload = std::move(payload);
            events.push_back(std::move(event));
        };
        push(Kind::systemWake);
        std::int64_t nextHeartbeat = t + hourMs;
        bool lunched = false;
        for (std::size_t i = 1; i + 1 < perDay && events.size() + 1 < count; ++i) {
            t += step / 2 + random.pick(static_cast<int>(step));
            if (!lunched && t > dayStart + 12 * hourMs) {
                lunched = true;
                push(Kind::idleStart, {{"idle_ms", 120000}});
                t += hourMs;
                push(Kind::idleEnd);
                continue;
            }
            if (t >= nextHeartbeat) {
                nextHeartbeat += hourMs;
                push(Kind::recorderHeartbeat, {{"rss_mb", 80 + random.pick(20)}});
                continue;
            }
            const int roll = random.pick(1000);
            if (roll < 70) {
                app = apps[static_cast<std::size_t>(random.pick(random.pick(4) == 0 ? 20 : 6))];
                window = random.phrase(2 + random.pick(3));
                url = app == "org.mozilla.firefox" || app == "chromium"
                    ? "https://www." + random.phrase(1) + ".example.com/" + random.phrase(1) : "";
                push(Kind::appActivate);
            } else if (roll < 160) {
                window = random.phrase(2 + random.pick(3));
                push(random.pick(2) ? Kind::windowTitle : Kind::windowFocus);
            } else if (roll < 200 && !url.empty()) {
                url = "https://docs." + random.phrase(1) + ".example.org/" + random.phrase(1) + "?page="
                    + std::to_string(random.pick(50));
                push(Kind::browserURL, {{"prev", "https://example.com/"}, {"tab_title", window}});
            } else if (roll < 460) {
                const int keys = 1 + random.pick(120);
                push(Kind::inputTyping,
                    {{"keystrokes", keys}, {"deletes", random.pick(keys / 5 + 1)}, {"duration_ms", keys * 180}});
            } else if (roll < 700) {
                push(Kind::inputClick,
                    {{"target", JSONValue::object({{"role", "button"}, {"description", random.phrase(1)}})},
                        {"x", random.pick(1920)}, {"y", random.pick(1080)}});
            } else if (roll < 800) {
                push(Kind::inputScroll, {{"dy", random.pick(40) - 20}, {"duration_ms", 200 + random.pick(2000)}});
            } else if (roll < 850) {
                static const std::array<const char*, 6> shortcuts = {"ctrl+c", "ctrl+v", "ctrl+s", "ctrl+t",
                    "ctrl+shift+p", "alt+tab"};
                push(Kind::inputShortcut, {{"keys", shortcuts[static_cast<std::size_t>(random.pick(6))]}});
            } else if (roll < 870) {
                push(Kind::clipboardCopy, {{"text", random.phrase(3 + random.pick(20))}});
            } else if (roll < 890) {
                push(Kind::clipboardPaste,
                    {{"source_app", apps[static_cast<std::size_t>(random.pick(6))]}});
            } else if (roll < 920) {
                push(Kind::screenshot, {{"ocr_text", random.phrase(80 + random.pick(200))}});
            } else if (roll < 921) {
                push(Kind::idleStart, {{"idle_ms", 120000}});
                t += 60000 + random.pick(540000);
                push(Kind::idleEnd);
            } else if (roll < 945) {
                push(Kind(std::string("widget.opened")), {{"widget", "clock"}, {"state", "main"}});
            } else {
                const int keys = 1 + random.pick(40);
                push(Kind::inputTyping, {{"keystrokes", keys}, {"deletes", 0}, {"duration_ms", keys * 150}});
            }
        }
        push(Kind::systemSleep);
    }
    return events;
}

namespace {

void makeDatabase(const std::filesystem::path& path, std::int64_t start, int days, std::size_t count)
{
    core::EventStore store(path);
    const auto events = syntheticActivity(start, days, count);
    for (std::size_t i = 0; i < events.size(); i += 1000) {
        const auto end = std::min(events.size(), i + 1000);
        store.append(std::vector<core::Event>(events.begin() + static_cast<std::ptrdiff_t>(i),
            events.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    for (const char* app : {"code", "slack", "org.mozilla.firefox"})
        store.upsertApp(app, std::string(app) + " app", std::nullopt, std::nullopt);
}

} // namespace

std::filesystem::path sampleDatabase(const std::string& fileName, std::int64_t start, int days, std::size_t count)
{
    const char* folder = std::getenv("TESSELLON_BENCHMARK_FOLDER");
    const auto path = std::filesystem::path(folder ? folder : std::filesystem::temp_directory_path().string()) / fileName;
    if (std::filesystem::exists(path))
        return path;
    const auto partial = std::filesystem::path(path).concat(".partial");
    std::filesystem::remove(partial);
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            makeDatabase(partial, start, days, count);
            std::_Exit(0);
        } catch (const std::exception& error) {
            std::cerr << error.what() << '\n';
            std::_Exit(1);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    std::filesystem::rename(partial, path);
    for (const char* companion : {"-wal", "-shm"})
        std::filesystem::remove(std::filesystem::path(partial).concat(companion));
    return path;
}

std::size_t eventCount(std::size_t fallback)
{
    const char* set = std::getenv("BENCHMARK_EVENTS");
    const unsigned long long count = set ? std::strtoull(set, nullptr, 10) : 0;
    return count > 0 ? std::size_t(count) : fallback;
}

void useBerlinTime()
{
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
}

} // namespace tessellon::benchmarks
