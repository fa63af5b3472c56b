// SPDX-License-Identifier: MIT
#include "Platform/ApplicationIds.h"

#include "Platform/Applications.h"
#include "Platform/Xdg/DesktopEntry.h"
#include "TessellonCore/PrivateSites.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace tessellon::platform {

namespace {

// The program of an Exec line: the first word that is not "env" or an assignment.
QString programOf(const DesktopEntry& entry)
{
    const auto words = DesktopEntry::splitExec(entry.string(QStringLiteral("Exec")));
    if (!words)
        return {};
    for (const QString& word : *words) {
        if (word == QLatin1String("env") || word.endsWith(QLatin1String("/env")) || word.contains(QLatin1Char('=')))
            continue;
        return QFileInfo(word).fileName();
    }
    return {};
}

} // namespace

QStringList ApplicationIds::standardFolders()
{
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    folders << home + QStringLiteral("/applications");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const auto& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << dir + QStringLiteral("/applications");
    return folders;
}

namespace {

// Far more than the classes one program gives its windows at once.
constexpr std::size_t maxClassesPerProgram = 64;

} // namespace

struct ApplicationIds::State {
    std::mutex mutex;
    std::condition_variable readEnded;
    std::atomic<bool> read = false;
    std::shared_ptr<const Entries> entries; // set before `read`, replaced by each read again
    QStringList folders;
    std::atomic<std::uint64_t> generation{1};
    bool readingAgain = false;
    bool readOnceMore = false;
    bool changedBeforeRead = false;
    bool answeredUnread = false; // an answer gave up waiting for the first read
    // Classes resolve gave for windows of a program that several entries name, case-folded, to
    // those programs; and each such program's classes, oldest first. The programs are the entries'
    // own, so a bound per program bounds them all.
    QHash<QString, QSet<QString>> sharedPrograms;
    QHash<QString, std::deque<QString>> classesOfProgram;

    std::mutex listenersMutex;
    std::uint64_t lastListener = 0;
    std::map<std::uint64_t, std::function<void()>> listeners;

    void finish(Entries found, const QStringList& from)
    {
        {
            std::lock_guard lock(mutex);
            if (read)
                return;
            entries = std::make_shared<const Entries>(std::move(found));
            folders = from;
            read = true;
            // Answers given from no entries are to be asked again.
            if (answeredUnread)
                generation.fetch_add(1, std::memory_order_release);
        }
        readEnded.notify_all();
    }
};

ApplicationIds::ApplicationIds(Unread)
    : m_state(std::make_shared<State>())
{
}

ApplicationIds::ApplicationIds(const QStringList& applicationFolders)
    : ApplicationIds(Unread{})
{
    read(applicationFolders);
}

ApplicationIds::~ApplicationIds() = default;

std::unique_ptr<ApplicationIds> ApplicationIds::unread()
{
    return std::unique_ptr<ApplicationIds>(new ApplicationIds(Unread{}));
}

void ApplicationIds::read(const QStringList& applicationFolders)
{
    finishRead(m_state, readEntries(applicationFolders), applicationFolders);
}

void ApplicationIds::readOnWorker(const QStringList& applicationFolders)
{
    QThreadPool::globalInstance()->start(
        [state = m_state, applicationFolders] { finishRead(state, readEntries(applicationFolders), applicationFolders); });
}

void ApplicationIds::finishRead(const std::shared_ptr<State>& state, Entries found, const QStringList& folders)
{
    state->finish(std::move(found), folders);
    bool changed = false;
    {
        std::lock_guard lock(state->mutex);
        changed = std::exchange(state->changedBeforeRead, false);
    }
    // A change told while the first read went on may have come after it passed that folder.
    if (changed)
        readAgain(state);
}

void ApplicationIds::follow(const Applications& applications) const
{
    if (m_follower)
        return;
    m_follower = std::make_unique<QObject>();
    QObject::connect(&applications, &Applications::changed, m_follower.get(), [this] { readAgain(); });
}

void ApplicationIds::readAgain() const
{
    readAgain(m_state);
}

void ApplicationIds::readAgain(const std::shared_ptr<State>& state)
{
    {
        std::lock_guard lock(state->mutex);
        // Read again once the first read ends.
        if (!state->read) {
            state->changedBeforeRead = true;
            return;
        }
        if (state->readingAgain) {
            state->readOnceMore = true;
            return;
        }
        state->readingAgain = true;
    }
    QThreadPool::globalInstance()->start([state] {
        for (;;) {
            QStringList folders;
            {
                std::lock_guard lock(state->mutex);
                folders = state->folders;
                state->readOnceMore = false;
            }
            auto found = std::make_shared<const Entries>(readEntries(folders));
            {
                std::lock_guard lock(state->mutex);
                state->entries = std::move(found);
                state->generation.fetch_add(1, std::memory_order_release);
            }
            {
                std::lock_guard telling(state->listenersMutex);
                for (const auto& [handle, listener] : state->listeners)
                    listener();
            }
            std::lock_guard lock(state->mutex);
            if (!state->readOnceMore) {
                state->readingAgain = false;
                return;
            }
        }
    });
}

std::uint64_t ApplicationIds::generation() const
{
    return m_state->generation.load(std::memory_order_acquire);
}

std::uint64_t ApplicationIds::addListener(std::function<void()> listener) const
{
    std::lock_guard lock(m_state->listenersMutex);
    m_state->listeners.emplace(++m_state->lastListener, std::move(listener));
    return m_state->lastListener;
}

void ApplicationIds::removeListener(std::uint64_t handle) const
{
    std::lock_guard lock(m_state->listenersMutex);
    m_state->listeners.erase(handle);
}

bool ApplicationIds::isRead() const
{
    return m_state->read;
}

std::shared_ptr<const ApplicationIds::Entries> ApplicationIds::entries() const
{
    std::unique_lock lock(m_state->mutex);
    // Once an answer gave up on it, the next ones do not wait again.
    if (m_state->read
        || (!m_state->answeredUnread && m_state->readEnded.wait_for(lock, firstReadWait, [this] { return m_state->read.load(); })))
        return m_state->entries;
    // A read that does not end (a folder that hangs) holds no thread for ever: the answer is
    // the window's class until it ends.
    m_state->answeredUnread = true;
    static const auto none = std::make_shared<const Entries>();
    return none;
}

void ApplicationIds::notePrograms(const QString& fallback, const QString& program) const
{
    std::lock_guard lock(m_state->mutex);
    const QString folded = fallback.toCaseFolded();
    auto& programs = m_state->sharedPrograms[folded];
    if (programs.contains(program))
        return;
    programs.insert(program);
    // A program that keeps renaming its windows forgets its own oldest classes, never another
    // program's: those of a window still open stay.
    auto& classes = m_state->classesOfProgram[program];
    classes.push_back(folded);
    while (classes.size() > maxClassesPerProgram) {
        if (const auto oldest = m_state->sharedPrograms.find(classes.front()); oldest != m_state->sharedPrograms.end()) {
            oldest->remove(program);
            if (oldest->isEmpty())
                m_state->sharedPrograms.erase(oldest);
        }
        classes.pop_front();
    }
    m_state->generation.fetch_add(1, std::memory_order_release);
}

ApplicationIds::Entries ApplicationIds::readEntries(const QStringList& applicationFolders)
{
    Entries entries;
    std::vector<core::WebBrowser> browsers;
    for (const auto& folder : applicationFolders) {
        for (const auto& [id, path] : DesktopEntry::entriesBelow(folder)) {
            if (entries.contains(id))
                continue;
            const auto desktop = DesktopEntry::load(path);
            if (!desktop)
                continue;
            Entry entry;
            entry.startupWMClass = desktop->string(QStringLiteral("StartupWMClass"));
            entry.name = desktop->string(QStringLiteral("Name"));
            entry.program = programOf(*desktop);
            entry.hidden = desktop->boolean(QStringLiteral("Hidden"));
            if (!entry.hidden && desktop->isWebBrowser()) {
                core::WebBrowser browser{id.toStdString(), {}};
                // What its windows' titles end in: its name in any language, or its class.
                const QStringList names = desktop->translations(QStringLiteral("Name")) << entry.startupWMClass;
                for (const auto& name : names) {
                    if (!name.isEmpty())
                        browser.names.push_back(name.toStdString());
                }
                browsers.push_back(std::move(browser));
            }
            // A hidden entry is deleted, yet still hides the same id in later folders.
            entries.insert(id, entry);
        }
    }
    // Known before any id resolved from these entries is given out.
    core::addWebBrowsers(browsers);
    return entries;
}

QString ApplicationIds::resolve(const WindowHints& hints) const
{
    const auto read = entries();
    const Entries& all = *read;
    auto known = [&all](const QString& id) { const auto it = all.constFind(id);
        return !id.isEmpty() && it != all.cend() && !it->hidden;
    };

    if (known(hints.gtkApplicationId))
        return hints.gtkApplicationId;
    // A path names the entry by where it lies below an applications folder.
    QString kde = hints.kdeDesktopFile;
    const auto folder = kde.lastIndexOf(QLatin1String("/applications/"));
    kde = folder >= 0 ? kde.mid(folder + 14).replace(QLatin1Char('/'), QLatin1Char('-')) : QFileInfo(kde).fileName();
    if (kde.endsWith(QLatin1String(".desktop")))
        kde.chop(8);
    if (known(kde))
        return kde;

    const QString classes[] = {hints.wmClassName, hints.wmClassInstance};
    const auto byClass = [&](auto&& matches) -> QString {
        for (const auto& name : classes) {
            if (name.isEmpty())
                continue;
            for (auto it = all.cbegin(); it != all.cend(); ++it) {
                if (!it->hidden && matches(*it, it.key(), name))
                    return it.key();
            }
        }
        return {};
    };
    for (const auto sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        const auto id = byClass([sensitivity](const Entry& entry, const QString&, const QString& name) {
            return !entry.startupWMClass.isEmpty() && entry.startupWMClass.compare(name, sensitivity) == 0;
        });
        if (!id.isEmpty())
            return id;
    }
    if (const auto id = byClass([](const Entry& entry, const QString& key, const QString& name) {
            return entry.startupWMClass.isEmpty() && key.compare(name, Qt::CaseInsensitive) == 0;
        });
        !id.isEmpty())
        return id;
    const QString fallback = hints.wmClassName.isEmpty() ? hints.wmClassInstance : hints.wmClassName;
    if (!hints.executable.isEmpty()) {
        QString match;
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (it->hidden || it->program != hints.executable)
                continue;
            // Several entries starting the same program say nothing about which one this is: the
            // window goes by its class, which goes by all of their names (foldedNames).
            if (!match.isEmpty()) {
                if (!fallback.isEmpty())
                    notePrograms(fallback, hints.executable);
                return fallback;
            }
            match = it.key();
        }
        if (!match.isEmpty())
            return match;
    }
    // A name is what a user reads, not a class: only an entry that names no class, and only
    // when no other entry has the same name.
    for (const auto& name : classes) {
        if (name.isEmpty())
            continue;
        QString match;
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (it->hidden || !it->startupWMClass.isEmpty() || it->name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (!match.isEmpty())
                return fallback;
            match = it.key();
        }
        if (!match.isEmpty())
            return match;
    }
    return fallback;
}

QStringList ApplicationIds::foldedNames(const QString& id) const
{
    QStringList names{id.toCaseFolded()};
    const auto kept = entries();
    const Entries& read = *kept;
    const auto add = [&names](const QString& entryId, const Entry& entry) {
        for (const auto& name : {entryId, entry.startupWMClass, entry.name}) {
            if (!name.isEmpty() && !names.contains(name.toCaseFolded()))
                names << name.toCaseFolded();
        }
    };
    if (const auto it = read.constFind(id); it != read.cend() && !it->hidden) {
        add({}, *it);
        return names;
    }
    QSet<QString> programs;
    {
        std::lock_guard lock(m_state->mutex);
        programs = m_state->sharedPrograms.value(id.toCaseFolded());
    }
    if (programs.isEmpty())
        return names;
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        if (!it->hidden && programs.contains(it->program))
            add(it.key(), *it);
    }
    return names;
}

QStringList ApplicationIds::idsOfProgram(const QString& program) const
{
    QStringList ids;
    if (program.isEmpty())
        return ids;
    const auto kept = entries();
    for (auto it = kept->cbegin(); it != kept->cend(); ++it) {
        if (!it->hidden && it->program == program)
            ids << it.key();
    }
    return ids;
}

bool isTerminal(std::string_view applicationId)
{
    static constexpr std::array<std::string_view, 20> terminals{
        "org.gnome.Terminal", "org.gnome.Console", "org.gnome.Ptyxis", "org.kde.konsole", "xfce4-terminal",
        "org.xfce.terminal", "xterm", "XTerm", "UXTerm", "debian-xterm", "debian-uxterm", "Alacritty", "kitty", "foot",
        "org.wezfurlong.wezterm", "com.mitchellh.ghostty", "terminator", "com.gexperts.Tilix", "urxvt", "st"};
    return std::find(terminals.begin(), terminals.end(), applicationId) != terminals.end();
}

} // namespace tessellon::platform
