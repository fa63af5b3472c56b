// SPDX-License-Identifier: MIT
#include "Platform/BrowserProcesses.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <tuple>

using namespace tessellon::platform;
using tessellon::core::BrowserFamily;

namespace {

TEST(BrowserProcesses, GnomeWebsPrivateInstancesByTheirArguments)
{
    const std::pair<QStringList, bool> cases[] = {
        {{QStringLiteral("--incognito-mode"), QStringLiteral("https://bank.example")}, true},
        {{QStringLiteral("https://bank.example"), QStringLiteral("--private-instance")}, true},
        {{QStringLiteral("--automation-mode")}, true},
        {{QStringLiteral("-i")}, true},
        {{QStringLiteral("-p")}, true},
        {{QStringLiteral("-np")}, true},
        {{QStringLiteral("-l/home/pia/session.xml")}, false},
        {{QStringLiteral("--new-window"), QStringLiteral("https://bank.example")}, false},
        {{QStringLiteral("--application-mode"), QStringLiteral("--profile=/home/u/.local/share/app")}, false},
        {{QStringLiteral("--"), QStringLiteral("-i")}, false},
        {{}, false},
    };
    for (const auto& [arguments, private_] : cases)
        EXPECT_EQ(BrowserProcesses::epiphanyArgumentsPrivate(arguments), private_) << arguments.join(QLatin1Char(' ')).toStdString();
}

// Private-mode options of every family, as each browser's option parser takes them.
TEST(BrowserProcesses, PrivateModeOptionsOfEveryFamily)
{
    struct Case {
        BrowserFamily family;
        QStringList commandLine;
        bool private_;
    };
    const auto words = [](const char* line) { return QString::fromLatin1(line).split(QLatin1Char(' ')); };
    const Case cases[] = {
        {BrowserFamily::other, words("falkon --private-browsing"), true},
        {BrowserFamily::other, words("/usr/bin/falkon -i https://bank.example"), true},
        {BrowserFamily::other, words("falkon -ei"), true},
        {BrowserFamily::other, words("falkon -e"), false},
        {BrowserFamily::other, words("falkon --new-window https://example.com"), false},
        {BrowserFamily::other, words("falkon -- -i"), false},
        {BrowserFamily::other, words("konqueror -ei"), false},
        {BrowserFamily::other, words("konqueror -i"), true},
        {BrowserFamily::other, words("konqueror --private"), true},
        {BrowserFamily::other, words("midori -private"), true},
        {BrowserFamily::chromium, words("chromium --incognito"), true},
        {BrowserFamily::chromium, words("chromium --INCOGNITO https://bank.example"), true},
        {BrowserFamily::chromium, words("microsoft-edge --inprivate"), true},
        {BrowserFamily::chromium, words("chromium -i"), false},
        {BrowserFamily::chromium, words("chromium --incognito-mode-off"), false},
        {BrowserFamily::chromium, words("chromium https://example.com/--incognito"), false},
        {BrowserFamily::firefox, words("firefox-esr -private-window https://bank.example"), true},
        {BrowserFamily::firefox, words("firefox --private-window=https://bank.example"), true},
        {BrowserFamily::firefox, words("firefox -P private"), false},
        {BrowserFamily::firefox, words("firefox --new-window"), false},
        {BrowserFamily::epiphany, words("epiphany -i"), true},
        {BrowserFamily::none, words("falkon -i"), false},
        {BrowserFamily::other, {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BrowserProcesses::privateModeArguments(c.family, c.commandLine), c.private_)
            << c.commandLine.join(QLatin1Char(' ')).toStdString();
    }
    const std::tuple<const char*, const char*, bool> classes[] = {
        {"falkon", "Falkon Browser (Private Window)", true},
        {"Incognito", "Chromium", true},
        {"falkon", "Falkon", false},
        {"Navigator", "firefox-esr", false},
        {"", "", false},
    };
    for (const auto& [instance, windowClass, private_] : classes)
        EXPECT_EQ(BrowserProcesses::windowClassPrivate(QString::fromLatin1(instance), QString::fromLatin1(windowClass)), private_) << windowClass;
}

// Read from a running process's command line; one that can't be read is private.
TEST(BrowserProcesses, TellsARunningGnomeWebByItsCommandLine)
{
    const auto runs = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(60)")} + arguments);
        EXPECT_TRUE(process.waitForReadyRead());
        const bool epiphany = BrowserProcesses::runsPrivately(BrowserFamily::epiphany, process.processId());
        const bool other = BrowserProcesses::runsPrivately(BrowserFamily::other, process.processId());
        EXPECT_FALSE(other) << "only GNOME Web's arguments count";
        process.kill();
        process.waitForFinished();
        return epiphany;
    };
    EXPECT_TRUE(runs({QStringLiteral("--incognito-mode")}));
    EXPECT_FALSE(runs({QStringLiteral("https://example.com")}));
    // Every family's own options, read from the process.
    QProcess incognito;
    incognito.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(60)"), QStringLiteral("--private-browsing")});
    ASSERT_TRUE(incognito.waitForReadyRead());
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::other, incognito.processId()));
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, incognito.processId()));
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::none, incognito.processId()));
    incognito.kill();
    incognito.waitForFinished();
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::epiphany, 0));
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, 0));
}

} // namespace
