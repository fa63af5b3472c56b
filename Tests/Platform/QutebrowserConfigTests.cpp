// SPDX-License-Identifier: MIT
#include "Platform/QutebrowserConfig.h"

#include <gtest/gtest.h>

#include "Platform/BrowserProcesses.h"
#include "Support/TestSeed.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>

#include <time.h>

using namespace tessellon::platform;

namespace qutebrowser_config {

QStringList words(const char* line)
{
    return QString::fromLatin1(line).split(QLatin1Char(' '));
}

// What :restart passes: the parser's whole namespace as JSON, in place of the command line's.
TEST(Qutebrowser, RestartsJsonArgumentsTakeThePlaceOfTheCommandLines)
{
    const QString restarted = QStringLiteral(R"({"basedir": null, "config_py": null, "version": false, "temp_settings": %1, )"
                                             R"("session": null, "override_restore": true, "target": %2, "backend": null, )"
                                             R"("url": [], "command": [], "json_args": null, "temp_basedir": false, )"
                                             R"("temp_basedir_restarted": false, "debug_flags": []})");
    struct Case {
        const char* name;
        QStringList before; // the words before --json-args
        QString settings;
        QString target;
        bool private_;
    };
    const Case cases[] = {
        {"private browsing set by -s", {}, QStringLiteral(R"([["content.private_browsing", "true"]])"), QStringLiteral("null"), true},
        {"set among others", {}, QStringLiteral(R"([["zoom.default", "150%"], ["content.private_browsing", "Yes"]])"),
            QStringLiteral("null"), true},
        {"a private window as the target", {}, QStringLiteral("[]"), QStringLiteral(R"("private-window")"), true},
        {"normal", {}, QStringLiteral("[]"), QStringLiteral(R"("window")"), false},
        {"set false", {}, QStringLiteral(R"([["content.private_browsing", "false"]])"), QStringLiteral("null"), false},
        // The JSON's list is the one the program runs with.
        {"the command line's setting replaced", words("-s content.private_browsing true"), QStringLiteral("[]"), QStringLiteral("null"), false},
        {"the command line's target replaced", words("--target private-window"), QStringLiteral("[]"), QStringLiteral("null"), false},
    };
    for (const auto& c : cases) {
        QStringList arguments = c.before;
        arguments << QStringLiteral("--json-args") << restarted.arg(c.settings, c.target);
        EXPECT_EQ(BrowserProcesses::qutebrowserArgumentsPrivate(arguments), c.private_) << c.name;
        // As the restarted program's command line: Python running qutebrowser's module.
        const QStringList commandLine = QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral("-m"), QStringLiteral("qutebrowser")}
            + arguments;
        EXPECT_EQ(BrowserProcesses::privateModeArguments(tessellon::core::BrowserFamily::other, commandLine), c.private_) << c.name;
    }
    // Folders from the JSON: the restarted temporary base folder is read as a base folder.
    const auto start = BrowserProcesses::qutebrowserStart(
        {QStringLiteral("--json-args"), QStringLiteral(R"({"basedir": "/tmp/qutebrowser-basedir-x1", "temp_basedir": false, "config_py": "/c.py"})")});
    EXPECT_EQ(start.basedir, QStringLiteral("/tmp/qutebrowser-basedir-x1"));
    EXPECT_EQ(start.configPy, QStringLiteral("/c.py"));
    EXPECT_FALSE(start.temporaryBasedir);
    EXPECT_EQ(BrowserProcesses::qutebrowserStart(words("-T -B base --config-py=x.py")).basedir, QStringLiteral("base"));
    EXPECT_TRUE(BrowserProcesses::qutebrowserStart(words("-T -B base")).temporaryBasedir);
    // JSON the program refuses: nothing is known of what runs.
    for (const char* broken : {"{", "[]", "\"private\""})
        EXPECT_TRUE(BrowserProcesses::qutebrowserArgumentsPrivate({QStringLiteral("--json-args"), QString::fromLatin1(broken)})) << broken;
    EXPECT_FALSE(BrowserProcesses::qutebrowserCommandLine(words("/usr/bin/python3 /home/u/other.py --json-args {}")).has_value());
    EXPECT_TRUE(BrowserProcesses::qutebrowserArgumentsPrivate(
        {QStringLiteral("--json-args"), QStringLiteral(R"({"temp_settings": [["content.private_browsing", true]]})")}));
}

// The namespace's other entries, drawn at random in any order and with any values, never make a
// start private; the private setting or target among them always does.
TEST(Qutebrowser, RestartsJsonArgumentsWithRandomEntries)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const char* keys[] = {"basedir", "config_py", "version", "session", "override_restore", "backend", "url", "command",
        "json_args", "temp_basedir", "temp_basedir_restarted", "debug_flags", "loglevel", "qt_flag", "qt_arg", "nowindow"};
    const char* values[] = {"null", "true", "false", "[]", "\"window\"", "\"private\"", "[\"https://example.com/private-window\"]", "3"};
    const QString normalSettings = QStringLiteral(R"("temp_settings": [["content.javascript.enabled", "true"], ["zoom.default", "1"]])");
    const QString privateSettings = QStringLiteral(R"("temp_settings": [["zoom.default", "1"], ["content.private_browsing", "on"]])");
    for (int round = 0; round < 100; ++round) {
        QStringList others;
        for (const char* key : keys) {
            if (random() % 2)
                others << QStringLiteral("\"%1\": %2").arg(QLatin1String(key), QLatin1String(values[random() % std::size(values)]));
        }
        const QString normalTarget = QStringLiteral(R"("target": "%1")").arg(QLatin1String(random() % 2 ? "tab" : "window"));
        const auto json = [&](const QString& settings, const QString& target) -> QString {
            QStringList entries = others;
            entries << settings << target;
            std::shuffle(entries.begin(), entries.end(), random);
            return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
        };
        for (const auto& [text, private_] : {std::pair(json(normalSettings, normalTarget), false),
                 std::pair(json(privateSettings, normalTarget), true),
                 std::pair(json(normalSettings, QStringLiteral(R"("target": "private-window")")), true)})
            EXPECT_EQ(BrowserProcesses::qutebrowserArgumentsPrivate({QStringLiteral("--json-args"), text}), private_) << text.toStdString();
    }
}

TEST(Qutebrowser, PrivateBrowsingInConfigPy)
{
    const std::pair<const char*, bool> cases[] = {
        {"c.content.private_browsing = True\n", true},
        {"c.content.private_browsing=True", true},
        {"config.set('content.private_browsing', True)\n", true},
        {"config.set(\"content.private_browsing\", True)", true},
        {"config.load_autoconfig()\nc.content.private_browsing = False\n", false},
        {"c.content.private_browsing = True\nc.content.private_browsing = False\n", false},
        {"c.content.private_browsing = False\nconfig.set('content.private_browsing', True)\n", true},
        {"# c.content.private_browsing = True\n", false},
        {"c.zoom.default = '125%'  # not private_browsing\n", false},
        {"c.content.javascript.enabled = True\nc.url.start_pages = ['https://example.com/private_browsing']\n", true},
        // Set some way not read here: taken as set.
        {"c.content.private_browsing = os.environ.get('PRIVATE') == '1'\n", true},
        {"setattr(c.content, 'private_browsing', True)\n", true},
        {"for option in ['content.private_browsing']:\n    config.set(option, True)\n", true},
        {"", false},
        {"c.tabs.position = 'left'\n", false},
    };
    for (const auto& [text, private_] : cases)
        EXPECT_EQ(QutebrowserConfig::configPyPrivate(text), private_) << text;
    // Sourced files are read as part of it, by their path as written.
    const std::map<QString, std::string> files = {
        {QStringLiteral("private.py"), "c.content.private_browsing = True\n"},
        {QStringLiteral("loop.py"), "config.source('loop.py')\n"},
        {QStringLiteral("plain.py"), "c.tabs.position = 'left'\n"},
    };
    const auto source = [&](const QString& path) -> std::optional<std::string> {
        const auto found = files.find(path);
        return found == files.end() ? std::nullopt : std::optional(found->second);
    };
    EXPECT_TRUE(QutebrowserConfig::configPyPrivate("config.source('private.py')\n", source));
    EXPECT_FALSE(QutebrowserConfig::configPyPrivate("config.source('plain.py')\nconfig.source('missing.py')\n", source));
    EXPECT_TRUE(QutebrowserConfig::configPyPrivate("config.source('loop.py')\n", source)) << "a chain too deep to follow";

    EXPECT_TRUE(QutebrowserConfig::configPyLoadsAutoconfig("config.load_autoconfig()\n"));
    EXPECT_TRUE(QutebrowserConfig::configPyLoadsAutoconfig("config.load_autoconfig(True)\n"));
    EXPECT_FALSE(QutebrowserConfig::configPyLoadsAutoconfig("config.load_autoconfig(False)\n"));
    EXPECT_FALSE(QutebrowserConfig::configPyLoadsAutoconfig("# config.load_autoconfig()\nc.tabs.position = 'left'\n"));
}

// A setting that may or may not run (under if or else, in a loop or a function), or a file sourced
// by an expression, is not known: private, unless it could not change the value.
TEST(Qutebrowser, SettingsInBlocksAndSourcedExpressionsCountPrivate)
{
    const std::map<QString, std::string> files = {
        {QStringLiteral("private.py"), "c.content.private_browsing = True\n"},
        {QStringLiteral("plain.py"), "c.tabs.position = 'left'\n"},
    };
    const auto source = [&](const QString& path) -> std::optional<std::string> {
        const auto found = files.find(path);
        return found == files.end() ? std::nullopt : std::optional(found->second);
    };
    const std::pair<const char*, bool> cases[] = {
        {"if host == 'work':\n    c.content.private_browsing = True\nelse:\n    c.content.private_browsing = False\n", true},
        {"if x:\n    config.set('content.private_browsing', True)\n", true},
        {"if x:\n\tc.content.private_browsing = False\n", false},
        {"def private():\n    c.content.private_browsing = True\n", true},
        {"c.content.private_browsing = True\nif x:\n    c.content.private_browsing = False\n", true},
        // A later setting outside any block holds whatever the block did.
        {"if x:\n    c.content.private_browsing = True\nc.content.private_browsing = False\n", false},
        {"if x: c.content.private_browsing = False\n", true},
        {"c.content.private_browsing = False; c.tabs.position = 'left'\n", true},
        {"config.source(name)\n", true},
        {"config.source('pri' + 'vate.py')\n", true},
        {"config.source(f'{name}.py')\n", true},
        {"load = config.source\nload('private.py')\n", true},
        {"source('private.py')\n", true},
        {"if x:\n    config.source('private.py')\n", true},
        {"if x:\n    config.source('plain.py')\n", false},
        {"config.source('plain.py')\nc.url.start_pages = ['https://example.com/source']\n", false},
        {"config.source('private.py')\nc.content.private_browsing = False\n", false},
    };
    for (const auto& [text, private_] : cases)
        EXPECT_EQ(QutebrowserConfig::configPyPrivate(text, source), private_) << text;
}

// Each file is read once for each value the setting has where it is sourced, within a budget of
// bytes and time; a line of any length is scanned at once.
TEST(Qutebrowser, ConfigPyCostsLittleWhateverItHolds)
{
    std::map<QString, std::string> files;
    std::map<QString, int> reads;
    const auto source = [&](const QString& path) -> std::optional<std::string> {
        ++reads[path];
        const auto found = files.find(path);
        return found == files.end() ? std::nullopt : std::optional(found->second);
    };
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += "config.source('config.py')\n";
    files[QStringLiteral("config.py")] = ten;
    // A chain of seven files, each sourcing the next ten times: 10^6 reads if each is read again.
    for (int i = 0; i < 6; ++i) {
        std::string text;
        for (int k = 0; k < 10; ++k)
            text += "config.source('f" + std::to_string(i + 1) + ".py')\n";
        files[QStringLiteral("f%1.py").arg(i)] = text;
    }
    files[QStringLiteral("f6.py")] = "c.tabs.position = 'left'\n";
    const std::string line(400 * 1024, ' ');
    const std::string longWord(400 * 1024, 'a');
    const std::pair<std::string, bool> cases[] = {
        {ten, true},
        {"config.source('f0.py')\n", false},
        {"config.set('content.private_browsing', False" + line + ")\n", false},
        {"config.set('content.private_browsing', True" + line + ")\n", true},
        {"config.set('content.private_browsing', False, '" + longWord + "'" + line + "\n", true},
        {"config.set('content.private_browsing'," + line + "(" + line + "\n", true},
        {"c.content.private_browsing =" + line + "False" + line + ";" + line + "\n", false},
        {"config.source(" + line + "'" + longWord + "'" + line + "\n", true},
        {"config.load_autoconfig(" + line + "\nc.tabs.position = 'left'\n", false},
    };
    // The reader's own processor time: on a busy machine the time that passes holds the other
    // programs' turns too.
    const auto threadTime = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    for (const auto& [text, private_] : cases) {
        reads.clear();
        const auto begun = threadTime();
        EXPECT_EQ(QutebrowserConfig::configPyPrivate(text, source), private_) << text.substr(0, 80);
        (void)QutebrowserConfig::configPyLoadsAutoconfig(text);
        EXPECT_LT(threadTime() - begun, std::chrono::milliseconds(500)) << text.substr(0, 80);
        for (const auto& [file, count] : reads)
            EXPECT_LE(count, 2) << file.toStdString() << " was read again";
    }
    // Past the budget of bytes: not known.
    const std::string big = "c.tabs.position = 'left'\n" + std::string(3 * 1024 * 1024, '#') + "\n";
    files = {{QStringLiteral("a.py"), big}, {QStringLiteral("b.py"), big}, {QStringLiteral("c.py"), big}};
    EXPECT_FALSE(QutebrowserConfig::configPyPrivate("config.source('a.py')\nconfig.source('b.py')\n", source));
    EXPECT_TRUE(QutebrowserConfig::configPyPrivate("config.source('a.py')\nconfig.source('b.py')\nconfig.source('c.py')\n", source));
}

TEST(Qutebrowser, PrivateBrowsingInAutoconfig)
{
    const std::pair<const char*, bool> cases[] = {
        // As :set writes it.
        {"# If a config.py file exists, this file is ignored unless it's explicitly loaded\n"
         "config_version: 2\nsettings:\n  content.private_browsing:\n    global: true\n",
            true},
        {"config_version: 2\nsettings:\n  content.private_browsing:\n    global: false\n  zoom.default:\n    global: 150%\n", false},
        {"config_version: 2\nsettings:\n  'content.private_browsing':\n    global: yes\n", true},
        {"config_version: 2\nsettings:\n  content.private_browsing:\n    global: false\n    https://example.com/*: true\n", true},
        {"config_version: 2\nsettings:\n  content.private_browsing:\n    global: false\n  tabs.position:\n    global: true\n", false},
        {"config_version: 2\nsettings:\n  content.private_browsing:  # on\n    global: Off\n", false},
        // The first version's form.
        {"global:\n  content.private_browsing: true\n", true},
        {"global:\n  content.private_browsing: False\n", false},
        // Written some other way: taken as set.
        {"settings: {content.private_browsing: {global: true}}\n", true},
        {"settings:\n  content.private_browsing:\n    global: 'false'\n", true},
        {"config_version: 2\nsettings: {}\n", false},
        {"", false},
    };
    for (const auto& [text, private_] : cases)
        EXPECT_EQ(QutebrowserConfig::autoconfigPrivate(text), private_) << text;
}

// Other settings with random names and values never read as private browsing; the setting itself
// set true among them always does.
TEST(Qutebrowser, OnlyTheSettingCounts)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const char* values[] = {"true", "false", "yes", "on", "'left'", "150%", "[]", "1"};
    for (int round = 0; round < 50; ++round) {
        std::string yaml = "config_version: 2\nsettings:\n";
        std::string python;
        for (int i = 0, n = 1 + int(random() % 8); i < n; ++i) {
            std::string name = "content.";
            for (int k = 0, m = 1 + int(random() % 12); k < m; ++k)
                name += char('a' + random() % 26);
            const char* value = values[random() % std::size(values)];
            yaml += "  " + name + ":\n    global: " + value + "\n";
            python += "c." + name + " = " + value + "\n";
        }
        EXPECT_FALSE(QutebrowserConfig::autoconfigPrivate(yaml)) << yaml;
        EXPECT_FALSE(QutebrowserConfig::configPyPrivate(python)) << python;
        EXPECT_TRUE(QutebrowserConfig::autoconfigPrivate(yaml + "  content.private_browsing:\n    global: true\n")) << yaml;
        EXPECT_TRUE(QutebrowserConfig::configPyPrivate(python + "c.content.private_browsing = True\n")) << python;
    }
}

} // namespace qutebrowser_config
