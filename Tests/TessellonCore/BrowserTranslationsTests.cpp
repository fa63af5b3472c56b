// SPDX-License-Identifier: MIT
#include "TessellonCore/PrivateSites.h"

#include "Support/ChildProcess.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tessellon::core::BrowserFamily;
using tessellon::core::BrowserWindowMarks;
using tessellon::core::WindowPrivacy;

struct Browser {
    const char* name;
    // The verdict on a window of this browser: its title, and what its accessibility tree names it.
    WindowPrivacy (*privacy)(const std::string& title, const std::string& name);
};

const Browser browsers[] = {
    // Chromium marks an incognito window in its accessible name only.
    {"chromium", [](const std::string& title, const std::string& name) {
         const BrowserWindowMarks marks{name, false, true};
         return tessellon::core::browserWindowPrivacy(BrowserFamily::chromium, title, &marks);
     }},
    {"firefox", [](const std::string& title, const std::string&) {
         return tessellon::core::browserWindowPrivacy(BrowserFamily::firefox, title);
     }},
    // Known by its desktop entry alone.
    {"falkon", [](const std::string& title, const std::string&) {
         return tessellon::core::browserWindowPrivacy(BrowserFamily::other, title, nullptr,
             {"org.kde.falkon", "Falkon", "Falkon-Browser"});
     }},
};

void PrintTo(const Browser& browser, std::ostream* out)
{
    *out << browser.name;
}

class BrowserTranslations : public ::testing::TestWithParam<Browser> {};

// Every language the installed browser ships, read from its own translation files: a page's title
// in a private window as the browser writes it is private, the same in a normal window is normal.
TEST_P(BrowserTranslations, TellsPrivateWindowsInEveryShippedLanguage)
{
    const Browser& browser = GetParam();
    const auto read = tessellon::testing::runProcess(
        {"/usr/bin/python3", TESSELLON_SOURCE_DIR "/Tests/TessellonCore/browser_private_titles.py", browser.name}, "");
    ASSERT_EQ(read.exitCode, 0) << read.err;
    std::istringstream lines(read.out);
    std::size_t languages = 0;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 2 && fields[0] == "missing")
            GTEST_SKIP() << fields[1] << " are not installed";
        ASSERT_EQ(fields.size(), 3u) << line;
        const std::string& language = fields[0];
        const std::string& privateTitle = fields[1];
        const std::string& normalTitle = fields[2];
        // Chromium's title is that of a normal window; its name carries the marker.
        const std::string& title = std::string(browser.name) == "chromium" ? normalTitle : privateTitle;
        EXPECT_EQ(browser.privacy(title, privateTitle), WindowPrivacy::privateWindow) << browser.name << " " << language << ": " << privateTitle;
        EXPECT_EQ(browser.privacy(normalTitle, normalTitle), WindowPrivacy::normal) << browser.name << " " << language << ": " << normalTitle;
        ++languages;
    }
    EXPECT_GT(languages, 1u) << "no languages read for " << browser.name;
}

INSTANTIATE_TEST_SUITE_P(PrivateWindowWords, BrowserTranslations, ::testing::ValuesIn(browsers),
    [](const ::testing::TestParamInfo<Browser>& param) { return std::string(param.param.name); });

} // namespace
