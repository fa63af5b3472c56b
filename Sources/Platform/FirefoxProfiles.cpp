// SPDX-License-Identifier: MIT
#include "Platform/FirefoxProfiles.h"

#include "IslandSpec/FileBytes.h"
#include "Platform/BrowserProcesses.h"
#include "Platform/ListenerRegistry.h"
#include "Platform/ProcessFacts.h"
#include "Platform/ProcessRun.h"
#include "Platform/QutebrowserConfig.h"
#include "TessellonCore/ProcessStat.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace tessellon::platform::FirefoxProfiles {

namespace {

constexpr std::uintmax_t maxProcFileBytes = 256 * 1024;
constexpr std::uintmax_t maxIniBytes = 256 * 1024;
constexpr std::uintmax_t maxPrefsBytes = 16 * 1024 * 1024;
constexpr std::string_view preference = "browser.privatebrowsing.autostart";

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

// The process as one program run: a later process of the same id, or an exec, is asked anew.
std::optional<ProcessRun> startTime(qint64 pid)
{
    return readProcessRun(pid);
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

// The reads under way, and the folders watched for what was read; the answers are kept with the
// rest of what is known of each run (ProcessFacts).
struct Answers {
    std::mutex mutex;
    std::unordered_set<qint64> reading;                             // read on a worker now
    std::unordered_set<qint64> askedAgain;                          // asked about while read
    std::condition_variable readEnded;                              // a pid left `reading`
    // The folders answers were read from that can change while their process runs (qutebrowser's
    // :set writes its autoconfig.yml): a change there drops those answers.
    int changes = -1;                                               // inotify, not blocking
    std::unordered_map<int, std::unordered_set<qint64>> watched;    // by watch: the processes read there
    std::unordered_set<qint64> changed;                             // a folder changed while being read
};

Answers& answers()
{
    static Answers kept;
    return kept;
}

constexpr std::size_t maxWatched = 256;

// The answer kept for the process's run, if any.
std::optional<bool> keptAnswer(qint64 pid, const ProcessRun& run)
{
    std::optional<bool> answer;
    ProcessFacts::withKnown(pid, [&](ProcessFacts::Entry& entry) {
        if (entry.run == run)
            answer = entry.neverRemembersHistory;
    });
    return answer;
}

void forgetAnswer(qint64 pid)
{
    ProcessFacts::withKnown(pid, [](ProcessFacts::Entry& entry) { entry.neverRemembersHistory.reset(); });
}

// Drops the answers read from a folder that changed since; the mutex is held. Reads the kernel's
// queue of changes only, never a file.
void dropChanged(Answers& kept)
{
    if (kept.changes < 0)
        return;
    const auto drop = [&](const std::unordered_set<qint64>& pids) {
        for (const qint64 pid : pids) {
            forgetAnswer(pid);
            if (kept.reading.contains(pid))
                kept.changed.insert(pid);
        }
    };
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(kept.changes, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            // Changes were lost: any answer may be stale.
            if (event->mask & IN_Q_OVERFLOW) {
                for (const auto& [watch, pids] : kept.watched)
                    drop(pids);
                continue;
            }
            const auto found = kept.watched.find(event->wd);
            if (found == kept.watched.end())
                continue;
            drop(found->second);
            if (event->mask & IN_IGNORED)
                kept.watched.erase(found);
        }
    }
}

// Watches a folder the process's answer is read from; the mutex is held.
void watchFolder(Answers& kept, qint64 pid, const QString& folder)
{
    if (kept.watched.size() >= maxWatched && kept.changes >= 0) {
        // Past the cap every watch goes, and with them the answers they kept current.
        for (const auto& [watch, pids] : kept.watched) {
            for (const qint64 watchedPid : pids)
                forgetAnswer(watchedPid);
        }
        kept.watched.clear();
        ::close(kept.changes);
        kept.changes = -1;
    }
    if (kept.changes < 0)
        kept.changes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (kept.changes < 0)
        return;
    const int watch = ::inotify_add_watch(kept.changes, folder.toLocal8Bit().constData(),
        IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
    if (watch >= 0)
        kept.watched[watch].insert(pid);
}

// A reader of Firefox's preference files in one pass: every step moves on, whatever the text.
class PrefsReader {
public:
    explicit PrefsReader(std::string_view text)
        : m_text(text)
    {
    }

    bool atEnd()
    {
        skipBlanks();
        return m_at >= m_text.size();
    }

    // Whether the next statement sets the wanted preference, and whether to true or false; none
    // for a statement Firefox would not take. Either way the statement is passed.
    std::optional<std::pair<bool, std::optional<bool>>> statement(std::string_view wanted)
    {
        const auto result = setting(wanted);
        if (!result) {
            // As Firefox recovers from an error: at the next statement.
            const auto end = m_text.find(';', m_at);
            m_at = end == std::string_view::npos ? m_text.size() : end + 1;
        }
        return result;
    }

private:
    std::optional<std::pair<bool, std::optional<bool>>> setting(std::string_view wanted)
    {
        skipBlanks();
        const std::string_view word = identifier();
        if (word != "user_pref" && word != "pref" && word != "sticky_pref")
            return std::nullopt;
        if (!take('('))
            return std::nullopt;
        const auto name = string();
        if (!name)
            return std::nullopt;
        // Compared now: the value's string may take the decoded name's place.
        const bool isWanted = *name == wanted;
        if (!take(','))
            return std::nullopt;
        skipBlanks();
        std::optional<bool> value;
        if (const auto bare = identifier(); bare == "true" || bare == "false")
            value = bare == "true";
        else if (!bare.empty() || !(number() || string()))
            return std::nullopt;
        // Default files may add attributes: pref("name", value, locked, sticky).
        while (take(',')) {
            skipBlanks();
            if (identifier().empty())
                return std::nullopt;
        }
        if (!take(')') || !take(';'))
            return std::nullopt;
        return std::pair(isWanted, value);
    }

    // Blanks, and comments of the three kinds.
    void skipBlanks()
    {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++m_at;
            } else if (c == '#' || m_text.substr(m_at, 2) == "//") {
                const auto end = m_text.find('\n', m_at);
                m_at = end == std::string_view::npos ? m_text.size() : end + 1;
            } else if (m_text.substr(m_at, 2) == "/*") {
                const auto end = m_text.find("*/", m_at + 2);
                m_at = end == std::string_view::npos ? m_text.size() : end + 2;
            } else {
                return;
            }
        }
    }

    bool take(char wanted)
    {
        skipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == wanted) {
            ++m_at;
            return true;
        }
        return false;
    }

    std::string_view identifier()
    {
        const auto start = m_at;
        while (m_at < m_text.size()
            && ((m_text[m_at] >= 'a' && m_text[m_at] <= 'z') || (m_text[m_at] >= 'A' && m_text[m_at] <= 'Z') || m_text[m_at] == '_'
                || (m_at > start && m_text[m_at] >= '0' && m_text[m_at] <= '9')))
            ++m_at;
        return m_text.substr(start, m_at - start);
    }

    bool number()
    {
        const auto start = m_at;
        if (m_at < m_text.size() && (m_text[m_at] == '-' || m_text[m_at] == '+'))
            ++m_at;
        const auto digits = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
            ++m_at;
        if (m_at == digits) {
            m_at = start;
            return false;
        }
        return true;
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // `count` hex digits, or none.
    std::optional<unsigned> hex(int count)
    {
        unsigned value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_at >= m_text.size() || hexDigit(m_text[m_at]) < 0)
                return std::nullopt;
            value = value * 16 + unsigned(hexDigit(m_text[m_at++]));
        }
        return value;
    }

    static void appendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xc0 | (code >> 6));
            out += char(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            out += char(0xe0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3f));
            out += char(0x80 | (code & 0x3f));
        } else {
            out += char(0xf0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3f));
            out += char(0x80 | ((code >> 6) & 0x3f));
            out += char(0x80 | (code & 0x3f));
        }
    }

    // A string in double or single quotes, its escapes undone (into m_decoded when it has any, so
    // only one such string at a time); none when it is not one or stays open.
    std::optional<std::string_view> string()
    {
        skipBlanks();
        if (m_at >= m_text.size() || (m_text[m_at] != '"' && m_text[m_at] != '\''))
            return std::nullopt;
        const char quote = m_text[m_at++];
        const char stops[] = {quote, '\\', '\0'};
        const auto start = m_at;
        auto stop = m_text.find_first_of(stops, m_at);
        if (stop == std::string_view::npos)
            return std::nullopt;
        if (m_text[stop] == quote) {
            m_at = stop + 1;
            return m_text.substr(start, stop - start);
        }
        m_decoded.assign(m_text.substr(start, stop - start));
        m_at = stop;
        while (m_at < m_text.size()) {
            if (m_text[m_at++] == quote)
                return std::string_view(m_decoded);
            if (m_at >= m_text.size())
                return std::nullopt;
            const char escaped = m_text[m_at++];
            if (escaped == 'x') {
                const auto code = hex(2);
                if (!code)
                    return std::nullopt;
                appendUtf8(m_decoded, *code);
            } else if (escaped == 'u') {
                auto code = hex(4);
                if (!code)
                    return std::nullopt;
                // A surrogate pair is one character.
                if (*code >= 0xd800 && *code < 0xdc00 && m_text.substr(m_at, 2) == "\\u") {
                    m_at += 2;
                    const auto low = hex(4);
                    if (!low || *low < 0xdc00 || *low >= 0xe000)
                        return std::nullopt;
                    code = 0x10000 + ((*code - 0xd800) << 10) + (*low - 0xdc00);
                }
                appendUtf8(m_decoded, *code);
            } else if (escaped == 'n') {
                m_decoded += '\n';
            } else if (escaped == 'r') {
                m_decoded += '\r';
            } else {
                m_decoded += escaped;
            }
            // Plain runs at once.
            stop = std::min(m_text.find_first_of(stops, m_at), m_text.size());
            m_decoded.append(m_text.substr(m_at, stop - m_at));
            m_at = stop;
        }
        return std::nullopt;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    std::string m_decoded;
};

} // namespace

bool prefsNeverRememberHistory(std::string_view prefs, bool earlier)
{
    bool value = earlier;
    PrefsReader reader(prefs);
    while (!reader.atEnd()) {
        if (const auto setting = reader.statement(preference); setting && setting->first && setting->second)
            value = *setting->second;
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

namespace {

// An option as Firefox takes it: one or two dashes, any case; its value after a blank or an '='.
struct Option {
    QString name;  // lower case, without the dashes
    std::optional<QString> value;
};

std::optional<Option> optionAt(const QStringList& arguments, qsizetype& i)
{
    const QString& argument = arguments.at(i);
    if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-") || argument == QLatin1String("--"))
        return std::nullopt;
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    Option option;
    if (const auto equals = name.indexOf(QLatin1Char('=')); equals >= 0) {
        option.value = name.mid(equals + 1);
        name.truncate(equals);
    } else if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1Char('-'))) {
        option.value = arguments.at(i + 1);
    }
    option.name = name.toLower();
    return option;
}

// What a process's environment and command line ask of its profile.
struct Asked {
    QStringList named;   // folders
    QString profileName; // by -P NAME or XRE_PROFILE_NAME
    bool chosen = false; // the user picks one in the profile manager
};

Asked askedProfile(const QStringList& arguments, const QStringList& environment)
{
    Asked asked;
    for (const auto& entry : environment) {
        if (entry.startsWith(QLatin1String("XRE_PROFILE_PATH=")) && entry.size() > 17)
            asked.named << entry.mid(17);
        else if (entry.startsWith(QLatin1String("XRE_PROFILE_NAME=")) && entry.size() > 17)
            asked.profileName = entry.mid(17);
    }
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const auto option = optionAt(arguments, i);
        if (!option)
            continue;
        if (option->name == QLatin1String("profile") && option->value && !option->value->isEmpty())
            asked.named << *option->value;
        else if (option->name == QLatin1String("p") && option->value && !option->value->isEmpty())
            asked.profileName = *option->value;
        else if (option->name == QLatin1String("p") || option->name == QLatin1String("profilemanager"))
            asked.chosen = true;
    }
    return asked;
}

// The first profiles.ini of a home, with its folder.
std::optional<std::pair<QString, QList<IniSection>>> profilesIni(const QString& home, const QString& configHome)
{
    const QString roots[] = {home + QStringLiteral("/.mozilla/firefox"),
        (configHome.isEmpty() ? home + QStringLiteral("/.config") : configHome) + QStringLiteral("/mozilla/firefox")};
    for (const auto& root : roots) {
        if (const auto text = bytesOf(root + QStringLiteral("/profiles.ini"), maxIniBytes))
            return std::pair(root, parseIni(*text));
    }
    return std::nullopt;
}

} // namespace

bool userPicksProfile(const QStringList& arguments, const QString& home, const QString& configHome, const QStringList& environment)
{
    const Asked asked = askedProfile(arguments, environment);
    if (asked.chosen)
        return true;
    if (!asked.named.isEmpty() || !asked.profileName.isEmpty())
        return false;
    const auto ini = profilesIni(home, configHome);
    if (!ini)
        return false;
    for (const auto& section : ini->second) {
        if (section.name == QLatin1String("General") && section.values.value(QStringLiteral("StartWithLastProfile")) == QLatin1String("0"))
            return true;
    }
    return false;
}

QStringList openProfileFolders(qint64 pid)
{
    QStringList folders;
    // Named by readdir and readlink alone: a look at what the links lead to (QDir's filters,
    // QFileInfo) reaches into the program's file systems, which may hang.
    DIR* open = ::opendir(QStringLiteral("/proc/%1/fd").arg(pid).toLocal8Bit().constData());
    if (!open)
        return folders;
    std::vector<QByteArray> fds;
    while (const dirent* entry = ::readdir(open)) {
        if (entry->d_name[0] != '.')
            fds.emplace_back(entry->d_name);
    }
    ::closedir(open);
    for (const auto& fd : fds) {
        const QByteArray link = "fd/" + fd;
        const QString target = processLink(pid, link.constData());
        if (!target.startsWith(QLatin1Char('/')))
            continue;
        const QFileInfo file(target);
        const QString name = file.fileName();
        if (name != QLatin1String("places.sqlite") && name != QLatin1String(".parentlock") && name != QLatin1String("lock"))
            continue;
        if (!folders.contains(file.path()))
            folders << file.path();
    }
    return folders;
}

QStringList profileFolders(const QStringList& arguments, const QString& home, const QString& configHome, const QStringList& environment)
{
    const Asked asked = askedProfile(arguments, environment);
    const QStringList& named = asked.named;
    const QString& profileName = asked.profileName;
    const bool chosen = asked.chosen;
    if (!named.isEmpty())
        return named;

    if (const auto ini = profilesIni(home, configHome)) {
        const QString& root = ini->first;
        const auto& sections = ini->second;
        const auto folderOf = [&root](const QString& path, bool relative) {
            return relative || QFileInfo(path).isRelative() ? QDir(root).filePath(path) : path;
        };
        QStringList folders;
        for (const auto& section : sections) {
            const auto path = section.values.value(QStringLiteral("Path"));
            const bool relative = section.values.value(QStringLiteral("IsRelative")) == QLatin1String("1");
            if (chosen) {
                if (section.name.startsWith(QLatin1String("Profile")) && !path.isEmpty())
                    folders << folderOf(path, relative);
                continue;
            }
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
        if (chosen)
            return folders;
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

// Whether an answer was kept.
bool readAndKeep(qint64 pid, const ProcessRun& started)
{
    // A process caught in the middle of its exec shows no arguments yet: asked again later, by
    // the next question, not by the listeners, which would ask at once.
    if (started.commandLine.isEmpty())
        return false;
    const QStringList arguments = commandLineWords(started.commandLine);
    bool answer = false;
    if (const auto qutebrowser = BrowserProcesses::qutebrowserCommandLine(arguments)) {
        answer = QutebrowserConfig::privateBrowsing(pid, *qutebrowser, [pid](const QString& folder) {
            Answers& kept = answers();
            std::lock_guard lock(kept.mutex);
            watchFolder(kept, pid, folder);
        });
    } else if (const auto environment = procFile(pid, "environ")) {
        QString home, configHome;
        QStringList profileEnvironment;
        for (const auto& entry : environment->split('\0')) {
            if (entry.startsWith("HOME="))
                home = QString::fromLocal8Bit(entry.mid(5));
            else if (entry.startsWith("XDG_CONFIG_HOME="))
                configHome = QString::fromLocal8Bit(entry.mid(16));
            else if (entry.startsWith("XRE_PROFILE_"))
                profileEnvironment << QString::fromLocal8Bit(entry);
        }
        if (home.isEmpty())
            home = QDir::homePath();
        // Its files, where the process sees them (a sandbox's own folders).
        const QString root = QStringLiteral("/proc/%1/root").arg(pid);
        const auto seen = [&](const QString& path) { return path.isEmpty() ? path : pathAsSeenBy(pid, path); };
        // What the process has open is the profile it runs, whatever it was asked or the user picked.
        QStringList folders;
        for (const auto& open : openProfileFolders(pid))
            folders << seen(open);
        // Before the pick no profile is open, and the settings may name another: not known yet.
        if (folders.isEmpty() && userPicksProfile(arguments, seen(home), seen(configHome), profileEnvironment))
            return false;
        // A profile named by a relative path lies below the folder the process runs in; those
        // profiles.ini names are below its folder, already where the process sees them.
        if (folders.isEmpty()) {
            for (const auto& folder : profileFolders(arguments, seen(home), seen(configHome), profileEnvironment))
                folders << (folder.startsWith(root + QLatin1Char('/')) ? folder : seen(folder));
        }
        for (const auto& folder : folders)
            answer = answer || profileNeverRemembersHistory(folder);
    } else {
        // Its environment can't be read, nor then its profile: not known, so private.
        answer = true;
    }

    // An exec while its files were read: the answer may be the other program's, and is not kept
    // for either (the next question reads the process as it is then).
    if (readProcessRun(pid) != started)
        return false;
    Answers& kept = answers();
    std::lock_guard lock(kept.mutex);
    dropChanged(kept);
    // Its files changed while being read: read again.
    if (kept.changed.erase(pid) > 0) {
        kept.askedAgain.insert(pid);
        return false;
    }
    ProcessFacts::with(pid, started, [&](ProcessFacts::Entry& entry) { entry.neverRemembersHistory = answer; });
    return true;
}

// Called outside the answers' lock: one may ask again at once.
ListenerRegistry<qint64>& listeners()
{
    static auto* kept = new ListenerRegistry<qint64>;
    return *kept;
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
    std::lock_guard lock(kept.mutex);
    dropChanged(kept);
    if (const auto answer = keptAnswer(pid, *started))
        return *answer;
    // No thread that asks waits for the files: X's and the GUI's must not, and a long prefs.js
    // would hold whatever lock the asker holds.
    if (!kept.reading.insert(pid).second) {
        // A read that finds the profile not picked yet may have looked before this question's window came.
        kept.askedAgain.insert(pid);
    } else {
        QThreadPool::globalInstance()->start([pid, started = *started] {
            bool answered = false;
            for (bool again = true; again;) {
                answered = readAndKeep(pid, started);
                Answers& done = answers();
                std::lock_guard ended(done.mutex);
                again = !answered && done.askedAgain.erase(pid) > 0;
                if (!again) {
                    done.reading.erase(pid);
                    done.askedAgain.erase(pid);
                    done.readEnded.notify_all();
                }
            }
            if (!answered)
                return;
            listeners().tell(pid);
        });
    }
    return true;
}

bool awaitAnswer(qint64 pid, std::chrono::milliseconds limit)
{
    if (pid <= 0)
        return false;
    const auto started = startTime(pid);
    if (!started)
        return false;
    Answers& kept = answers();
    std::unique_lock lock(kept.mutex);
    kept.readEnded.wait_for(lock, limit, [&] { return !kept.reading.contains(pid); });
    return keptAnswer(pid, *started).has_value();
}

std::uint64_t addListener(std::function<void(qint64 pid)> listener)
{
    return listeners().add(std::move(listener));
}

void removeListener(std::uint64_t handle)
{
    listeners().remove(handle);
}

} // namespace tessellon::platform::FirefoxProfiles
