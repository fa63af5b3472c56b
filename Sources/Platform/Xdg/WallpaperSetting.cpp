// SPDX-License-Identifier: MIT
// GLib's headers use "signals" as a name, which Qt defines as a macro: they come first.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "Platform/Xdg/WallpaperSetting.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace tessellon::platform {

namespace {

const char* const backgroundSchema = "org.gnome.desktop.background";
const char* const interfaceSchema = "org.gnome.desktop.interface";

template <typename T>
struct GObjectDeleter {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct SchemaDeleter {
    void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaDeleter>;

// None when the schema is not installed: g_settings_new() would abort the process.
SchemaPtr lookupSchema(const char* id)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    return SchemaPtr(g_settings_schema_source_lookup(source, id, TRUE));
}

QString stringKey(GSettings* settings, const char* key)
{
    gchar* value = g_settings_get_string(settings, key);
    QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

// GSettings backends are thread-safe, so each read makes its own object on the calling thread.
std::optional<QString> gnomeWallpaper()
{
    const SchemaPtr schema = lookupSchema(backgroundSchema);
    if (!schema || !g_settings_schema_has_key(schema.get(), "picture-uri"))
        return std::nullopt;
    const GObjectPtr<GSettings> settings(g_settings_new_full(schema.get(), nullptr, nullptr));
    if (g_settings_schema_has_key(schema.get(), "picture-options")
        && stringKey(settings.get(), "picture-options") == QLatin1String("none"))
        return std::nullopt; // a plain colour
    bool dark = false;
    if (const SchemaPtr interface = lookupSchema(interfaceSchema);
        interface && g_settings_schema_has_key(interface.get(), "color-scheme")) {
        const GObjectPtr<GSettings> look(g_settings_new_full(interface.get(), nullptr, nullptr));
        dark = stringKey(look.get(), "color-scheme") == QLatin1String("prefer-dark");
    }
    QString uri;
    if (dark && g_settings_schema_has_key(schema.get(), "picture-uri-dark"))
        uri = stringKey(settings.get(), "picture-uri-dark");
    if (uri.isEmpty())
        uri = stringKey(settings.get(), "picture-uri");
    return WallpaperSetting::fromUri(uri);
}

QString configHome()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QDir::isAbsolutePath(config) ? QDir::cleanPath(config) : QDir::homePath() + QStringLiteral("/.config");
}

// A KDE wallpaper package: the largest of its pictures ("contents/images/3840x2160.png").
std::optional<QString> largestInPackage(const QString& folder)
{
    static const QRegularExpression sizeName(QStringLiteral("^(\\d+)x(\\d+)\\."));
    const QDir images(folder + QStringLiteral("/contents/images"));
    std::optional<QString> best;
    qint64 bestArea = -1;
    for (const QString& name : images.entryList(QDir::Files, QDir::Name)) {
        const auto match = sizeName.match(name);
        const qint64 area = match.hasMatch() ? match.captured(1).toLongLong() * match.captured(2).toLongLong() : 0;
        if (area > bestArea) {
            bestArea = area;
            best = images.filePath(name);
        }
    }
    return best;
}

// Words of one shell line, quotes and backslashes undone; nothing is expanded.
QStringList shellWords(const QString& line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'#' && !inWord)
            break;
        if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else if (c == u'\'') {
            inWord = true;
            const qsizetype end = line.indexOf(u'\'', i + 1);
            word += line.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? line.size() : end;
        } else if (c == u'"') {
            inWord = true;
            for (++i; i < line.size() && line[i] != u'"'; ++i) {
                if (line[i] == u'\\' && i + 1 < line.size())
                    ++i;
                word += line[i];
            }
        } else if (c == u'\\' && i + 1 < line.size()) {
            inWord = true;
            word += line[++i];
        } else {
            inWord = true;
            word += c;
        }
    }
    if (inWord)
        words << word;
    return words;
}

} // namespace

void WallpaperSetting::onGSettingsChanged(void*, char*, void* self)
{
    emit static_cast<WallpaperSetting*>(self)->changed();
}

struct WallpaperSetting::GSettingsWatch {
    std::vector<GObjectPtr<GSettings>> watched;
};

WallpaperSetting::WallpaperSetting(const QString& desktop, QObject* parent)
    : QObject(parent)
    , m_desktop(desktopFrom(desktop))
{
}

WallpaperSetting::~WallpaperSetting()
{
    setWatching(false);
}

WallpaperSetting::Desktop WallpaperSetting::desktopFrom(const QString& xdgCurrentDesktop)
{
    const QStringList names = xdgCurrentDesktop.split(u':', Qt::SkipEmptyParts);
    const auto has = [&names](QLatin1String name) {
        return std::any_of(names.begin(), names.end(), [name](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    };
    if (has(QLatin1String("KDE")))
        return Desktop::plasma;
    if (has(QLatin1String("XFCE")))
        return Desktop::xfce;
    for (const auto name : {QLatin1String("GNOME"), QLatin1String("Unity"), QLatin1String("Budgie"), QLatin1String("Pantheon")})
        if (has(name))
            return Desktop::gnome;
    return Desktop::other;
}

std::optional<QString> WallpaperSetting::fromUri(const QString& uriOrPath)
{
    const QString text = uriOrPath.trimmed();
    if (text.startsWith(u'/'))
        return QDir::cleanPath(text);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty())
        return std::nullopt;
    const QString path = url.toLocalFile();
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    return QDir::cleanPath(path);
}

std::optional<QString> WallpaperSetting::fromPlasma(const QByteArray& appletsrc)
{
    // Groups look like [Containments][7][Wallpaper][org.kde.image][General].
    struct Containment {
        QString plugin = QStringLiteral("org.kde.image");
        int lastScreen = -1;
        QString image;
    };
    QMap<QString, Containment> containments; // by id, in file order of ids is not needed
    QStringList order;
    QStringList group;
    for (const QByteArray& raw : appletsrc.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            group.clear();
            static const QRegularExpression part(QStringLiteral("\\[([^\\]]*)\\]"));
            for (auto it = part.globalMatch(line); it.hasNext();)
                group << it.next().captured(1);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0 || group.size() < 2 || group[0] != QLatin1String("Containments"))
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        const QString id = group[1];
        if (!containments.contains(id))
            order << id;
        Containment& containment = containments[id];
        if (group.size() == 2 && key == QLatin1String("wallpaperplugin"))
            containment.plugin = value;
        else if (group.size() == 2 && key == QLatin1String("lastScreen"))
            containment.lastScreen = value.toInt();
        else if (group.size() == 5 && group[2] == QLatin1String("Wallpaper") && group[3] == QLatin1String("org.kde.image")
                 && group[4] == QLatin1String("General") && key == QLatin1String("Image"))
            containment.image = value;
    }
    // The primary screen's desktop first, then any other that has a picture.
    std::stable_sort(order.begin(), order.end(), [&containments](const QString& a, const QString& b) {
        return (containments[a].lastScreen == 0) > (containments[b].lastScreen == 0);
    });
    for (const QString& id : order) {
        const Containment& containment = containments[id];
        if (containment.plugin != QLatin1String("org.kde.image") || containment.image.isEmpty())
            continue;
        const auto path = fromUri(containment.image);
        if (!path)
            continue;
        if (QFileInfo(*path).isDir())
            return largestInPackage(*path);
        return path;
    }
    return std::nullopt;
}

std::optional<QString> WallpaperSetting::fromXfce(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    QStringList path;
    std::optional<QString> image;
    while (!reader.atEnd() && !reader.hasError()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("property")) {
            const auto attributes = reader.attributes();
            path << attributes.value(QLatin1String("name")).toString();
            // The first workspace's picture of the first monitor stands for the desktop.
            if (path.size() >= 2 && path.first() == QLatin1String("backdrop") && path.last() == QLatin1String("last-image")
                && !image) {
                const QString value = attributes.value(QLatin1String("value")).toString();
                if (!value.isEmpty())
                    image = fromUri(value);
            }
        } else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("property")) {
            if (!path.isEmpty())
                path.removeLast();
        }
    }
    return image;
}

std::optional<QString> WallpaperSetting::fromFehbg(const QByteArray& script, const QString& home)
{
    for (const QByteArray& raw : script.split('\n')) {
        const QStringList words = shellWords(QString::fromUtf8(raw));
        if (words.isEmpty() || !(words.first() == QLatin1String("feh") || words.first().endsWith(QLatin1String("/feh"))))
            continue;
        for (qsizetype i = 1; i < words.size(); ++i) {
            const QString& word = words[i];
            if (word == QLatin1String("--image-bg") || word == QLatin1String("--geometry"))
                ++i; // takes a value
            else if (word == QLatin1String("--"))
                continue;
            else if (word.startsWith(u'-'))
                continue;
            else if (word.startsWith(QLatin1String("~/")))
                return QDir::cleanPath(home + word.mid(1));
            else
                return fromUri(word);
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> WallpaperSetting::readSmallFile(const QString& path, qint64 cap)
{
    // Non-blocking, so a pipe put in the file's place cannot hold the reader; checked on the open file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray bytes;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= cap;
    if (ok) {
        bytes.resize(qsizetype(info.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
            if (got <= 0)
                break;
            done += got;
        }
        bytes.truncate(done);
    }
    ::close(fd);
    return ok ? std::optional(bytes) : std::nullopt;
}

QString WallpaperSetting::configFile() const
{
    switch (m_desktop) {
    case Desktop::plasma:
        return configHome() + QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc");
    case Desktop::xfce:
        return configHome() + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml/xfce4-desktop.xml");
    case Desktop::other:
        return QDir::homePath() + QStringLiteral("/.fehbg");
    case Desktop::gnome:
        break;
    }
    return {};
}

std::optional<QString> WallpaperSetting::current() const
{
    if (m_desktop == Desktop::gnome)
        return gnomeWallpaper();
    const auto bytes = readSmallFile(configFile());
    if (!bytes)
        return std::nullopt;
    switch (m_desktop) {
    case Desktop::plasma:
        return fromPlasma(*bytes);
    case Desktop::xfce:
        return fromXfce(*bytes);
    case Desktop::other:
        return fromFehbg(*bytes, QDir::homePath());
    case Desktop::gnome:
        break;
    }
    return std::nullopt;
}

void WallpaperSetting::setWatching(bool on)
{
    if (!on) {
        if (m_gsettings)
            for (const auto& settings : m_gsettings->watched)
                g_signal_handlers_disconnect_by_data(settings.get(), this);
        m_gsettings.reset();
        m_files.reset();
        return;
    }
    if (m_gsettings || m_files)
        return;
    if (m_desktop == Desktop::gnome) {
        // Delivered by the GLib main loop that Qt's event dispatcher runs on the main thread.
        m_gsettings = std::make_unique<GSettingsWatch>();
        for (const char* id : {backgroundSchema, interfaceSchema}) {
            const SchemaPtr schema = lookupSchema(id);
            if (!schema)
                continue;
            GObjectPtr<GSettings> settings(g_settings_new_full(schema.get(), nullptr, nullptr));
            g_signal_connect_data(settings.get(), "changed", reinterpret_cast<GCallback>(&onGSettingsChanged), this, nullptr,
                GConnectFlags(0));
            m_gsettings->watched.push_back(std::move(settings));
        }
        return;
    }
    if (m_desktop == Desktop::other)
        return; // feh sets the root pixmap too, whose change the X server reports
    // Editors replace the file by renaming a new one over it, so its folder is watched.
    const QFileInfo file(configFile());
    m_files = std::make_unique<QFileSystemWatcher>();
    m_files->addPath(file.absolutePath());
    m_seenModified = file.lastModified();
    m_seenSize = file.exists() ? file.size() : -1;
    connect(m_files.get(), &QFileSystemWatcher::directoryChanged, this, &WallpaperSetting::fileMayHaveChanged);
}

void WallpaperSetting::fileMayHaveChanged()
{
    const QFileInfo file(configFile());
    const QDateTime modified = file.lastModified();
    const qint64 size = file.exists() ? file.size() : -1;
    if (modified == m_seenModified && size == m_seenSize)
        return; // another file of the same folder
    m_seenModified = modified;
    m_seenSize = size;
    emit changed();
}

} // namespace tessellon::platform

#include "moc_WallpaperSetting.cpp"
