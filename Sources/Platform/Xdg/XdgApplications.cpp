// SPDX-License-Identifier: MIT
#include "Platform/Xdg/XdgApplications.h"

#include "Platform/OpenUrlPolicy.h"
#include "Platform/Xdg/DesktopEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaMethod>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <climits>

namespace tessellon::platform {

namespace {

QString environment(const char* name)
{
    return qEnvironmentVariable(name);
}

QStringList splitPathList(const QString& value)
{
    QStringList out;
    for (const QString& item : value.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(item))
            out << QDir::cleanPath(item);
    }
    return out;
}

// Desktop-entry ids are file names: letters, digits and ._+- only.
bool validId(const QString& id)
{
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.'
            || u == u'_' || u == u'+' || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

QString resolveProgram(const QString& program)
{
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? program : QString();
    }
    return QStandardPaths::findExecutable(program);
}

} // namespace

XdgApplications::XdgApplications(QObject* parent, QString opener)
    : Applications(parent)
    , m_opener(std::move(opener))
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        m_locale = environment(name);
        if (!m_locale.isEmpty())
            break;
    }
    m_desktops = environment("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
}

QStringList XdgApplications::dataFolders() const
{
    QStringList folders;
    QString home = environment("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    folders << QDir::cleanPath(home);
    QString dirs = environment("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    folders << splitPathList(dirs);
    folders.removeDuplicates();
    return folders;
}

bool XdgApplications::isSupported() const
{
    for (const QString& folder : dataFolders()) {
        if (QFileInfo(folder + QStringLiteral("/applications")).isDir())
            return true;
    }
    return false;
}

bool XdgApplications::shows(const DesktopEntry& entry) const
{
    if (entry.string(QStringLiteral("Type")) != u"Application" || entry.boolean(QStringLiteral("NoDisplay"))
        || entry.boolean(QStringLiteral("Hidden")) || !entry.has(QStringLiteral("Exec")))
        return false;
    const auto anyOf = [this](const QStringList& names) {
        for (const QString& name : names) {
            if (m_desktops.contains(name, Qt::CaseInsensitive))
                return true;
        }
        return false;
    };
    if (entry.has(QStringLiteral("OnlyShowIn")) && !anyOf(entry.list(QStringLiteral("OnlyShowIn"))))
        return false;
    if (anyOf(entry.list(QStringLiteral("NotShowIn"))))
        return false;
    if (const QString tryExec = entry.string(QStringLiteral("TryExec")); !tryExec.isEmpty())
        return !resolveProgram(tryExec).isEmpty();
    return true;
}

InstalledApp XdgApplications::appFrom(const QString& id, const DesktopEntry& entry) const
{
    InstalledApp app;
    app.id = id;
    app.name = entry.localized(QStringLiteral("Name"), m_locale);
    if (app.name.isEmpty())
        app.name = id;
    app.path = entry.path();
    app.icon = entry.localized(QStringLiteral("Icon"), m_locale);
    app.startupWMClass = entry.string(QStringLiteral("StartupWMClass"));
    return app;
}

QList<InstalledApp> XdgApplications::installed() const
{
    QList<InstalledApp> apps;
    QSet<QString> seen;
    for (const QString& folder : dataFolders()) {
        for (const auto& [id, path] : DesktopEntry::entriesBelow(folder + QStringLiteral("/applications"))) {
            // The first entry of an id hides later ones, also when it hides itself.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            if (id == QLatin1String(ownId))
                continue;
            const auto entry = DesktopEntry::load(path);
            if (entry && shows(*entry))
                apps << appFrom(id, *entry);
        }
    }
    return apps;
}

QList<InstalledApp> XdgApplications::entries() const
{
    QList<InstalledApp> apps;
    QSet<QString> seen;
    for (const QString& folder : dataFolders()) {
        for (const auto& [id, path] : DesktopEntry::entriesBelow(folder + QStringLiteral("/applications"))) {
            if (seen.contains(id) || !validId(id))
                continue;
            seen.insert(id);
            const auto entry = DesktopEntry::load(path);
            if (entry && !entry->boolean(QStringLiteral("Hidden")) && entry->string(QStringLiteral("Type")) == u"Application")
                apps << appFrom(id, *entry);
        }
    }
    return apps;
}

std::optional<QString> XdgApplications::entryPath(const QString& id) const
{
    if (!validId(id))
        return std::nullopt;
    for (const QString& folder : dataFolders()) {
        for (const auto& [entryId, path] : DesktopEntry::entriesBelow(folder + QStringLiteral("/applications"))) {
            if (entryId == id)
                return path;
        }
    }
    return std::nullopt;
}

std::optional<InstalledApp> XdgApplications::find(const QString& id) const
{
    const auto path = entryPath(id);
    if (!path)
        return std::nullopt;
    const auto entry = DesktopEntry::load(*path);
    if (!entry || entry->boolean(QStringLiteral("Hidden")) || entry->string(QStringLiteral("Type")) != u"Application")
        return std::nullopt;
    return appFrom(id, *entry);
}

QStringList XdgApplications::iconThemes() const
{
    QStringList themes;
    QString config = environment("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    const QSettings gtk(config + QStringLiteral("/gtk-3.0/settings.ini"), QSettings::IniFormat);
    if (const QString name = gtk.value(QStringLiteral("Settings/gtk-icon-theme-name")).toString(); !name.isEmpty())
        themes << name;
    // Follow the chosen theme's parents, then hicolor, which every theme falls back to.
    for (qsizetype i = 0; i < themes.size() && themes.size() < 8; ++i) {
        for (const QString& folder : dataFolders()) {
            const QString index = folder + QStringLiteral("/icons/") + themes[i] + QStringLiteral("/index.theme");
            if (!QFileInfo::exists(index))
                continue;
            const QSettings theme(index, QSettings::IniFormat);
            for (const QString& parent : theme.value(QStringLiteral("Icon Theme/Inherits")).toStringList()) {
                if (!parent.isEmpty() && !themes.contains(parent))
                    themes << parent;
            }
            break;
        }
    }
    themes.removeAll(QStringLiteral("hicolor"));
    themes << QStringLiteral("hicolor");
    return themes;
}

QString XdgApplications::iconFile(const QString& icon, int size) const
{
    if (icon.isEmpty())
        return {};
    if (QDir::isAbsolutePath(icon)) {
        const QFileInfo info(icon);
        return info.isFile() && info.isReadable() ? icon : QString();
    }
    if (icon.contains(u'/') || icon.startsWith(u'.'))
        return {};
    // Not shared between calls: this may run on several threads at once.
    const QRegularExpression sizeFolder(QStringLiteral("^(\\d+)x\\d+(@\\d+x?)?$"));
    const QStringList extensions{QStringLiteral(".png"), QStringLiteral(".svg"), QStringLiteral(".xpm")};
    QStringList bases{QDir::homePath() + QStringLiteral("/.icons")};
    for (const QString& folder : dataFolders())
        bases << folder + QStringLiteral("/icons");

    for (const QString& theme : iconThemes()) {
        QString best;
        int bestScore = INT_MAX;
        for (const QString& base : bases) {
            const QDir themeDir(base + u'/' + theme);
            if (!themeDir.exists())
                continue;
            // Layouts differ ("48x48/apps", "apps/48"); look two levels down for a size.
            for (const QString& first : themeDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
                const QDir firstDir(themeDir.filePath(first));
                for (const QString& second : firstDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
                    int pixels = -1;
                    for (const QString& part : {first, second}) {
                        if (part == u"scalable")
                            pixels = 0;
                        else if (const auto match = sizeFolder.match(part); match.hasMatch())
                            pixels = match.captured(1).toInt();
                        else if (bool ok = false; (part.toInt(&ok), ok))
                            pixels = part.toInt();
                    }
                    if (pixels < 0)
                        continue;
                    // Exact first, then scalable, then the nearest larger, then the nearest smaller.
                    const int score = pixels == size ? 0
                        : pixels == 0                ? 1
                        : pixels > size              ? 2 + (pixels - size)
                                                     : 100000 + (size - pixels);
                    if (score >= bestScore)
                        continue;
                    for (const QString& extension : extensions) {
                        const QString candidate = firstDir.filePath(second) + u'/' + icon + extension;
                        if (QFileInfo(candidate).isFile()) {
                            best = candidate;
                            bestScore = score;
                            break;
                        }
                    }
                }
            }
        }
        if (!best.isEmpty())
            return best;
    }
    QStringList pixmaps;
    for (const QString& folder : dataFolders())
        pixmaps << folder + QStringLiteral("/pixmaps");
    for (const QString& folder : pixmaps) {
        for (const QString& extension : extensions) {
            const QString candidate = folder + u'/' + icon + extension;
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
    }
    return {};
}

void XdgApplications::connectNotify(const QMetaMethod& signal)
{
    if (signal != QMetaMethod::fromSignal(&Applications::changed) || m_watcher)
        return;
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // A new subfolder (or a first applications folder) is followed from now on.
        followFolders();
        emit changed();
    });
    followFolders();
}

void XdgApplications::disconnectNotify(const QMetaMethod& signal)
{
    if (signal.isValid() && signal != QMetaMethod::fromSignal(&Applications::changed))
        return;
    if (m_watcher && !isSignalConnected(QMetaMethod::fromSignal(&Applications::changed)))
        delete m_watcher;
}

void XdgApplications::followFolders()
{
    QStringList folders;
    for (const QString& data : dataFolders()) {
        const QString applications = data + QStringLiteral("/applications");
        if (!QFileInfo(applications).isDir()) {
            // Its applications folder may be made later.
            if (QFileInfo(data).isDir())
                folders << data;
            continue;
        }
        folders << applications;
        QDirIterator below(
            applications, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Readable, QDirIterator::Subdirectories);
        while (below.hasNext())
            folders << below.next();
    }
    const QStringList watched = m_watcher->directories();
    QStringList gone;
    for (const QString& folder : watched)
        if (!folders.contains(folder))
            gone << folder;
    if (!gone.isEmpty())
        m_watcher->removePaths(gone);
    QStringList added;
    for (const QString& folder : folders)
        if (!watched.contains(folder))
            added << folder;
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

bool XdgApplications::launch(const QString& id, const QList<QUrl>& targets, QString* error)
{
    const auto fail = [error](QString why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    const auto path = entryPath(id);
    const auto entry = path ? DesktopEntry::load(*path) : std::nullopt;
    if (!entry || entry->boolean(QStringLiteral("Hidden")) || entry->string(QStringLiteral("Type")) != u"Application")
        return fail(QStringLiteral("no application called ") + id);
    auto command = entry->command(targets, m_locale);
    if (!command)
        return fail(QStringLiteral("the application's command line cannot be read"));
    const QString program = resolveProgram(command->takeFirst());
    if (program.isEmpty())
        return fail(QStringLiteral("the application's program is not installed"));
    QStringList arguments = *command;
    QString executable = program;
    if (entry->boolean(QStringLiteral("Terminal"))) {
        const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
        if (terminal.isEmpty())
            return fail(QStringLiteral("no terminal to run the application in"));
        arguments.prepend(program);
        arguments.prepend(QStringLiteral("-e"));
        executable = terminal;
    }
    QString folder = entry->string(QStringLiteral("Path"));
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    if (!QProcess::startDetached(executable, arguments, folder))
        return fail(QStringLiteral("the application could not be started"));
    return true;
}

bool XdgApplications::openUrl(const QUrl& url, QString* error)
{
    const auto fail = [error](QString why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    if (const QString why = openUrlRefusal(url); !why.isEmpty())
        return fail(why);
    QString program = m_opener.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : m_opener;
    QStringList arguments;
    if (program.isEmpty()) {
        program = QStandardPaths::findExecutable(QStringLiteral("gio"));
        arguments << QStringLiteral("open");
    }
    if (program.isEmpty())
        return fail(QStringLiteral("nothing to open addresses with (install xdg-utils)"));
    // One argument that starts with a scheme, so it can never pass for an option.
    arguments << (url.isLocalFile() ? QUrl::fromLocalFile(url.toLocalFile()) : url).toString(QUrl::FullyEncoded);
    if (!QProcess::startDetached(program, arguments, QDir::homePath()))
        return fail(QStringLiteral("the address could not be handed on"));
    return true;
}

} // namespace tessellon::platform

#include "moc_XdgApplications.cpp"
