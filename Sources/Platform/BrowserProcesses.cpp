// SPDX-License-Identifier: MIT
#include "Platform/BrowserProcesses.h"

#include "Platform/FirefoxProfiles.h"
#include "Platform/ListenerRegistry.h"
#include "Platform/ProcessFacts.h"
#include "Platform/ProcessFiles.h"
#include "Platform/ProcessRun.h"
#include "TessellonCore/ProcessStat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

#include <sys/stat.h>

namespace tessellon::platform::BrowserProcesses {

bool epiphanyArgumentsPrivate(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--incognito-mode") || argument == QLatin1String("--private-instance")
            || argument == QLatin1String("--automation-mode"))
            return true;
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')) || argument.startsWith(QLatin1String("--")))
            continue;
        // Short options grouped: what follows -l (a session file) or -a (an application) is its value.
        for (const QChar letter : argument.mid(1)) {
            if (letter == QLatin1Char('i') || letter == QLatin1Char('p'))
                return true;
            if (letter == QLatin1Char('l') || letter == QLatin1Char('a'))
                break;
        }
    }
    return false;
}

namespace {

// qutebrowser's options as its argument parser (Python's argparse) declares them: the long name,
// the short letter, and how many values each takes.
struct QutebrowserOption {
    const char* name;
    char letter;
    int values;
};
constexpr QutebrowserOption qutebrowserOptions[] = {
    {"--basedir", 'B', 1}, {"--config-py", 'C', 1}, {"--version", 'V', 0}, {"--set", 's', 2}, {"--restore", 'r', 1},
    {"--override-restore", 'R', 0}, {"--target", 0, 1}, {"--backend", 0, 1}, {"--desktop-file-name", 0, 1},
    {"--untrusted-args", 0, 0}, {"--json-args", 0, 1}, {"--temp-basedir-restarted", 0, 0},
    {"--enable-webengine-inspector", 0, 0}, {"--loglevel", 'l', 1}, {"--logfilter", 0, 1}, {"--loglines", 0, 1},
    {"--debug", 'd', 0}, {"--json-logging", 0, 0}, {"--nocolor", 0, 0}, {"--force-color", 0, 0}, {"--nowindow", 0, 0},
    {"--temp-basedir", 'T', 0}, {"--no-err-windows", 0, 0}, {"--qt-arg", 0, 2}, {"--qt-flag", 0, 1},
    {"--debug-flag", 'D', 1}, {"--help", 'h', 0},
};

// A long option as argparse matches it: the name exactly, else the one option it begins.
const QutebrowserOption* longQutebrowserOption(const QString& written)
{
    const QutebrowserOption* found = nullptr;
    for (const auto& option : qutebrowserOptions) {
        if (written == QLatin1String(option.name))
            return &option;
        if (QLatin1String(option.name).startsWith(written)) {
            // Two options begin so: the program refuses the line.
            if (found)
                return nullptr;
            found = &option;
        }
    }
    return found;
}

const QutebrowserOption* shortQutebrowserOption(QChar letter)
{
    for (const auto& option : qutebrowserOptions) {
        if (option.letter != 0 && letter == QLatin1Char(option.letter))
            return &option;
    }
    return nullptr;
}

} // namespace

namespace {

bool settingTrue(const QString& value)
{
    for (const char* word : {"true", "yes", "on", "1"}) {
        if (value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The options that --json-args sets, as qutebrowser's :restart writes them: its parser's whole
// namespace, each entry taking the place of what the command line gave.
void takeJsonArguments(const QString& json, QutebrowserStart& start)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // The program refuses to start on it; whatever runs anyway is not known.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        start.privateWindows = true;
        return;
    }
    const QJsonObject options = document.object();
    const auto text = [&](const char* key, QString& into) {
        if (options.contains(QLatin1String(key)))
            into = options.value(QLatin1String(key)).toString();
    };
    if (options.contains(QLatin1String("target")))
        start.target = options.value(QLatin1String("target")).toString();
    if (options.contains(QLatin1String("temp_settings"))) {
        start.settings.clear();
        for (const auto& pair : options.value(QLatin1String("temp_settings")).toArray()) {
            const QJsonArray setting = pair.toArray();
            const QJsonValue value = setting.at(1);
            start.settings.append({setting.at(0).toString(),
                value.isBool() ? QLatin1String(value.toBool() ? "true" : "false") : value.toVariant().toString()});
        }
    }
    text("basedir", start.basedir);
    text("config_py", start.configPy);
    if (options.contains(QLatin1String("temp_basedir")))
        start.temporaryBasedir = options.value(QLatin1String("temp_basedir")).toBool();
}

} // namespace

QutebrowserStart qutebrowserStart(const QStringList& arguments)
{
    QutebrowserStart start;
    // An option's values: what follows it, up to the next word that reads as an option.
    const auto values = [&](qsizetype& i, int count) {
        QStringList taken;
        while (taken.size() < count && i + 1 < arguments.size()) {
            const QString& next = arguments.at(i + 1);
            if (next.size() > 1 && next.startsWith(QLatin1Char('-')))
                break;
            taken << next;
            ++i;
        }
        return taken;
    };
    QString json;
    bool jsonGiven = false;
    const auto take = [&](const QutebrowserOption& option, const QStringList& given) {
        const QLatin1String name(option.name);
        if (name == QLatin1String("--temp-basedir")) {
            start.temporaryBasedir = true;
            return;
        }
        if (given.size() != option.values)
            return;
        if (name == QLatin1String("--target"))
            start.target = given.front();
        else if (name == QLatin1String("--set"))
            start.settings.append({given.front(), given.back()});
        else if (name == QLatin1String("--basedir"))
            start.basedir = given.front();
        else if (name == QLatin1String("--config-py"))
            start.configPy = given.front();
        else if (name == QLatin1String("--json-args")) {
            json = given.front();
            jsonGiven = true;
        }
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
            continue;
        if (argument.startsWith(QLatin1String("--"))) {
            const auto equals = argument.indexOf(QLatin1Char('='));
            const auto* option = longQutebrowserOption(equals < 0 ? argument : argument.left(equals));
            if (!option)
                continue;
            // What follows is taken for addresses only.
            if (QLatin1String(option->name) == QLatin1String("--untrusted-args"))
                break;
            take(*option, equals < 0 ? values(i, option->values) : QStringList{argument.mid(equals + 1)});
            continue;
        }
        // Short options, grouped; a value joined to its letter or the next word.
        for (qsizetype at = 1; at < argument.size(); ++at) {
            const auto* option = shortQutebrowserOption(argument.at(at));
            if (!option)
                break;
            if (option->values == 0) {
                take(*option, {});
                continue;
            }
            const QString joined = argument.mid(at + 1);
            QStringList given;
            if (joined.isEmpty())
                given = values(i, option->values);
            else if (option->values == 1)
                given = {joined.startsWith(QLatin1Char('=')) ? joined.mid(1) : joined};
            take(*option, given);
            break;
        }
    }
    if (jsonGiven)
        takeJsonArguments(json, start);
    if (start.target == QLatin1String("private-window"))
        start.privateWindows = true;
    // Any -s that sets it true counts, whatever a later one says.
    for (const auto& [option, value] : start.settings) {
        if (option == QLatin1String("content.private_browsing") && settingTrue(value))
            start.privateWindows = true;
    }
    return start;
}

bool qutebrowserArgumentsPrivate(const QStringList& arguments)
{
    return qutebrowserStart(arguments).privateWindows;
}

namespace {

// Python's own options that take a value (joined to the letter, or the next word).
bool pythonOptionTakesValue(QChar letter)
{
    return letter == QLatin1Char('c') || letter == QLatin1Char('m') || letter == QLatin1Char('W') || letter == QLatin1Char('X');
}

bool isQutebrowserScript(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name == QLatin1String("qutebrowser") || name == QLatin1String("qutebrowser.py");
}

// qutebrowser's arguments: after its program, or after its script when Python runs it, Python's
// own options read as Python reads them.
std::optional<QStringList> qutebrowserArguments(const QStringList& commandLine)
{
    if (QFileInfo(commandLine.front()).fileName() == QLatin1String("qutebrowser"))
        return commandLine.mid(1);
    if (!QFileInfo(commandLine.front()).fileName().startsWith(QLatin1String("python")))
        return std::nullopt;
    for (qsizetype i = 1; i < commandLine.size(); ++i) {
        const QString& word = commandLine.at(i);
        if (word == QLatin1String("--")) {
            if (i + 1 < commandLine.size() && isQutebrowserScript(commandLine.at(i + 1)))
                return commandLine.mid(i + 2);
            return std::nullopt;
        }
        if (word.startsWith(QLatin1String("--"))) {
            if (word == QLatin1String("--check-hash-based-pycs"))
                ++i;
            continue;
        }
        if (word.size() > 1 && word.startsWith(QLatin1Char('-'))) {
            for (qsizetype at = 1; at < word.size(); ++at) {
                const QChar letter = word.at(at);
                if (!pythonOptionTakesValue(letter))
                    continue;
                QString value = word.mid(at + 1);
                if (value.isEmpty() && i + 1 < commandLine.size())
                    value = commandLine.at(++i);
                // A command given inline runs no script.
                if (letter == QLatin1Char('c'))
                    return std::nullopt;
                if (letter == QLatin1Char('m'))
                    return value == QLatin1String("qutebrowser") ? std::optional(commandLine.mid(i + 1)) : std::nullopt;
                break;
            }
            continue;
        }
        if (isQutebrowserScript(word))
            return commandLine.mid(i + 1);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<QutebrowserStart> qutebrowserCommandLine(const QStringList& commandLine)
{
    if (commandLine.isEmpty())
        return std::nullopt;
    const auto arguments = qutebrowserArguments(commandLine);
    if (!arguments)
        return std::nullopt;
    return qutebrowserStart(*arguments);
}

bool privateModeArguments(core::BrowserFamily family, const QStringList& commandLine)
{
    if (commandLine.isEmpty())
        return false;
    if (family == core::BrowserFamily::epiphany)
        return epiphanyArgumentsPrivate(commandLine.mid(1));
    if (family != core::BrowserFamily::none) {
        if (const auto arguments = qutebrowserArguments(commandLine); arguments && qutebrowserArgumentsPrivate(*arguments))
            return true;
    }
    const bool falkon = QFileInfo(commandLine.front()).fileName().compare(QLatin1String("falkon"), Qt::CaseInsensitive) == 0;
    for (const QString& argument : commandLine.mid(1)) {
        if (argument == QLatin1String("--"))
            break;
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
            continue;
        const bool single = !argument.startsWith(QLatin1String("--"));
        const QString name = argument.mid(single ? 1 : 2).section(QLatin1Char('='), 0, 0).toLower();
        for (const char* option : {"private", "private-window", "incognito", "inprivate", "private-browsing"}) {
            if (name == QLatin1String(option))
                return true;
        }
        if (family != core::BrowserFamily::other || !single)
            continue;
        if (argument == QLatin1String("-i"))
            return true;
        // Falkon takes short options grouped, as Qt's parser does.
        if (falkon && !argument.contains(QLatin1Char('='))) {
            bool letters = true;
            for (const QChar c : argument.mid(1))
                letters = letters && c.isLetter();
            if (letters && argument.contains(QLatin1Char('i')))
                return true;
        }
    }
    return false;
}

bool windowClassPrivate(const QString& instance, const QString& windowClass)
{
    for (const QString& name : {instance, windowClass}) {
        if (name.contains(QLatin1String("private"), Qt::CaseInsensitive) || name.contains(QLatin1String("incognito"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

namespace {

using ProcessFacts::ProgramFiles;
using Known = ProcessFacts::Entry;
using Executable = ProcessFacts::Beside;

// What lies beside each executable file, by its device, inode and change time, and its folder's
// device and inode (one file may be bound into several folders): a fact of the file, which many
// runs share. The mutex is held only to look up and store, never across a read.
struct Executables {
    std::mutex mutex;
    std::map<std::tuple<dev_t, ino_t, std::int64_t, std::int64_t, dev_t, ino_t>, Executable> beside;
};

constexpr std::size_t maxKnownExecutables = 256;
constexpr qint64 maxMapsBytes = 16 * 1024 * 1024;
constexpr int maxAncestors = 64;
constexpr int maxThreadsLooked = 1024;

// Told when a read its asker left answered, so that what asked may look again; called outside the
// answers' lock.
ListenerRegistry<qint64>& listeners()
{
    static auto* kept = new ListenerRegistry<qint64>;
    return *kept;
}

void tell(qint64 pid)
{
    listeners().tell(pid);
}

Executables& executables()
{
    // Left at exit: a reader thread left waiting on a hung file system may still use it.
    static auto* kept = new Executables;
    return *kept;
}

struct CommandLine {
    QStringList words;
    bool cut = false;
};

// The command line of a process up the line or started by one, as read with its run (once per look).
std::optional<CommandLine> readCommandLine(qint64 pid)
{
    const auto run = readProcessRun(pid);
    if (!run || run->commandLine.isEmpty())
        return std::nullopt;
    return CommandLine{commandLineWords(run->commandLine), run->commandLineCut};
}

// The process's command line, as read with its run; none when it shows none (a kernel thread, or
// one that ended or is still starting: its next run, with words, is another entry).
const QStringList* commandLineOf(Known& known)
{
    if (known.commandLine)
        return &*known.commandLine;
    if (known.run.commandLine.isEmpty())
        return nullptr;
    known.commandLine = commandLineWords(known.run.commandLine);
    return &*known.commandLine;
}

// A web engine library the process has loaded: WebKitGTK's or Qt WebEngine's.
bool mapsWebView(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray maps = file.read(maxMapsBytes);
    for (const char* library : {"/libwebkit2gtk-", "/libwebkitgtk-", "/libQt6WebEngineCore.so", "/libQt5WebEngineCore.so"}) {
        if (maps.contains(library))
            return true;
    }
    return false;
}

// The engine told by the files in a folder (its path ending in '/'), by tests of whether a file
// or a folder is there.
template <typename IsFile, typename IsFolder> Engine engineIn(const QString& folder, IsFile isFile, IsFolder isFolder)
{
    const auto file = [&](const char* name) { return isFile(folder + QLatin1String(name)); };
    const auto dir = [&](const char* name) { return isFolder(folder + QLatin1String(name)); };
    // Firefox's own application lies in browser/; a mail reader on Gecko (Thunderbird) has none.
    if (file("libxul.so"))
        return dir("browser") ? Engine::gecko : Engine::none;
    if (!file("icudtl.dat"))
        return Engine::none;
    // Chromium's engine embedded in an application of its own (Electron, CEF, NW.js, Qt WebEngine's
    // own data): no browser.
    if (file("resources/app.asar") || dir("resources/app") || file("libcef.so") || file("libnode.so")
        || file("qtwebengine_resources.pak"))
        return Engine::none;
    for (const char* name : {"v8_context_snapshot.bin", "snapshot_blob.bin", "resources.pak", "chrome_100_percent.pak"}) {
        if (file(name))
            return Engine::blink;
    }
    return Engine::none;
}

// Whether a helper the process started from any of its threads is a browser's (Chromium's
// "--type=…", Firefox's "-contentproc").
bool startedBrowserHelpers(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    int looked = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (++looked > maxThreadsLooked)
            break;
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : file.read(64 * 1024).split(' ')) {
            bool number = false;
            const qint64 childPid = child.trimmed().toLongLong(&number);
            if (!number)
                continue;
            const auto line = readCommandLine(childPid);
            if (!line)
                continue;
            for (const QString& word : line->words) {
                if (word.startsWith(QLatin1String("--type=")) || word == QLatin1String("-contentproc"))
                    return true;
            }
        }
    }
    return false;
}

// Whether a process whose program can't be read shows itself a browser by what can be: its
// program's name, the helpers it started, the files beside the program its first word names
// (where they answer in time; `unanswered` is set when they did not).
bool looksLikeBrowser(qint64 pid, const std::optional<QStringList>& commandLine, bool& unanswered)
{
    if (commandLine && !commandLine->isEmpty()) {
        const QString& program = commandLine->front();
        const QString name = QFileInfo(program).fileName().toLower();
        if (core::browserProgramFamily(name.toStdString()) != core::BrowserFamily::none || qutebrowserCommandLine(*commandLine))
            return true;
        if (QFileInfo(program).isAbsolute()) {
            const auto beside = readProcessFiles<bool>(pid, [program] { return engineBeside(program) != Engine::none; },
                [pid](bool) { tell(pid); });
            if (beside.value_or(false))
                return true;
            unanswered = unanswered || !beside;
        }
    }
    if (const auto stat = processStat(pid)) {
        if (core::browserProgramFamily(QString::fromStdString(stat->name).toLower().toStdString()) != core::BrowserFamily::none)
            return true;
    }
    return startedBrowserHelpers(pid);
}

// What lies beside the process's program where the process sees it; none when its program or
// its folder can't be read. Reads the program's own file system: run through readProcessFiles.
std::optional<Executable> readBeside(qint64 pid, const ProcessRun& run)
{
    const auto file = executableStatus(pid);
    // Another user's process, or one that made itself non-dumpable: its program can't be known.
    if (!run.executableRead() || !file || std::uint64_t(file->st_dev) != run.device || std::uint64_t(file->st_ino) != run.inode)
        return std::nullopt;
    QString executable = processLink(pid, "exe");
    // Replaced since it started (an update): the files beside it are the new build's.
    const bool replaced = executable.endsWith(QLatin1String(" (deleted)"));
    if (replaced)
        executable.chop(10);
    const ProcessRoot root(pid);
    if (executable.isEmpty() || !root.isOpen())
        return std::nullopt;
    // Where the process sees its program (a Flatpak's /app, a folder bound over another): that
    // file, unless replaced, and the folder it lies in.
    const auto there = root.status(executable);
    const QString folder = QFileInfo(executable).absolutePath() + QLatin1Char('/');
    const auto folderStatus = root.status(folder);
    if (!folderStatus || (!replaced && (!there || there->st_dev != file->st_dev || there->st_ino != file->st_ino)))
        return std::nullopt;
    const auto key = std::tuple(file->st_dev, file->st_ino, std::int64_t(file->st_ctim.tv_sec),
        std::int64_t(file->st_ctim.tv_nsec), folderStatus->st_dev, folderStatus->st_ino);
    Executables& kept = executables();
    {
        std::lock_guard lock(kept.mutex);
        if (const auto found = kept.beside.find(key); found != kept.beside.end())
            return found->second;
    }
    Executable beside;
    beside.engine = engineIn(folder, [&](const QString& path) { return root.isFile(path); },
        [&](const QString& path) { return root.isFolder(path); });
    beside.gecko = root.isFile(folder + QStringLiteral("libxul.so"));
    std::lock_guard lock(kept.mutex);
    if (kept.beside.size() >= maxKnownExecutables)
        kept.beside.clear();
    kept.beside.emplace(key, beside);
    return beside;
}

using Beside = std::optional<Executable>;

// The process's engine, by the files beside its program where the process sees them (none: its
// program can't be read). `unanswered` is set when a read it took did not answer in time.
ProgramFiles programFiles(qint64 pid, const Beside& beside, const std::optional<QStringList>& commandLine, bool& unanswered)
{
    ProgramFiles files;
    if (!beside) {
        files.hidden = true;
        files.engine = looksLikeBrowser(pid, commandLine, unanswered) ? Engine::unreadableBrowser : Engine::none;
        return files;
    }
    files.gecko = beside->gecko;
    files.engine = beside->engine;
    if (files.engine == Engine::none && mapsWebView(pid))
        files.engine = Engine::webView;
    return files;
}

// Keeps what lies beside a run's program, read after its asker left, and tells the listeners.
void keepLate(qint64 pid, const ProcessRun& run, const Beside& beside)
{
    bool kept = false;
    ProcessFacts::withKnown(pid, [&](Known& known) {
        if (known.run != run)
            return;
        known.besideLate = beside;
        kept = true;
    });
    if (kept)
        tell(pid);
}

// The process's entry with what its program's files tell, as a copy; none when the process can't
// be read. Reads happen outside the lock; what they tell is kept for the run once they answered.
// One that did not answer in time gives "can't be read" for now (`answered` false); its answer,
// when it comes, is kept and told (listeners).
std::optional<Known> knownWithFiles(qint64 pid, bool* answered = nullptr)
{
    if (answered)
        *answered = true;
    if (pid <= 0)
        return std::nullopt;
    const auto run = readProcessRun(pid);
    if (!run) {
        ProcessFacts::forget(pid);
        return std::nullopt;
    }
    std::optional<QStringList> commandLine;
    std::optional<Beside> beside;
    std::optional<Known> ready = ProcessFacts::with(pid, *run, [&](Known& known) -> std::optional<Known> {
        if (known.files)
            return known;
        if (const auto* words = commandLineOf(known))
            commandLine = *words;
        beside = known.besideLate;
        return std::nullopt;
    });
    if (ready)
        return ready;
    if (!beside) {
        beside = readProcessFiles<Beside>(pid, [pid, run = *run] { return readBeside(pid, run); },
            [pid, run = *run](Beside late) { keepLate(pid, run, late); });
    }
    bool unanswered = !beside;
    const ProgramFiles files = programFiles(pid, beside.value_or(std::nullopt), commandLine, unanswered);
    bool kept = true;
    auto now = ProcessFacts::with(pid, *run, [&](Known& known) {
        commandLineOf(known);
        if (known.files)
            return known;
        if (!unanswered) {
            known.files = files;
            return known;
        }
        kept = false;
        auto unkept = known;
        unkept.files = files;
        return unkept;
    });
    if (answered)
        *answered = kept;
    return now;
}

// Keeps an answer worked out for a run outside the lock.
template <typename Store> void keep(qint64 pid, const ProcessRun& run, Store store)
{
    ProcessFacts::with(pid, run, [&](Known& entry) { store(entry); });
}

bool isInterpreter(const QString& program)
{
    const QString name = QFileInfo(program).fileName();
    for (const char* shell : {"sh", "bash", "dash", "zsh", "ksh", "mksh", "fish", "perl", "ruby"}) {
        if (name == QLatin1String(shell))
            return true;
    }
    return name.startsWith(QLatin1String("python"));
}

// An interpreter's script and the arguments given to it (a wrapper, as the kernel starts one from
// its "#!" line); none for any other command line, and for a command given inline.
std::optional<QStringList> scriptOf(const QStringList& commandLine)
{
    if (commandLine.size() < 2 || !isInterpreter(commandLine.front()))
        return std::nullopt;
    for (qsizetype i = 1; i < commandLine.size(); ++i) {
        const QString& word = commandLine.at(i);
        if (word == QLatin1String("-c") || word == QLatin1String("-e") || word == QLatin1String("-m"))
            return std::nullopt;
        if (word.startsWith(QLatin1Char('-')))
            continue;
        return commandLine.mid(i);
    }
    return std::nullopt;
}

// Whether a process runs a browser's program: by its name, or by the files beside it where the
// process sees them, as kept for its run (none when they did not answer in time).
std::optional<bool> runsBrowserProgram(qint64 pid, const QStringList& words)
{
    if (core::browserProgramFamily(QFileInfo(words.front()).fileName().toLower().toStdString()) != core::BrowserFamily::none)
        return true;
    bool answered = false;
    const auto known = knownWithFiles(pid, &answered);
    if (!answered)
        return std::nullopt;
    return known && !known->files->hidden && (known->files->engine == Engine::gecko || known->files->engine == Engine::blink);
}

// Whether a process up the line from a browser's was started with a private flag: a wrapper (a
// script run by its interpreter) by its browser's options, as the family's own or as any
// browser's; any other by the long ones alone (a shell's own -i is no Falkon's). One whose
// command line went on past what is read may hold one past the cut. A browser up the line ends
// the search: its flag is its own, not that of what it starts (a link opened in another browser).
// None when a program's files up the line did not answer in time.
std::optional<bool> ancestorsPrivate(core::BrowserFamily family, qint64 pid)
{
    auto stat = processStat(pid);
    for (int depth = 0; stat && stat->parent > 1 && depth < maxAncestors; ++depth) {
        const qint64 parent = stat->parent;
        if (const auto line = readCommandLine(parent)) {
            const QStringList& words = line->words;
            const auto browser = runsBrowserProgram(parent, words);
            if (!browser)
                return std::nullopt;
            if (*browser)
                return false;
            if (line->cut)
                return true;
            if (const auto script = scriptOf(words)) {
                if (privateModeArguments(family, *script) || privateModeArguments(core::BrowserFamily::other, *script))
                    return true;
            } else if (privateModeArguments(core::BrowserFamily::chromium, words)) {
                return true;
            }
        }
        stat = processStat(parent);
    }
    return false;
}

} // namespace

Engine engineBeside(const QString& executable)
{
    return engineIn(QFileInfo(executable).absolutePath() + QLatin1Char('/'), [](const QString& path) { return QFileInfo(path).isFile(); },
        [](const QString& path) { return QFileInfo(path).isDir(); });
}

core::BrowserFamily engineFamily(Engine engine)
{
    switch (engine) {
    case Engine::gecko:
        return core::BrowserFamily::firefox;
    case Engine::blink:
        return core::BrowserFamily::chromium;
    case Engine::unreadableBrowser:
        return core::BrowserFamily::other;
    case Engine::none:
    case Engine::webView:
        break;
    }
    return core::BrowserFamily::none;
}

Engine programEngine(qint64 pid)
{
    const auto known = knownWithFiles(pid);
    return known ? known->files->engine : Engine::none;
}

bool firefoxBuild(qint64 pid)
{
    const auto known = knownWithFiles(pid);
    return known && known->files->gecko;
}

bool programUnreadable(qint64 pid)
{
    const auto known = knownWithFiles(pid);
    return !known || !known->commandLine || known->files->hidden;
}

bool runsPrivately(core::BrowserFamily family, qint64 pid)
{
    if (family == core::BrowserFamily::none)
        return false;
    auto known = knownWithFiles(pid);
    // A window that names no process we can read may be any browser's, started any way; a command
    // line cut short may hold its private option past the cut.
    if (!known || !known->commandLine || known->run.commandLineCut)
        return true;
    const QStringList& commandLine = *known->commandLine;
    const auto index = std::size_t(family);
    auto verdict = known->privateBy.at(index);
    if (!verdict) {
        verdict = privateModeArguments(family, commandLine);
        keep(pid, known->run, [&](auto& entry) { entry.privateBy.at(index) = verdict; });
    }
    if (*verdict)
        return true;
    // Its program, its profile and its settings can't be read: its mode can't be known.
    if (known->files->hidden)
        return true;
    auto wrapped = known->ancestorsPrivate.at(index);
    if (!wrapped) {
        wrapped = ancestorsPrivate(family, pid);
        // Not known yet: private until the files up the line answer.
        if (!wrapped)
            return true;
        keep(pid, known->run, [&](auto& entry) { entry.ancestorsPrivate.at(index) = wrapped; });
    }
    if (*wrapped)
        return true;
    auto qutebrowser = known->qutebrowser;
    if (!qutebrowser) {
        qutebrowser = qutebrowserCommandLine(commandLine).has_value();
        keep(pid, known->run, [&](auto& entry) { entry.qutebrowser = qutebrowser; });
    }
    const bool settingsRead = family == core::BrowserFamily::firefox || known->files->gecko || *qutebrowser;
    return settingsRead && FirefoxProfiles::neverRemembersHistory(pid);
}

std::uint64_t addListener(std::function<void(qint64 pid)> listener)
{
    return listeners().add(std::move(listener));
}

void removeListener(std::uint64_t handle)
{
    listeners().remove(handle);
}

} // namespace tessellon::platform::BrowserProcesses
