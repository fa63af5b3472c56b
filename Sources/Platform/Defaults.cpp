// SPDX-License-Identifier: MIT
#include "Platform/Defaults.h"
#include "Platform/SettingsFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMutex>
#include <QSettings>
#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDefaults, "sh.tessellon.app.defaults")

namespace tessellon::platform {

using core::JSONValue;

namespace {

// Where the text stops being JSON, as "line L, column C"; empty when the JSON reader takes it whole.
QString errorPosition(const QByteArray& bytes)
{
    try {
        [[maybe_unused]] const auto whole = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
        return {};
    } catch (const nlohmann::json::parse_error& error) {
        const QByteArray before = bytes.left(static_cast<qsizetype>(error.byte > 0 ? error.byte - 1 : 0));
        const qsizetype lineStart = before.lastIndexOf('\n') + 1;
        return QStringLiteral("line %1, column %2").arg(before.count('\n') + 1).arg(before.size() - lineStart + 1);
    } catch (const std::exception&) {
        return {};
    }
}

// A settings file that cannot be used is moved aside whole (a link as the link itself), so that
// the next write, which starts from the defaults, loses none of it and goes to a file of our own.
void moveAside(const QByteArray& path, const QString& what)
{
    const QByteArray stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toUtf8();
    QByteArray aside = path + ".broken-" + stamp;
    for (int count = 2; ::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, aside.constData(), RENAME_NOREPLACE) != 0; ++count) {
        if (errno != EEXIST || count > 100) {
            qCWarning(lcDefaults).noquote() << QStringLiteral("settings file %1 %2 and could not be kept aside (%3); using defaults")
                                                   .arg(QString::fromLocal8Bit(path), what, qt_error_string(errno));
            return;
        }
        aside = path + ".broken-" + stamp + '-' + QByteArray::number(count);
    }
    // chmod follows links: only a regular file of ours is made private.
    struct stat status {};
    if (::lstat(aside.constData(), &status) == 0 && S_ISREG(status.st_mode))
        ::chmod(aside.constData(), S_IRUSR | S_IWUSR);
    qCWarning(lcDefaults).noquote() << QStringLiteral("settings file %1 %2; kept it as %3 and using defaults")
                                           .arg(QString::fromLocal8Bit(path), what, QString::fromLocal8Bit(aside));
}

void keepBrokenFile(QIODevice& device, const QByteArray& bytes, const char* problem)
{
    const auto* file = qobject_cast<QFile*>(&device);
    const QString position = errorPosition(bytes);
    const QString what = QString::fromLatin1(problem) + (position.isEmpty() ? QString() : QStringLiteral(" at ") + position);
    if (!file) {
        qCWarning(lcDefaults).noquote() << QStringLiteral("settings file %1; using defaults").arg(what);
        return;
    }
    moveAside(QFile::encodeName(file->fileName()), what);
}

// Settings come only from a regular file of the user's under a size cap. A save renames a new
// file over what the path names, so through a link it would replace the link's target; a pipe or
// device blocks the read or never ends; a huge file would be held whole. Such a path is moved
// aside before anything opens it.
void setAsideUnusable(const QString& filePath)
{
    const QByteArray path = QFile::encodeName(filePath);
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return;
    const char* problem = nullptr;
    if (S_ISLNK(status.st_mode))
        problem = "is a symbolic link";
    else if (!S_ISREG(status.st_mode))
        problem = "is not a regular file";
    else if (status.st_uid != ::geteuid())
        problem = "belongs to another user";
    else if (static_cast<std::uintmax_t>(status.st_size) > SettingsFile::maxBytes)
        problem = "is larger than the settings' limit of 4 MB";
    if (problem)
        moveAside(path, QString::fromLatin1(problem));
}

bool readJSONFile(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return true;
    const auto parsed = JSONValue::parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!parsed || !parsed->isObject()) {
        keepBrokenFile(device, bytes, parsed ? "is not a JSON object" : "is not JSON");
        return false;
    }
    for (const auto& [key, value] : *parsed->object())
        map.insert(QString::fromStdString(key), Defaults::toVariant(value));
    return true;
}

bool writeJSONFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    JSONValue::Object object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert_or_assign(it.key().toStdString(), Defaults::fromVariant(it.value()));
    const auto text = JSONValue(std::move(object)).write({.pretty = true});
    if (!text)
        return false;
    const qint64 size = static_cast<qint64>(text->size());
    return device.write(text->data(), size) == size && device.write("\n", 1) == 1;
}

QSettings::Format jsonFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJSONFile, writeJSONFile);
    return format;
}

// The folder is owner-only and the file is made 0600 before the first save, which keeps its mode.
// Nothing is made by reading.
void preparePrivateFile(const QString& filePath)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(filePath).absolutePath());
    QDir().mkpath(QString::fromLocal8Bit(folder));
    ::chmod(folder.constData(), S_IRWXU);
    const QByteArray file = QFile::encodeName(filePath);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        ::close(fd);
    }
}

const char* typeName(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return "a bool";
    case QMetaType::Double:
        return "a number";
    case QMetaType::QString:
        return "a string";
    case QMetaType::QVariantList:
        return "an array";
    case QMetaType::QVariantMap:
        return "an object";
    default:
        return "null";
    }
}

void warnType(const QString& key, const QVariant& value, const char* expected)
{
    qCWarning(lcDefaults).noquote() << "setting" << key << "holds" << typeName(value) << "where" << expected
                                    << "is expected; using the default";
}

} // namespace

// A save locks the file, writes a new one and syncs it to disk: long enough to be felt on the GUI
// thread, so it is done here, on a worker. Changes wait, the latest per key, until a write has them
// on disk; a write that fails keeps them for the next.
struct Defaults::Writer {
    struct Change {
        std::optional<QVariant> value; // absent: removed
        quint64 sequence = 0;
    };

    explicit Writer(QString filePath)
        : path(std::move(filePath))
    {
        thread.setMaxThreadCount(1);
    }

    void change(const QString& key, std::optional<QVariant> value)
    {
        const QMutexLocker lock(&mutex);
        unwritten.insert(key, Change{std::move(value), ++sequence});
        queue();
    }

    // With the mutex held.
    void queue()
    {
        if (queued || unwritten.isEmpty())
            return;
        queued = true;
        thread.start([this] { write(); });
    }

    void write()
    {
        QMap<QString, Change> batch;
        {
            const QMutexLocker lock(&mutex);
            batch = unwritten;
            queued = false;
        }
        // Another program may have put something else at the path since.
        setAsideUnusable(path);
        // Every time: a broken file moved aside since the last write must come back owner-only.
        preparePrivateFile(path);
        QSettings::Status status = QSettings::NoError;
        {
            QSettings settings(path, jsonFormat());
            settings.setFallbacksEnabled(false);
            for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
                if (it->value)
                    settings.setValue(it.key(), *it->value);
                else
                    settings.remove(it.key());
            }
            settings.sync();
            status = settings.status();
        }
        if (status == QSettings::AccessError) {
            qCWarning(lcDefaults).noquote() << QStringLiteral("could not write the settings file %1; the changes are kept for the next write").arg(path);
            return;
        }
        const QMutexLocker lock(&mutex);
        for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
            const auto found = unwritten.constFind(it.key());
            if (found != unwritten.cend() && found->sequence == it->sequence)
                unwritten.erase(found);
        }
    }

    const QString path;
    QMutex mutex;
    QMap<QString, Change> unwritten; // guarded by mutex
    quint64 sequence = 0;            // guarded by mutex
    bool queued = false;             // guarded by mutex
    QThreadPool thread;              // one thread, so writes go in order; last, so it ends first
};

// What every Defaults of one file in this process shares, as QSettings objects of one file do: the
// values they read, which a change through any of them updates at once, and the one writer that
// keeps the writes in order.
struct Defaults::Shared {
    explicit Shared(const QString& filePath)
        : writer(filePath)
    {
    }

    QVariantMap values; // the file as last read, with this process's changes
    Writer writer;
};

std::shared_ptr<Defaults::Shared> Defaults::sharedFor(const QString& filePath)
{
    static std::mutex mutex;
    // By process too: a child forked while a Defaults lives has a writer of its own.
    static std::map<std::pair<pid_t, QString>, std::weak_ptr<Shared>> all;
    const std::lock_guard lock(mutex);
    std::erase_if(all, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = all[{::getpid(), filePath}];
    if (auto kept = slot.lock())
        return kept;
    auto made = std::make_shared<Shared>(filePath);
    slot = made;
    return made;
}

Defaults::Defaults(QObject* parent)
    : Defaults(standardFilePath(), parent)
{
}

Defaults::Defaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_path(QFileInfo(filePath).absoluteFilePath())
    , m_shared(sharedFor(m_path))
{
    setAsideUnusable(m_path);
    reload();
}

Defaults::~Defaults()
{
    finishWriting();
}

QString Defaults::standardFilePath()
{
    return QString::fromLocal8Bit(SettingsFile::standardPath().c_str());
}

QString Defaults::filePath() const
{
    return m_path;
}

void Defaults::sync()
{
    finishWriting();
    // Another program may have put something else at the path since.
    setAsideUnusable(m_path);
    reload();
}

void Defaults::finishWriting()
{
    {
        const QMutexLocker lock(&m_shared->writer.mutex);
        m_shared->writer.queue();
    }
    m_shared->writer.thread.waitForDone();
}

void Defaults::reload()
{
    QVariantMap values;
    {
        QSettings settings(m_path, jsonFormat());
        settings.setFallbacksEnabled(false);
        const QStringList keys = settings.allKeys();
        for (const QString& key : keys)
            values.insert(key, settings.value(key));
    }
    // What a failed write left is still this process's latest.
    const Writer& writer = m_shared->writer;
    const QMutexLocker lock(&m_shared->writer.mutex);
    for (auto it = writer.unwritten.cbegin(); it != writer.unwritten.cend(); ++it) {
        if (it->value)
            values.insert(it.key(), *it->value);
        else
            values.remove(it.key());
    }
    m_shared->values = std::move(values);
}

bool Defaults::contains(const QString& key) const
{
    return m_shared->values.contains(key);
}

QVariant Defaults::value(const QString& key) const
{
    return m_shared->values.value(key);
}

std::optional<bool> Defaults::boolValue(const QString& key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    if (stored.isValid())
        warnType(key, stored, "a bool");
    return std::nullopt;
}

bool Defaults::boolValue(const QString& key, bool fallback) const
{
    return boolValue(key).value_or(fallback);
}

std::optional<double> Defaults::number(const QString& key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Double)
        return stored.toDouble();
    if (stored.isValid())
        warnType(key, stored, "a number");
    return std::nullopt;
}

double Defaults::number(const QString& key, double fallback) const
{
    return number(key).value_or(fallback);
}

std::optional<QString> Defaults::string(const QString& key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QString)
        return stored.toString();
    if (stored.isValid())
        warnType(key, stored, "a string");
    return std::nullopt;
}

QString Defaults::string(const QString& key, const QString& fallback) const
{
    return string(key).value_or(fallback);
}

std::optional<QStringList> Defaults::stringList(const QString& key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return std::nullopt;
    if (stored.typeId() == QMetaType::QVariantList) {
        QStringList result;
        bool allStrings = true;
        for (const QVariant& element : stored.toList()) {
            allStrings = allStrings && element.typeId() == QMetaType::QString;
            result.append(element.toString());
        }
        if (allStrings)
            return result;
    }
    warnType(key, stored, "an array of strings");
    return std::nullopt;
}

std::optional<QMap<QString, bool>> Defaults::boolMap(const QString& key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return std::nullopt;
    if (stored.typeId() == QMetaType::QVariantMap) {
        QMap<QString, bool> result;
        bool allBools = true;
        const QVariantMap map = stored.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            allBools = allBools && it.value().typeId() == QMetaType::Bool;
            result.insert(it.key(), it.value().toBool());
        }
        if (allBools)
            return result;
    }
    warnType(key, stored, "an object of bools");
    return std::nullopt;
}

std::optional<JSONValue> Defaults::json(const QString& key) const
{
    if (!contains(key))
        return std::nullopt;
    return fromVariant(value(key));
}

void Defaults::setBool(const QString& key, bool value)
{
    store(key, QVariant(value));
}

void Defaults::setNumber(const QString& key, double value)
{
    // Not-finite numbers have no JSON form; refusing them keeps the file readable.
    if (!std::isfinite(value)) {
        qCWarning(lcDefaults).noquote() << "refusing a non-finite number for setting" << key;
        return;
    }
    store(key, QVariant(value));
}

void Defaults::setString(const QString& key, const QString& value)
{
    store(key, QVariant(value));
}

void Defaults::setStringList(const QString& key, const QStringList& value)
{
    QVariantList list;
    list.reserve(value.size());
    for (const QString& element : value)
        list.append(element);
    store(key, QVariant(list));
}

void Defaults::setBoolMap(const QString& key, const QMap<QString, bool>& value)
{
    QVariantMap map;
    for (auto it = value.cbegin(); it != value.cend(); ++it)
        map.insert(it.key(), it.value());
    store(key, QVariant(map));
}

void Defaults::setJSON(const QString& key, const JSONValue& value)
{
    if (!value.write()) {
        qCWarning(lcDefaults).noquote() << "refusing a value with a non-finite number for setting" << key;
        return;
    }
    store(key, toVariant(value));
}

void Defaults::remove(const QString& key)
{
    if (!m_shared->values.contains(key))
        return;
    store(key, std::nullopt);
}

void Defaults::store(const QString& key, std::optional<QVariant> value)
{
    if (value)
        m_shared->values.insert(key, *value);
    else
        m_shared->values.remove(key);
    m_shared->writer.change(key, std::move(value));
    emit changed(key);
}

QVariant Defaults::toVariant(const JSONValue& value)
{
    switch (value.kind()) {
    case JSONValue::Kind::Bool:
        return QVariant(*value.boolean());
    case JSONValue::Kind::Number:
        return QVariant(*value.number());
    case JSONValue::Kind::String:
        return QVariant(QString::fromStdString(*value.string()));
    case JSONValue::Kind::Array: {
        QVariantList list;
        list.reserve(static_cast<qsizetype>(value.array()->size()));
        for (const auto& element : *value.array())
            list.append(toVariant(element));
        return list;
    }
    case JSONValue::Kind::Object: {
        QVariantMap map;
        for (const auto& [key, member] : *value.object())
            map.insert(QString::fromStdString(key), toVariant(member));
        return map;
    }
    case JSONValue::Kind::Null:
        break;
    }
    return QVariant::fromValue(nullptr);
}

JSONValue Defaults::fromVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return JSONValue(value.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return JSONValue(value.toDouble());
    case QMetaType::QString:
        return JSONValue(value.toString().toStdString());
    case QMetaType::QStringList: {
        JSONValue::Array array;
        for (const QString& element : value.toStringList())
            array.emplace_back(element.toStdString());
        return JSONValue(std::move(array));
    }
    case QMetaType::QVariantList: {
        JSONValue::Array array;
        for (const QVariant& element : value.toList())
            array.push_back(fromVariant(element));
        return JSONValue(std::move(array));
    }
    case QMetaType::QVariantMap: {
        JSONValue::Object object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert_or_assign(it.key().toStdString(), fromVariant(it.value()));
        return JSONValue(std::move(object));
    }
    default:
        return JSONValue();
    }
}

} // namespace tessellon::platform

#include "moc_Defaults.cpp"
