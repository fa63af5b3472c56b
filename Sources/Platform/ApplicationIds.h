// SPDX-License-Identifier: MIT
#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace tessellon::platform {

// What a window says about the program behind it.
struct WindowHints {
    QString gtkApplicationId; // _GTK_APPLICATION_ID
    QString kdeDesktopFile;   // _KDE_NET_WM_DESKTOP_FILE
    QString wmClassInstance;  // WM_CLASS, first string
    QString wmClassName;      // WM_CLASS, second string
    QString executable;       // file name of the process's executable

    friend bool operator==(const WindowHints&, const WindowHints&) = default;
};

class Applications;

// The one place that turns a window into an application id: the desktop-entry id (file name
// without ".desktop") when an installed entry matches the window, else the WM_CLASS class name.
// The entries are read at start, and again whenever the applications folders change once follow()
// was called; resolve and foldedNames may be called from any thread, and one asked before the
// first read ends waits for it, so that no answer is given from entries half read; for
// firstReadWait at most, then it answers as if no entry were installed.
class ApplicationIds {
public:
    static constexpr std::chrono::seconds firstReadWait{3};

    // Reads the desktop entries of these "applications" folders now; an id found in an earlier
    // folder hides the same id in later ones, as XDG lookup does.
    explicit ApplicationIds(const QStringList& applicationFolders = standardFolders());
    ~ApplicationIds();

    // Ids whose entries are yet to be read, by read() or readOnWorker().
    static std::unique_ptr<ApplicationIds> unread();
    // Reads the entries on the calling thread, once; answers that waited for them go on.
    void read(const QStringList& applicationFolders = standardFolders());
    // The same on a worker, for the GUI thread, which must not wait for the files.
    void readOnWorker(const QStringList& applicationFolders = standardFolders());
    bool isRead() const;

    // Reads the entries again on a worker whenever the application list says something changed
    // (once read). The list must outlive these ids; the object's thread only.
    void follow(const Applications& applications) const;
    // Reads the entries again, on a worker; a call while one runs makes it read once more after,
    // one before the first read ended once that read is done.
    void readAgain() const;
    // Bumped whenever the entries, or what resolve learnt of them, changed: answers kept from
    // before are to be asked again.
    std::uint64_t generation() const;
    // Called on the reading worker after each read again. Removing a listener waits for a call of
    // it that is running. Any thread.
    std::uint64_t addListener(std::function<void()> listener) const;
    void removeListener(std::uint64_t handle) const;

    // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS with /applications.
    static QStringList standardFolders();

    // Matches, in this order: the GTK application id, the KDE desktop file, StartupWMClass
    // against the class then the instance (exactly, then ignoring case, since a renamed program
    // keeps its class but not always its case), an entry id equal to the class or instance
    // (ignoring case), the executable against the entry's Exec program, and the entry's Name
    // equal to the class or instance (ignoring case; one entry only). Else the class name, else
    // the instance; empty when the window names nothing.
    QString resolve(const WindowHints& hints) const;

    // The names an application id goes by, case-folded: the id and, when it is an installed
    // entry's, its StartupWMClass and Name; for a class that resolve gave because several entries
    // name the window's program, the names of every one of them. Any thread.
    QStringList foldedNames(const QString& id) const;

    // The ids of the installed entries whose Exec starts this program (a file name), sorted: every
    // application a window of that program could be. Any thread.
    QStringList idsOfProgram(const QString& program) const;

private:
    struct Entry {
        QString startupWMClass;
        QString name;    // Name, untranslated
        QString program; // file name of Exec's program
        bool hidden = false;
    };
    using Entries = QMap<QString, Entry>; // by id, sorted so that ties resolve the same way every time
    struct State;

    struct Unread {};
    explicit ApplicationIds(Unread);
    static Entries readEntries(const QStringList& applicationFolders);
    static void readAgain(const std::shared_ptr<State>& state);
    static void finishRead(const std::shared_ptr<State>& state, Entries found, const QStringList& folders);
    // Waits for the first read, firstReadWait at most.
    std::shared_ptr<const Entries> entries() const;
    void notePrograms(const QString& fallback, const QString& program) const;

    std::shared_ptr<State> m_state; // shared with a worker reading it
    mutable std::unique_ptr<QObject> m_follower;
};

// Whether an application id (as resolve gives it) names a terminal: terminals take Ctrl+Shift+V
// for a paste, everything else Ctrl+V.
bool isTerminal(std::string_view applicationId);

} // namespace tessellon::platform
