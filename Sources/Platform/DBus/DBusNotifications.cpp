// SPDX-License-Identifier: MIT
#include "Platform/DBus/DBusNotifications.h"

#include "Platform/DBus/DBusMediaPlayers.h"
#include "Platform/DBus/SessionBusPoster.h"
#include "TessellonCore/JSONValue.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include <unistd.h>

namespace tessellon::platform {

using core::JSONValue;

namespace {

QString encode(const Notifications::UserInfo& userInfo)
{
    JSONValue::Object object;
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it)
        object.insert_or_assign(it.key().toStdString(), JSONValue(it.value().toStdString()));
    return QString::fromStdString(*JSONValue(std::move(object)).write());
}

// The user info of a notification; empty when the text is not a JSON object.
JSONValue::Object decode(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    auto parsed = JSONValue::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!parsed || !parsed->object())
        return {};
    return std::move(*parsed->object());
}

QDBusMessage busCall(const char* method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QLatin1String(method));
}

// The arguments a process was started with; empty when they can't be read.
QStringList argumentsOf(uint pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray& argument : file.read(64 * 1024).split('\0'))
        arguments.append(QString::fromLocal8Bit(argument));
    if (!arguments.isEmpty() && arguments.back().isEmpty())
        arguments.removeLast();
    return arguments;
}

// Unique names are never reused on a bus, so what is known of one stays true; the table is only
// kept small.
constexpr qsizetype senderCacheSize = 64;

} // namespace

QDBusConnection DBusNotifications::sessionBus()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return QDBusConnection::sessionBus();
    if (const auto address = sessionBusAddress())
        return QDBusConnection::connectToBus(QString::fromStdString(*address), QStringLiteral("tessellon-session"));
    // No bus to find: nothing is started in its place.
    return QDBusConnection(QStringLiteral("tessellon-no-session-bus"));
}

DBusNotifications::DBusNotifications(QObject* parent)
    : DBusNotifications(sessionBus(), parent)
{
}

DBusNotifications::DBusNotifications(const QDBusConnection& bus, QObject* parent)
    : Notifications(parent)
    , m_bus(bus)
{
}

DBusNotifications::~DBusNotifications()
{
    // Whatever was posted last has left this process once the bus answered the ping after it.
    if (m_lastPing)
        m_lastPing->waitForFinished();
    constexpr qint64 linger = 500;
    if (m_sincePost.isValid() && m_sincePost.elapsed() < linger)
        QThread::msleep(static_cast<unsigned long>(linger - m_sincePost.elapsed()));
}

bool DBusNotifications::isSupported() const
{
    return m_bus.isConnected();
}

bool DBusNotifications::post(const QString& name, const UserInfo& userInfo)
{
    QDBusConnection& bus = m_bus;
    if (!bus.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(path), QLatin1String(interface), QLatin1String(member));
    signal << name << encode(userInfo);
    if (!bus.send(signal))
        return false;
    m_sincePost.start();
    // Queued messages of one connection leave in order: once the bus answers a ping queued after
    // the signal it holds the signal. Only a process about to end waits for that (the destructor);
    // the poster's own thread, usually the GUI thread, goes on at once.
    // (A blocking call could overtake the queued signal.)
    const QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    m_lastPing = bus.asyncCall(ping, 2000);
    return true;
}

bool DBusNotifications::admitsOnlyItsUser(const QStringList& daemonArguments)
{
    // Its standard session policy lets in no one but the user the daemon runs as; a configuration
    // of its own may let in anyone.
    if (daemonArguments.isEmpty() || QFileInfo(daemonArguments.front()).fileName() != QLatin1String("dbus-daemon"))
        return false;
    const auto own = [](const QString& argument) { return argument.startsWith(QLatin1String("--config-file")); };
    return daemonArguments.contains(QLatin1String("--session")) && std::none_of(daemonArguments.begin(), daemonArguments.end(), own);
}

void DBusNotifications::observe(const QString& name)
{
    m_observed.insert(name);
    if (name == QLatin1String(mediaPlayers) && !m_mediaPlayers && m_bus.isConnected()) {
        m_mediaPlayers = std::make_unique<DBusMediaPlayers>(m_bus);
        connect(m_mediaPlayers.get(), &DBusMediaPlayers::changed, this, &DBusNotifications::mediaPlayersChanged);
    }
    if (m_connected)
        return;
    QDBusConnection& bus = m_bus;
    // The whole message, whatever it carries: a signature of our own would have QtDBus end the
    // process on a signal of another.
    m_connected = bus.isConnected()
        && bus.connect(QString(), QLatin1String(path), QLatin1String(interface), QLatin1String(member), this,
            SLOT(onPosted(QDBusMessage)));
    if (m_connected)
        askBusUsers();
}

void DBusNotifications::onPosted(const QDBusMessage& message)
{
    if (message.signature() != QLatin1String("ss"))
        return;
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 2)
        return;
    Posted posted{arguments[0].toString(), arguments[1].toString()};
    // Only the bus says whether a media player is there.
    if (!m_observed.contains(posted.name) || posted.name == QLatin1String(mediaPlayers))
        return;
    deliverFrom(message.service(), std::move(posted));
}

void DBusNotifications::deliver(const Posted& posted)
{
    deliver(posted.name, decode(posted.data));
}

void DBusNotifications::deliver(const QString& name, const JSONValue::Object& data)
{
    const QPointer<DBusNotifications> alive(this);
    emit received(name, texts(data));
    if (alive)
        emit receivedData(name, data);
}

void DBusNotifications::mediaPlayersChanged()
{
    if (const auto present = m_mediaPlayers->present())
        deliver(QLatin1String(mediaPlayers), JSONValue::Object{{"present", JSONValue(*present)}});
}

// Any process on the bus can send; only our own user's requests are taken.
void DBusNotifications::deliverFrom(const QString& sender, Posted posted)
{
    m_arrivals.append({sender, std::move(posted)});
    drain();
}

// Delivers from the front while the sender of the first arrival is vouched for or refused.
void DBusNotifications::drain()
{
    if (m_draining)
        return;
    m_draining = true;
    const QPointer<DBusNotifications> alive(this);
    while (!m_arrivals.isEmpty()) {
        const QString& sender = m_arrivals.front().sender;
        bool take = false;
        if (const auto known = m_senderUsers.constFind(sender); known != m_senderUsers.constEnd()) {
            take = *known == ::getuid();
        } else if (m_departed.contains(sender)) {
            if (!m_busIsOurs) {
                askBusUsers();
                break;
            }
            take = *m_busIsOurs;
        } else {
            askUserOf(sender);
            break;
        }
        const Arrival arrival = m_arrivals.takeFirst();
        if (take)
            deliver(arrival.posted);
        if (!alive)
            return;
    }
    if (m_arrivals.isEmpty())
        m_departed.clear();
    m_draining = false;
}

void DBusNotifications::askUserOf(const QString& sender)
{
    if (m_askingUser.contains(sender))
        return;
    m_askingUser.insert(sender);
    QDBusMessage ask = busCall("GetConnectionUnixUser");
    ask << sender;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, sender](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        m_askingUser.remove(sender);
        const QDBusPendingReply<uint> user = *call;
        if (m_senderUsers.size() >= senderCacheSize)
            m_senderUsers.clear();
        if (!user.isError())
            m_senderUsers.insert(sender, user.value());
        // Gone before the bus could say who it was: its user is all the bus can vouch for.
        else if (user.error().name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            m_departed.insert(sender);
        // Any other failure: no user that could be ours.
        else
            m_senderUsers.insert(sender, std::numeric_limits<uint>::max());
        drain();
    });
}

// Asked once, when we start to listen: which users the bus lets in.
void DBusNotifications::askBusUsers()
{
    if (m_busIsOurs || m_askingBus)
        return;
    m_askingBus = true;
    QDBusMessage ask = busCall("GetConnectionCredentials");
    ask << QStringLiteral("org.freedesktop.DBus");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        m_askingBus = false;
        const QDBusPendingReply<QVariantMap> credentials = *call;
        bool ours = false;
        if (!credentials.isError()) {
            bool userKnown = false, pidKnown = false;
            const uint user = credentials.value().value(QStringLiteral("UnixUserID")).toUInt(&userKnown);
            const uint pid = credentials.value().value(QStringLiteral("ProcessID")).toUInt(&pidKnown);
            // The process must be the daemon as the bus sees it (not one of another pid namespace).
            const QFileInfo process(QStringLiteral("/proc/%1").arg(pid));
            ours = userKnown && pidKnown && user == ::getuid() && process.exists() && process.ownerId() == user
                && admitsOnlyItsUser(argumentsOf(pid));
        }
        m_busIsOurs = ours;
        drain();
    });
}

} // namespace tessellon::platform

#include "moc_DBusNotifications.cpp"
