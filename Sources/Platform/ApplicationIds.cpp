// SPDX-License-Identifier: MIT
#include "Platform/ApplicationIds.h"

#include "Platform/Xdg/DesktopEntry.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>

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

ApplicationIds::ApplicationIds(const QStringList& applicationFolders)
{
    for (const auto& folder : applicationFolders) {
        for (const auto& [id, path] : DesktopEntry::entriesBelow(folder)) {
            if (m_entries.contains(id))
                continue;
            const auto desktop = DesktopEntry::load(path);
            if (!desktop)
                continue;
            Entry entry;
            entry.startupWMClass = desktop->string(QStringLiteral("StartupWMClass"));
            entry.name = desktop->string(QStringLiteral("Name"));
            entry.program = programOf(*desktop);
            entry.hidden = desktop->boolean(QStringLiteral("Hidden"));
            // A hidden entry is deleted, yet still hides the same id in later folders.
            m_entries.insert(id, entry);
        }
    }
}

QString ApplicationIds::resolve(const WindowHints& hints) const
{
    auto known = [this](const QString& id) { const auto it = m_entries.constFind(id);
        return !id.isEmpty() && it != m_entries.cend() && !it->hidden;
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
            for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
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
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            if (it->hidden || it->program != hints.executable)
                continue;
            // Several entries starting the same program say nothing about which one this is.
            if (!match.isEmpty())
                return fallback;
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
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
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
    if (const auto it = m_entries.constFind(id); it != m_entries.cend() && !it->hidden) {
        for (const auto& name : {it->startupWMClass, it->name}) {
            if (!name.isEmpty())
                names << name.toCaseFolded();
        }
    }
    return names;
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
