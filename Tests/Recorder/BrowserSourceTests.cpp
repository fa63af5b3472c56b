// SPDX-License-Identifier: MIT
#include "Recorder/AccessibilityWorker.h"
#include "Recorder/BrowserSource.h"
#include "RecorderTesting.h"

#include "Platform/Fake/FakeAccessibility.h"

#include <gtest/gtest.h>

namespace tessellon::recorder {
namespace {

using Kind = BrowserSource::Tab::Kind;

struct TabCase {
    const char* name;
    const char* bundle;
    const char* windowName;
    std::optional<const char*> field; // the address field's text; none: no field
    BrowserSource::Tab expected;
};

TEST(BrowserSource, ReadsTheAddressFieldAndTellsAnIncognitoWindow)
{
    testing::application();
    const TabCase cases[] = {
        {"an address", "firefox-esr", "Page — Mozilla Firefox", "https://example.com/a", {Kind::url, "https://example.com/a"}},
        {"the scheme the field hides", "chromium", "Page - Chromium", "example.com/a?b", {Kind::url, "https://example.com/a?b"}},
        {"an empty field", "Firefox", "New Tab — Mozilla Firefox", "", {Kind::url, std::nullopt}},
        {"a search being typed", "chromium", "Page - Chromium", "how to cook", {Kind::unknown, std::nullopt}},
        {"no field", "google-chrome", "Page - Google Chrome", std::nullopt, {Kind::unknown, std::nullopt}},
        {"Chromium's incognito window", "chromium", "Page - Chromium (Incognito)", "https://example.com", {Kind::privateWindow, std::nullopt}},
        {"the marker means nothing to Firefox", "firefox", "Page (Incognito)", "https://example.com", {Kind::url, "https://example.com"}},
        {"not a browser", "org.kde.kate", "notes.txt", "https://example.com", {Kind::unknown, std::nullopt}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        AccessibilityWorker worker([&entry] {
            auto accessibility = std::make_unique<platform::FakeAccessibility>();
            platform::AccessibleElement window;
            window.role = QStringLiteral("AXWindow");
            window.name = QString::fromUtf8(entry.windowName);
            accessibility->setWindow(7, {window});
            if (entry.field)
                accessibility->setAddress(QString::fromUtf8(*entry.field));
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

} // namespace
} // namespace tessellon::recorder
