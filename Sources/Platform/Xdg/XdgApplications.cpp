// SPDX-License-Identifier: MIT
#include "Platform/Xdg/XdgApplications.h"

#include "Platform/Linux/InotifyFolderWatcher.h"
#include "Platform/OpenUrlPolicy.h"
#include "Platform/Xdg/DesktopEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMetaMethod>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <climits>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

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

// An application entry that find() knows, shown in menus or not.
bool isKnown(const DesktopEntry& entry)
{
    return !entry.boolean(QStringLiteral("Hidden")) && entry.string(QStringLiteral("Type")) == u"Application";
}

// Whether a menu shows the entry on these desktops; TryExec is left to the caller.
bool inMenus(const DesktopEntry& entry, const QStringList& desktops)
{
    if (!isKnown(entry) || entry.boolean(QStringLiteral("NoDisplay")) || !entry.has(QStringLiteral("Exec")))
        return false;
    const auto anyOf = [&desktops](const QStringList& names) {
        for (const QString& name : names) {
            if (desktops.contains(name, Qt::CaseInsensitive))
                return true;
        }
        return false;
    };
    if (entry.has(QStringLiteral("OnlyShowIn")) && !anyOf(entry.list(QStringLiteral("OnlyShowIn"))))
        return false;
    return !anyOf(entry.list(QStringLiteral("NotShowIn")));
}

InstalledApp appFrom(const QString& id, const DesktopEntry& entry, const QString& locale)
{
    InstalledApp app;
    app.id = id;
    app.name = entry.localized(QStringLiteral("Name"), locale);
    if (app.name.isEmpty())
        app.name = id;
    app.path = entry.path();
    app.icon = entry.localized(QStringLiteral("Icon"), locale);
    app.startupWMClass = entry.string(QStringLiteral("StartupWMClass"));
    return app;
}

} // namespace

// The first entry of each id, in lookup order (it hides later ones, also when it hides itself),
// with what the listings need of it.
struct XdgApplications::Index {
    struct Item {
        InstalledApp app; // only the id when the entry cannot be read
        bool known = false;
        bool inMenus = false;
        QString tryExec;
    };
    std::vector<Item> items;
    QHash<QString, qsizetype> byId;
};

struct XdgApplications::IndexState {
    std::mutex mutex;
    std::shared_ptr<const Index> index;
    quint64 generation = 0; // counts the changes of the folders
    bool asked = false;
};

std::shared_ptr<const XdgApplications::Index> XdgApplications::readIndex(
    const QStringList& dataFolders, const QString& locale, const QStringList& desktops)
{
    auto index = std::make_shared<XdgApplications::Index>();
    for (const QString& folder : dataFolders) {
        for (const auto& [id, path] : DesktopEntry::entriesBelow(folder + QStringLiteral("/applications"))) {
            if (index->byId.contains(id))
                continue;
            index->byId.insert(id, qsizetype(index->items.size()));
            XdgApplications::Index::Item item;
            item.app.id = id;
            if (const auto entry = DesktopEntry::load(path)) {
                item.app = appFrom(id, *entry, locale);
                item.known = isKnown(*entry);
                item.inMenus = inMenus(*entry, desktops);
                item.tryExec = entry->string(QStringLiteral("TryExec"));
            }
            index->items.push_back(std::move(item));
        }
    }
    return index;
}

XdgApplications::XdgApplications(QObject* parent, QString opener)
    : Applications(parent)
    , m_index(std::make_shared<IndexState>())
    , m_opener(std::move(opener))
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        m_locale = environment(name);
        if (!m_locale.isEmpty())
            break;
    }
    m_desktops = environment("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
}

XdgApplications::~XdgApplications() = default;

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

QList<InstalledApp> XdgApplications::installed() const
{
    QList<InstalledApp> apps;
    const auto index = indexOrRead();
    for (const auto& item : index->items) {
        if (item.app.id == QLatin1String(ownId) || !item.inMenus)
            continue;
        // Looked up at every listing: the program may come or go without a change of the entry.
        if (item.tryExec.isEmpty() || !resolveProgram(item.tryExec).isEmpty())
            apps << item.app;
    }
    return apps;
}

QList<InstalledApp> XdgApplications::entries() const
{
    QList<InstalledApp> apps;
    const auto index = indexOrRead();
    for (const auto& item : index->items) {
        if (item.known && validId(item.app.id))
            apps << item.app;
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
    if (const auto kept = index()) {
        if (!validId(id))
            return std::nullopt;
        const auto found = kept->byId.constFind(id);
        if (found == kept->byId.cend() || !kept->items[*found].known)
            return std::nullopt;
        return kept->items[*found].app;
    }
    const auto path = entryPath(id);
    if (!path)
        return std::nullopt;
    const auto entry = DesktopEntry::load(*path);
    if (!entry || !isKnown(*entry))
        return std::nullopt;
    return appFrom(id, *entry, m_locale);
}

bool XdgApplications::isIndexed() const
{
    std::lock_guard lock(m_index->mutex);
    return m_index->index != nullptr;
}

std::shared_ptr<const XdgApplications::Index> XdgApplications::index() const
{
    std::lock_guard lock(m_index->mutex);
    if (!m_index->index && !m_index->asked) {
        m_index->asked = true;
        // Started from the event loop, whichever thread asks: the watch lives on the object's thread.
        auto* self = const_cast<XdgApplications*>(this);
        QMetaObject::invokeMethod(self, [self] { self->startIndexing(); }, Qt::QueuedConnection);
    }
    return m_index->index;
}

std::shared_ptr<const XdgApplications::Index> XdgApplications::indexOrRead() const
{
    if (auto kept = index())
        return kept;
    return readIndex(dataFolders(), m_locale, m_desktops);
}

void XdgApplications::startIndexing()
{
    if (m_indexing)
        return;
    m_indexing = true;
    // The watch first: a change made while the index is read makes it read again.
    followFolders();
    buildIndex();
}

void XdgApplications::buildIndex()
{
    quint64 generation = 0;
    {
        std::lock_guard lock(m_index->mutex);
        generation = m_index->generation;
    }
    QThreadPool::globalInstance()->start(
        [state = m_index, folders = dataFolders(), locale = m_locale, desktops = m_desktops, generation] {
            auto read = readIndex(folders, locale, desktops);
            std::lock_guard lock(state->mutex);
            // A change since it started makes another one that is read after it.
            if (state->generation == generation)
                state->index = std::move(read);
        });
}

void XdgApplications::foldersChanged()
{
    {
        std::lock_guard lock(m_index->mutex);
        ++m_index->generation;
        m_index->index.reset();
    }
    if (m_indexing)
        buildIndex();
    emit changed();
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
    if (signal == QMetaMethod::fromSignal(&Applications::changed))
        followFolders();
}

void XdgApplications::disconnectNotify(const QMetaMethod& signal)
{
    if (signal.isValid() && signal != QMetaMethod::fromSignal(&Applications::changed))
        return;
    if (m_watcher && !m_indexing && !isSignalConnected(QMetaMethod::fromSignal(&Applications::changed)))
        delete m_watcher;
}

void XdgApplications::followFolders()
{
    if (m_watcher)
        return;
    m_watcher = new InotifyFolderWatcher(this);
    connect(m_watcher, &FolderWatcher::changed, this, &XdgApplications::foldersChanged);
    QStringList folders;
    for (const QString& data : dataFolders())
        folders << data + QStringLiteral("/applications");
    // Each with its subfolders; one that does not exist yet is watched for from its parent.
    m_watcher->watch(folders);
}

bool XdgApplications::launch(const QString& id, const QList<QUrl>& targets, QString* error)
{
    const auto fail = [error](QString why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    const auto known = find(id);
    const auto entry = known ? DesktopEntry::load(known->path) : std::nullopt;
    if (!entry || !isKnown(*entry))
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

bool XdgApplications::openerCommand(const QUrl& url, QString& program, QStringList& arguments, QString& why) const
{
    if (why = openUrlRefusal(url); !why.isEmpty())
        return false;
    program = m_opener.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : m_opener;
    if (program.isEmpty()) {
        program = QStandardPaths::findExecutable(QStringLiteral("gio"));
        arguments << QStringLiteral("open");
    }
    if (program.isEmpty()) {
        why = QStringLiteral("nothing to open addresses with (install xdg-utils)");
        return false;
    }
    // One argument that starts with a scheme, so it can never pass for an option.
    arguments << (url.isLocalFile() ? QUrl::fromLocalFile(url.toLocalFile()) : url).toString(QUrl::FullyEncoded);
    return true;
}

bool XdgApplications::openUrl(const QUrl& url, QString* error)
{
    QString program, why;
    QStringList arguments;
    if (openerCommand(url, program, arguments, why) && QProcess::startDetached(program, arguments, QDir::homePath()))
        return true;
    if (error)
        *error = why.isEmpty() ? QStringLiteral("the address could not be handed on") : why;
    return false;
}

namespace {

// What xdg-open's exit status says (gio's only tells success from failure).
QString openerFailure(int status)
{
    switch (status) {
    case 1:
        return QStringLiteral("the opener did not take the address");
    case 2:
        return QStringLiteral("there is no such file");
    case 3:
        return QStringLiteral("no application is set up to open it");
    case 4:
        return QStringLiteral("the application for it failed to open it");
    default:
        return QStringLiteral("the opener ended with status %1").arg(status);
    }
}

// xdg-open ends once the application has the address, unless it is the application's first
// window, which it may wait on for as long as that runs.
constexpr int openerBudgetMs = 4000;

// Openers not yet deleted: kept, not owned, as one may have become the application and outlive us.
std::set<QProcess*>& runningOpeners()
{
    // Never destroyed: an opener may outlive every other object.
    static auto* openers = new std::set<QProcess*>;
    return *openers;
}

} // namespace

void XdgApplications::openUrlThen(const QUrl& url, std::function<void(QString why)> done)
{
    QString program, why;
    QStringList arguments;
    if (!openerCommand(url, program, arguments, why)) {
        done(why);
        return;
    }
    // Without a parent, so that nothing kills an opener that has become the application.
    auto* process = new QProcess;
    runningOpeners().insert(process);
    QObject::connect(process, &QObject::destroyed, [process] { runningOpeners().erase(process); });
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(QDir::homePath());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto answer = std::make_shared<std::function<void(QString)>>(std::move(done));
    const auto say = [answer](QString text) {
        if (auto once = std::exchange(*answer, nullptr))
            once(std::move(text));
    };
    QObject::connect(process, &QProcess::finished, this, [process, say](int status, QProcess::ExitStatus how) {
        say(how != QProcess::NormalExit ? QStringLiteral("the opener stopped") : status == 0 ? QString() : openerFailure(status));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, this, [process, say](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        say(QStringLiteral("the address could not be handed on"));
        process->deleteLater();
    });
    QTimer::singleShot(openerBudgetMs, this, [say] { say({}); });
    process->start();
}

} // namespace tessellon::platform

#include "moc_XdgApplications.cpp"
