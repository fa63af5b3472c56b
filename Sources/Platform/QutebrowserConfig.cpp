// SPDX-License-Identifier: MIT
#include "Platform/QutebrowserConfig.h"

#include "IslandSpec/FileBytes.h"
#include "Platform/ProcessRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

namespace tessellon::platform::QutebrowserConfig {

namespace {

constexpr std::uintmax_t maxConfigBytes = 4 * 1024 * 1024;
constexpr int maxSourced = 8;
constexpr std::string_view settingName = "content.private_browsing";

QString configText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A Python line without its comment: from a '#' outside quotes.
QString withoutPythonComment(const QString& line)
{
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!quote.isNull()) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('#')) {
            return line.left(i);
        }
    }
    return line;
}

// A Python value as qutebrowser takes it for a boolean setting; none for an expression.
std::optional<bool> pythonTruth(QString value)
{
    value = value.trimmed();
    if (value == QLatin1String("True") || value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("False") || value == QLatin1String("0") || value == QLatin1String("None"))
        return false;
    return std::nullopt;
}

bool configPyPrivateAt(std::string_view text, const std::function<std::optional<std::string>(const QString&)>& source, int depth)
{
    static const QRegularExpression assignment(QStringLiteral(R"(^\s*c\.content\.private_browsing\s*=\s*(.+?)\s*;?\s*$)"));
    static const QRegularExpression setCall(
        QStringLiteral(R"(^\s*config\.set\(\s*(['"])content\.private_browsing\1\s*,\s*([^,()]+?)\s*(,[^()]*)?\)\s*;?\s*$)"));
    static const QRegularExpression sourceCall(QStringLiteral(R"(config\.source\(\s*(['"])([^'"]+)\1\s*\))"));
    bool value = false;
    bool sticky = false; // set some way not read here: private whatever follows
    for (const QString& raw : configText(text).split(QLatin1Char('\n'))) {
        const QString line = withoutPythonComment(raw);
        if (const auto sourced = sourceCall.match(line); sourced.hasMatch()) {
            // A file that sources itself, or too deep a chain: not followed further, and not known.
            const auto included = depth < maxSourced && source ? source(sourced.captured(2)) : std::nullopt;
            if (depth >= maxSourced)
                sticky = true;
            else if (included && configPyPrivateAt(*included, source, depth + 1))
                sticky = true;
        }
        if (!line.contains(QLatin1String("private_browsing")))
            continue;
        std::optional<bool> set;
        const auto assigned = assignment.match(line);
        const auto called = setCall.match(line);
        if (assigned.hasMatch())
            set = pythonTruth(assigned.captured(1));
        else if (called.hasMatch())
            set = pythonTruth(called.captured(2));
        if (set)
            value = *set;
        else
            sticky = true;
    }
    return sticky || value;
}

// A YAML 1.1 scalar as PyYAML reads a boolean; none for anything else.
std::optional<bool> yamlTruth(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == QLatin1Char('\'') || value.front() == QLatin1Char('"')) && value.back() == value.front())
        return std::nullopt; // a quoted text is no boolean
    for (const char* word : {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON", "y", "Y"}) {
        if (value == QLatin1String(word))
            return true;
    }
    for (const char* word : {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF", "n", "N"}) {
        if (value == QLatin1String(word))
            return false;
    }
    return std::nullopt;
}

QString yamlKey(QString key)
{
    key = key.trimmed();
    if (key.size() >= 2 && (key.front() == QLatin1Char('\'') || key.front() == QLatin1Char('"')) && key.back() == key.front())
        key = key.mid(1, key.size() - 2);
    return key;
}

qsizetype indentOf(const QString& line)
{
    qsizetype at = 0;
    while (at < line.size() && (line.at(at) == QLatin1Char(' ') || line.at(at) == QLatin1Char('\t')))
        ++at;
    return at;
}

// A YAML line without its comment: from a " #" outside quotes, or a '#' that begins it.
QString withoutYamlComment(const QString& line)
{
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('#') && (i == 0 || line.at(i - 1).isSpace())) {
            return line.left(i);
        }
    }
    return line;
}

std::optional<std::string> fileAsSeen(qint64 pid, const QString& path, bool& unreadable)
{
    const QString seen = pathAsSeenBy(pid, path);
    if (seen.isEmpty()) {
        unreadable = true;
        return std::nullopt;
    }
    std::error_code error;
    if (!std::filesystem::exists(seen.toStdString(), error)) {
        // Not there, or its folder can't be looked into.
        if (error && error != std::errc::no_such_file_or_directory)
            unreadable = true;
        return std::nullopt;
    }
    try {
        return spec::readFileBytes(seen.toStdString(), maxConfigBytes, spec::Links::follow);
    } catch (const std::exception&) {
        unreadable = true;
        return std::nullopt;
    }
}

} // namespace

bool configPyPrivate(std::string_view text, const std::function<std::optional<std::string>(const QString&)>& source)
{
    return configPyPrivateAt(text, source, 0);
}

bool configPyLoadsAutoconfig(std::string_view text)
{
    static const QRegularExpression call(QStringLiteral(R"(load_autoconfig\(\s*([^)]*?)\s*\))"));
    for (const QString& raw : configText(text).split(QLatin1Char('\n'))) {
        const auto match = call.match(withoutPythonComment(raw));
        if (match.hasMatch() && pythonTruth(match.captured(1)) != std::optional(false))
            return true;
    }
    return false;
}

bool autoconfigPrivate(std::string_view text)
{
    // The setting's indent while the lines below it are its values; -1 outside it.
    qsizetype within = -1;
    for (const QString& raw : configText(text).split(QLatin1Char('\n'))) {
        const QString line = withoutYamlComment(raw);
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype indent = indentOf(line);
        if (within >= 0 && indent <= within)
            within = -1;
        QString entry = line.trimmed();
        if (entry.startsWith(QLatin1String("- ")))
            entry = entry.mid(2);
        const auto colon = entry.indexOf(QLatin1String(":"));
        const QString key = colon < 0 ? entry : yamlKey(entry.left(colon));
        const QString value = colon < 0 ? QString() : entry.mid(colon + 1).trimmed();
        if (within >= 0) {
            // A value for some pattern (global, or a URL's).
            if (!value.isEmpty() && yamlTruth(value) != std::optional(false))
                return true;
            continue;
        }
        if (!entry.contains(QLatin1String(settingName.data(), qsizetype(settingName.size()))))
            continue;
        if (key != QLatin1String(settingName.data(), qsizetype(settingName.size())))
            return true; // written some other way (a flow mapping): not known
        if (value.isEmpty())
            within = indent;
        else if (yamlTruth(value) != std::optional(false))
            return true;
    }
    return false;
}

bool privateBrowsing(qint64 pid, const BrowserProcesses::QutebrowserStart& start, const std::function<void(const QString& folder)>& watch)
{
    QString configFolder;
    if (!start.basedir.isEmpty()) {
        configFolder = start.basedir + QStringLiteral("/config");
    } else if (start.temporaryBasedir) {
        // A folder of its own, made empty at its start.
        return false;
    } else {
        QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            return true;
        QString home, configHome;
        for (const auto& entry : file.read(256 * 1024).split('\0')) {
            if (entry.startsWith("HOME="))
                home = QString::fromLocal8Bit(entry.mid(5));
            else if (entry.startsWith("XDG_CONFIG_HOME="))
                configHome = QString::fromLocal8Bit(entry.mid(16));
        }
        if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome)) {
            if (home.isEmpty())
                return true;
            configHome = home + QStringLiteral("/.config");
        }
        configFolder = configHome + QStringLiteral("/qutebrowser");
    }
    bool unreadable = false;
    const QString configPyPath = start.configPy.isEmpty() ? configFolder + QStringLiteral("/config.py") : start.configPy;
    if (watch) {
        for (const QString& folder : {configFolder, QFileInfo(configPyPath).path()}) {
            if (const QString seen = pathAsSeenBy(pid, folder); !seen.isEmpty())
                watch(seen);
        }
    }
    const auto configPy = fileAsSeen(pid, configPyPath, unreadable);
    // config.source() takes a path relative to the config folder.
    const auto source = [&](const QString& path) {
        return fileAsSeen(pid, QDir::isAbsolutePath(path) ? path : configFolder + QLatin1Char('/') + path, unreadable);
    };
    bool private_ = configPy && configPyPrivate(*configPy, source);
    if (!configPy || configPyLoadsAutoconfig(*configPy)) {
        if (const auto autoconfig = fileAsSeen(pid, configFolder + QStringLiteral("/autoconfig.yml"), unreadable))
            private_ = private_ || autoconfigPrivate(*autoconfig);
    }
    return private_ || unreadable;
}

} // namespace tessellon::platform::QutebrowserConfig
