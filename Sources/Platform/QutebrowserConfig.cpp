// SPDX-License-Identifier: MIT
#include "Platform/QutebrowserConfig.h"

#include "IslandSpec/FileBytes.h"
#include "Platform/ProcessRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <system_error>

namespace tessellon::platform::QutebrowserConfig {

namespace {

constexpr std::uintmax_t maxConfigBytes = 4 * 1024 * 1024;
constexpr int maxSourced = 8;
// What config.py and the files it sources may cost together; past it the config is not known.
constexpr std::size_t maxReadBytes = 8 * 1024 * 1024;
constexpr std::chrono::milliseconds maxReadTime{1000};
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

// `text` from `at` on, past spaces and tabs.
qsizetype skipBlanks(const QString& text, qsizetype at)
{
    while (at < text.size() && (text.at(at) == QLatin1Char(' ') || text.at(at) == QLatin1Char('\t')))
        ++at;
    return at;
}

// Whether `text` has `word` at `at`; `at` moves past it when it does.
bool take(const QString& text, qsizetype& at, QLatin1StringView word)
{
    if (!QStringView(text).mid(at).startsWith(word))
        return false;
    at += word.size();
    return true;
}

// A quoted Python text without escapes at `at` (past it when there); none otherwise.
std::optional<QString> takeQuoted(const QString& text, qsizetype& at)
{
    if (at >= text.size() || (text.at(at) != QLatin1Char('\'') && text.at(at) != QLatin1Char('"')))
        return std::nullopt;
    const QChar quote = text.at(at);
    const qsizetype end = text.indexOf(quote, at + 1);
    if (end < 0)
        return std::nullopt;
    const QString inside = text.mid(at + 1, end - at - 1);
    if (inside.contains(QLatin1Char('\\')))
        return std::nullopt;
    at = end + 1;
    return inside;
}

// Whether only blanks and one ';' at most follow `at`.
bool endsAt(const QString& text, qsizetype at)
{
    at = skipBlanks(text, at);
    if (at < text.size() && text.at(at) == QLatin1Char(';'))
        at = skipBlanks(text, at + 1);
    return at == text.size();
}

// The value of `c.content.private_browsing = VALUE` or `config.set('content.private_browsing', VALUE[, …])`
// as the whole of a statement; none for anything else. Scanned by hand: a line may be megabytes.
std::optional<bool> settingOnLine(const QString& statement)
{
    qsizetype at = 0;
    if (take(statement, at, QLatin1StringView("c.content.private_browsing"))) {
        at = skipBlanks(statement, at);
        if (!take(statement, at, QLatin1StringView("=")) || (at < statement.size() && statement.at(at) == QLatin1Char('=')))
            return std::nullopt;
        QString value = statement.mid(at).trimmed();
        if (value.endsWith(QLatin1Char(';')))
            value.chop(1);
        return pythonTruth(value);
    }
    if (!take(statement, at, QLatin1StringView("config.set(")))
        return std::nullopt;
    at = skipBlanks(statement, at);
    if (takeQuoted(statement, at) != std::optional(QString::fromLatin1(settingName.data(), qsizetype(settingName.size()))))
        return std::nullopt;
    at = skipBlanks(statement, at);
    if (!take(statement, at, QLatin1StringView(",")))
        return std::nullopt;
    // The value, then an optional pattern, then the call's end: nothing nested.
    const qsizetype close = statement.indexOf(QLatin1Char(')'), at);
    if (close < 0 || statement.indexOf(QLatin1Char('('), at) >= 0 || !endsAt(statement, close + 1))
        return std::nullopt;
    const qsizetype comma = statement.indexOf(QLatin1Char(','), at);
    return pythonTruth(statement.mid(at, (comma >= 0 && comma < close ? comma : close) - at));
}

// The file of `config.source('PATH')` as the whole of a statement; none for anything else.
std::optional<QString> sourcedOnLine(const QString& statement)
{
    qsizetype at = 0;
    if (!take(statement, at, QLatin1StringView("config.source(")))
        return std::nullopt;
    at = skipBlanks(statement, at);
    auto path = takeQuoted(statement, at);
    at = skipBlanks(statement, at);
    if (!path || path->isEmpty() || !take(statement, at, QLatin1StringView(")")) || !endsAt(statement, at))
        return std::nullopt;
    return path;
}

// Whether a line names sourcing some way other than a plain call: an expression for the file, the
// function kept under another name.
bool mentionsSourcing(const QString& line)
{
    if (line.contains(QLatin1String("config.source")))
        return true;
    for (qsizetype at = line.indexOf(QLatin1String("source")); at >= 0; at = line.indexOf(QLatin1String("source"), at + 1)) {
        const bool wordStart = at == 0 || !(line.at(at - 1).isLetterOrNumber() || line.at(at - 1) == QLatin1Char('_'));
        if (wordStart && skipBlanks(line, at + 6) < line.size() && line.at(skipBlanks(line, at + 6)) == QLatin1Char('('))
            return true;
    }
    return false;
}

// The setting as config.py leaves it so far: off, on, or either (set in a block that may not run).
enum class Setting { off, on, either };

// What reading config.py has spent, and the files it has read: each is read once for each state
// of the setting it is sourced in, and one that sources itself, directly or not, is not known.
struct Reading {
    const std::function<std::optional<std::string>(const QString&)>& source;
    std::chrono::steady_clock::time_point deadline;
    std::size_t bytes = 0;
    std::map<std::pair<QString, Setting>, std::pair<Setting, bool>> read; // (file, before) → (after, not known)
    std::set<QString> open;

    bool spent() const { return bytes > maxReadBytes || std::chrono::steady_clock::now() > deadline; }
};

// The setting after `text` runs from `value`; `unknown` once it is set some way not read here,
// whatever follows. A setting in a block (indented: under an if or else, in a loop or a function)
// may or may not run: one that would change the value leaves either until a later one outside.
void runConfigPy(std::string_view text, Reading& reading, int depth, Setting& value, bool& unknown)
{
    reading.bytes += text.size();
    if (reading.spent()) {
        unknown = true;
        return;
    }
    const auto apply = [&value](Setting set, bool inBlock) { value = !inBlock || set == value ? set : Setting::either; };
    std::size_t lines = 0;
    for (const QString& raw : configText(text).split(QLatin1Char('\n'))) {
        if (unknown || ((++lines & 255) == 0 && reading.spent())) {
            unknown = true;
            return;
        }
        const QString line = withoutPythonComment(raw);
        const bool inBlock = skipBlanks(line, 0) > 0;
        const QString statement = line.trimmed();
        if (const auto path = sourcedOnLine(statement)) {
            Setting after = value;
            bool afterUnknown = false;
            const QString file = QDir::cleanPath(*path);
            if (depth >= maxSourced || reading.open.count(file)) {
                afterUnknown = true;
            } else if (const auto known = reading.read.find({file, value}); known != reading.read.end()) {
                std::tie(after, afterUnknown) = known->second;
            } else if (const auto included = reading.source ? reading.source(*path) : std::nullopt) {
                reading.open.insert(file);
                runConfigPy(*included, reading, depth + 1, after, afterUnknown);
                reading.open.erase(file);
                reading.read[{file, value}] = {after, afterUnknown};
            }
            unknown = afterUnknown;
            apply(after, inBlock);
            continue;
        }
        if (mentionsSourcing(statement)) {
            unknown = true;
            continue;
        }
        if (!statement.contains(QLatin1String("private_browsing")))
            continue;
        if (const auto set = settingOnLine(statement))
            apply(*set ? Setting::on : Setting::off, inBlock);
        else
            unknown = true;
    }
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
    Reading reading{source, std::chrono::steady_clock::now() + maxReadTime, 0, {}, {}};
    Setting value = Setting::off;
    bool unknown = false;
    runConfigPy(text, reading, 0, value, unknown);
    return unknown || value != Setting::off;
}

bool configPyLoadsAutoconfig(std::string_view text)
{
    static constexpr QLatin1StringView call("load_autoconfig(");
    for (const QString& raw : configText(text).split(QLatin1Char('\n'))) {
        const QString line = withoutPythonComment(raw);
        const qsizetype at = line.indexOf(call);
        if (at < 0)
            continue;
        const qsizetype close = line.indexOf(QLatin1Char(')'), at);
        if (close < 0 || pythonTruth(line.mid(at + call.size(), close - at - call.size())) != std::optional(false))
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
