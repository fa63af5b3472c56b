// SPDX-License-Identifier: MIT
#include "Platform/FirefoxProfiles.h"

#include "IslandSpec/FileBytes.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace tessellon::platform::FirefoxProfiles {

namespace {

constexpr std::uintmax_t maxProcFileBytes = 256 * 1024;
constexpr std::uintmax_t maxIniBytes = 256 * 1024;
constexpr std::uintmax_t maxPrefsBytes = 16 * 1024 * 1024;
constexpr std::size_t maxRemembered = 256;
constexpr std::string_view preference = "\"browser.privatebrowsing.autostart\"";

std::optional<std::string> bytesOf(const QString& path, std::uintmax_t cap)
{
    try {
        return spec::readFileBytes(path.toStdString(), cap, spec::Links::follow);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// /proc files report a size of 0: they are read directly, up to the cap.
std::optional<QByteArray> procFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(qint64(maxProcFileBytes));
}

// Field 22 of /proc/PID/stat: with the id, it tells a process from a later one of the same id.
std::optional<QByteArray> startTime(qint64 pid)
{
    const auto stat = procFile(pid, "stat");
    if (!stat)
        return std::nullopt;
    // "pid (name) state …": the name may hold blanks and parentheses, so count from its end.
    const auto close = stat->lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const auto fields = stat->mid(close + 2).split(' ');
    if (fields.size() <= 19)
        return std::nullopt;
    return fields.at(19);
}

struct IniSection {
    QString name;
    QHash<QString, QString> values;
};

QList<IniSection> parseIni(const std::string& text)
{
    QList<IniSection> sections;
    for (const auto& raw : QString::fromUtf8(text.data(), qsizetype(text.size())).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            sections.append({line.mid(1, line.size() - 2), {}});
            continue;
        }
        const auto equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && !sections.isEmpty())
            sections.last().values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return sections;
}

// The answers kept per process, and the thread that reads no profile.
struct Answers {
    std::mutex mutex;
    std::unordered_map<qint64, std::pair<QByteArray, bool>> known; // by pid: start time, answer
    std::unordered_set<qint64> reading;                             // read on a worker now
    std::optional<std::thread::id> readsOff;
};

Answers& answers()
{
    static Answers kept;
    return kept;
}

} // namespace

bool prefsNeverRememberHistory(std::string_view prefs, bool earlier)
{
    const auto trimmed = [](std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
            text.remove_suffix(1);
        return text;
    };
    bool value = earlier;
    for (auto at = prefs.find(preference); at != std::string_view::npos; at = prefs.find(preference, at + 1)) {
        const auto lineStart = prefs.rfind('\n', at);
        const auto from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
        // Only a line that sets it, user_pref("…", true|false); or pref(…), not a comment.
        const auto before = trimmed(prefs.substr(from, at - from));
        if (before != "user_pref(" && before != "pref(")
            continue;
        auto rest = trimmed(prefs.substr(at + preference.size(), prefs.find('\n', at) - at - preference.size()));
        if (!rest.starts_with(','))
            continue;
        rest = trimmed(rest.substr(1));
        const bool set = rest.starts_with("true");
        if (!set && !rest.starts_with("false"))
            continue;
        rest = trimmed(rest.substr(set ? 4 : 5));
        if (rest.starts_with(')'))
            value = set;
    }
    return value;
}

bool profileNeverRemembersHistory(const QString& profileFolder)
{
    bool value = false;
    bool read = false;
    // user.js is applied after prefs.js at every start.
    for (const char* name : {"prefs.js", "user.js"}) {
        if (const auto text = bytesOf(QDir(profileFolder).filePath(QLatin1String(name)), maxPrefsBytes)) {
            value = prefsNeverRememberHistory(*text, value);
            read = true;
        }
    }
    return read && value;
}

QStringList profileFolders(const QStringList& arguments, const QString& home, const QString& configHome)
{
    QString named;
    QString profileName;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        for (const auto* option : {"--profile", "-profile"}) {
            const QLatin1String flag(option);
            if (argument == flag && i + 1 < arguments.size())
                named = arguments.at(i + 1);
            else if (argument.startsWith(flag + QLatin1Char('=')))
                named = argument.mid(flag.size() + 1);
        }
        if ((argument == QLatin1String("-P") || argument == QLatin1String("--P")) && i + 1 < arguments.size())
            profileName = arguments.at(i + 1);
    }
    if (!named.isEmpty())
        return {named};

    const QString roots[] = {home + QStringLiteral("/.mozilla/firefox"),
        (configHome.isEmpty() ? home + QStringLiteral("/.config") : configHome) + QStringLiteral("/mozilla/firefox")};
    for (const auto& root : roots) {
        const auto text = bytesOf(root + QStringLiteral("/profiles.ini"), maxIniBytes);
        if (!text)
            continue;
        const auto sections = parseIni(*text);
        const auto folderOf = [&root](const QString& path, bool relative) {
            return relative || QFileInfo(path).isRelative() ? QDir(root).filePath(path) : path;
        };
        QStringList folders;
        for (const auto& section : sections) {
            const auto path = section.values.value(QStringLiteral("Path"));
            const bool relative = section.values.value(QStringLiteral("IsRelative")) == QLatin1String("1");
            if (!profileName.isEmpty()) {
                if (section.name.startsWith(QLatin1String("Profile")) && section.values.value(QStringLiteral("Name")) == profileName
                    && !path.isEmpty())
                    return {folderOf(path, relative)};
                continue;
            }
            // Each installation keeps its own default; which one this process is can't be told.
            if (section.name.startsWith(QLatin1String("Install")) && !section.values.value(QStringLiteral("Default")).isEmpty())
                folders << folderOf(section.values.value(QStringLiteral("Default")), true);
        }
        if (!profileName.isEmpty())
            return {};
        if (folders.isEmpty()) {
            for (const auto& section : sections) {
                if (section.name.startsWith(QLatin1String("Profile")) && section.values.value(QStringLiteral("Default")) == QLatin1String("1")
                    && !section.values.value(QStringLiteral("Path")).isEmpty())
                    folders << folderOf(section.values.value(QStringLiteral("Path")),
                        section.values.value(QStringLiteral("IsRelative")) == QLatin1String("1"));
            }
        }
        return folders;
    }
    return {};
}

namespace {

bool readAndKeep(qint64 pid, const QByteArray& started)
{
    const auto commandLine = procFile(pid, "cmdline");
    // A process caught in the middle of its exec shows no arguments yet: asked again later.
    if (!commandLine || commandLine->isEmpty())
        return false;
    QStringList arguments;
    for (const auto& argument : commandLine->split('\0'))
        arguments << QString::fromLocal8Bit(argument);
    QString home, configHome;
    if (const auto environment = procFile(pid, "environ")) {
        for (const auto& entry : environment->split('\0')) {
            if (entry.startsWith("HOME="))
                home = QString::fromLocal8Bit(entry.mid(5));
            else if (entry.startsWith("XDG_CONFIG_HOME="))
                configHome = QString::fromLocal8Bit(entry.mid(16));
        }
    }
    if (home.isEmpty())
        home = QDir::homePath();
    // A profile named by a relative path lies below the folder the process runs in.
    const QDir workingFolder(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget());
    bool answer = false;
    for (const auto& folder : profileFolders(arguments, home, configHome))
        answer = answer || profileNeverRemembersHistory(workingFolder.filePath(folder));

    Answers& kept = answers();
    std::lock_guard lock(kept.mutex);
    if (kept.known.size() >= maxRemembered)
        kept.known.clear();
    kept.known.insert_or_assign(pid, std::pair(started, answer));
    return answer;
}

} // namespace

bool neverRemembersHistory(qint64 pid)
{
    if (pid <= 0)
        return false;
    const auto started = startTime(pid);
    if (!started)
        return false;
    Answers& kept = answers();
    {
        std::lock_guard lock(kept.mutex);
        if (const auto found = kept.known.find(pid); found != kept.known.end() && found->second.first == *started)
            return found->second.second;
        if (kept.readsOff == std::this_thread::get_id()) {
            if (kept.reading.insert(pid).second) {
                QThreadPool::globalInstance()->start([pid, started = *started] {
                    readAndKeep(pid, started);
                    Answers& done = answers();
                    std::lock_guard ended(done.mutex);
                    done.reading.erase(pid);
                });
            }
            return true;
        }
    }
    return readAndKeep(pid, *started);
}

void keepReadsOffThisThread()
{
    Answers& kept = answers();
    std::lock_guard lock(kept.mutex);
    kept.readsOff = std::this_thread::get_id();
}

} // namespace tessellon::platform::FirefoxProfiles
