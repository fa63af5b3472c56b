// SPDX-License-Identifier: MIT
#include "Platform/BrowserProcesses.h"

#include <gtest/gtest.h>

#include <QProcess>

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
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::epiphany, 0));
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, 0));
}

} // namespace
