// SPDX-License-Identifier: MIT
#include "Recorder/AccessibilityWorker.h"
#include "Recorder/BrowserSource.h"
#include "RecorderTesting.h"

#include "Platform/Fake/FakeAccessibility.h"

#include <gtest/gtest.h>

namespace tessellon::recorder {
namespace {

using TabKind = BrowserSource::Tab::Kind;

struct TabCase {
    const char* name;
    const char* bundle;
    std::optional<platform::BrowserWindow> window; // what the browser's window shows; none: no window
    BrowserSource::Tab expected;
};

BrowserSource::Tab tab(TabKind kind, std::optional<std::string> url, std::optional<std::string> name, bool indicator, bool field)
{
    return {kind, std::move(url), true, core::BrowserWindowMarks{std::move(name), indicator, field}};
}

TEST(BrowserSource, ReadsTheAddressFieldAndWhatTheWindowShows)
{
    testing::application();
    const auto window = [](std::optional<const char*> field, const char* name, bool indicator = false) {
        return platform::BrowserWindow{field ? std::optional(QString::fromUtf8(*field)) : std::nullopt, QString::fromUtf8(name), indicator};
    };
    const TabCase cases[] = {
        {"an address", "firefox-esr", window("https://example.com/a", "Page — Mozilla Firefox"),
            tab(TabKind::url, "https://example.com/a", "Page — Mozilla Firefox", false, true)},
        {"the scheme the field hides", "chromium", window("example.com/a?b", "Page - Chromium"),
            tab(TabKind::url, "https://example.com/a?b", "Page - Chromium", false, true)},
        {"a page's source", "chromium", window("view-source:example.com/a", "view-source:example.com/a - Chromium"),
            tab(TabKind::url, "view-source:https://example.com/a", "view-source:example.com/a - Chromium", false, true)},
        {"a local file's path", "chromium", window("/home/me/notes.html", "notes.html - Chromium"),
            tab(TabKind::url, "file:///home/me/notes.html", "notes.html - Chromium", false, true)},
        {"an empty field", "Firefox", window("", "New Tab — Mozilla Firefox"), tab(TabKind::url, std::nullopt, "New Tab — Mozilla Firefox", false, true)},
        {"a search being typed", "chromium", window("how to cook", "Page - Chromium"), tab(TabKind::unknown, std::nullopt, "Page - Chromium", false, true)},
        {"no field", "google-chrome", window(std::nullopt, "Page - Google Chrome"), tab(TabKind::unknown, std::nullopt, "Page - Google Chrome", false, false)},
        {"a private window's indicator", "firefox", window("https://example.com", "Mozilla Firefox Privater Modus", true),
            tab(TabKind::url, "https://example.com", "Mozilla Firefox Privater Modus", true, true)},
        // Its own mode unread, beside a private window of its process: the mark goes along.
        {"a picture in picture beside an incognito window", "chromium",
            platform::BrowserWindow{std::nullopt, QStringLiteral("Picture in picture"), false, false, true},
            {TabKind::unknown, std::nullopt, true, core::BrowserWindowMarks{"Picture in picture", false, false, true}}},
        {"no window", "firefox", std::nullopt, {}},
        {"not a browser", "org.kde.kate", window("https://example.com", "notes.txt"), {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        AccessibilityWorker worker([&entry] {
            auto accessibility = std::make_unique<platform::FakeAccessibility>();
            accessibility->setBrowserWindow(7, entry.window);
            return accessibility;
        });
        BrowserSource browser(worker);
        std::vector<BrowserSource::Tab> answers;
        // Two lookups within the debounce: one read, both answered alike, in order.
        browser.lookUp(entry.bundle, 7, [&](const BrowserSource::Tab& tab) { answers.push_back(tab); });
        browser.lookUp(entry.bundle, 7, [&](const BrowserSource::Tab& tab) { answers.push_back(tab); });
        ASSERT_TRUE(testing::waitFor([&] { return answers.size() == 2; }));
        EXPECT_EQ(answers[0], entry.expected);
        EXPECT_EQ(answers[1], entry.expected);
    }
}

// A browser too slow to be read in one go is read again, going on where the read stopped, until
// its address is read; one that never finishes answers without an address.
TEST(BrowserSource, ReadsASlowBrowserAgainUntilItsAddressIsRead)
{
    testing::application();
    for (const int unfinished : {3, 100}) {
        SCOPED_TRACE(unfinished);
        AccessibilityWorker worker([unfinished] {
            auto accessibility = std::make_unique<platform::FakeAccessibility>();
            accessibility->setBrowserWindow(7, platform::BrowserWindow{QStringLiteral("bank.example/"), QStringLiteral("Bank - Chromium")});
            accessibility->setUnfinishedReads(unfinished);
            return accessibility;
        });
        BrowserSource browser(worker);
        std::optional<BrowserSource::Tab> answer;
        browser.lookUp("chromium", 7, [&](const BrowserSource::Tab& tab) { answer = tab; });
        ASSERT_TRUE(testing::waitFor([&] { return answer.has_value(); }, std::chrono::seconds(5)));
        if (unfinished == 3) {
            EXPECT_EQ(answer->kind, TabKind::url);
            EXPECT_EQ(answer->url, "https://bank.example/");
        } else {
            EXPECT_EQ(answer->kind, TabKind::unknown);
            EXPECT_FALSE(answer->marks.addressField);
        }
    }
}

} // namespace
} // namespace tessellon::recorder
