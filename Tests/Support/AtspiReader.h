// SPDX-License-Identifier: MIT
#pragma once

#include "Support/AccessibilityBus.h"
#include "Support/EventWait.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QStringList>
#include <QWidget>

#include <unistd.h>

#include <vector>

namespace tessellon::testing {

// This process's own controls as a screen reader on the accessibility bus reaches them: through a
// connection of its own to that bus, to the bus name Qt's bridge serves this process under. The
// bridge answers on the main thread, so every call to it is answered while the loop turns.
class AtspiReader {
public:
    AtspiReader()
    {
        const std::string address = accessibilityBusAddress();
        if (!address.empty())
            m_bus = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("screen-reader"));
    }
    ~AtspiReader() { QDBusConnection::disconnectFromBus(QStringLiteral("screen-reader")); }
    AtspiReader(const AtspiReader&) = delete;
    AtspiReader& operator=(const AtspiReader&) = delete;

    bool connected() const { return m_bus.isConnected(); }

    // Finds this process's bridge on the bus; false when none serves within `milliseconds`.
    bool findBridge(int milliseconds = 10000)
    {
        return waitForEvents([this] { return !(m_bridge = bridge()).isEmpty(); }, milliseconds);
    }

    // AT-SPI's DoAction, with the index of the action named `name` among the control's; false when
    // the bridge offers no such action or did not say it was done.
    bool doAction(QWidget* control, const QString& name) { return doActionAt(pathOf(control), name); }

    // The same on the object at a bridge path (a part that is no widget of its own).
    bool doActionAt(const QString& path, const QString& name)
    {
        const QDBusMessage count = call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            {QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("NActions")});
        if (count.type() != QDBusMessage::ReplyMessage || count.arguments().isEmpty())
            return false;
        const int actions = count.arguments().first().value<QDBusVariant>().variant().toInt();
        for (int i = 0; i < actions; ++i) {
            const QDBusMessage named = call(path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetName"), {i});
            if (named.type() != QDBusMessage::ReplyMessage || named.arguments().value(0).toString() != name)
                continue;
            const QDBusMessage done = call(path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {i});
            return done.type() == QDBusMessage::ReplyMessage && done.arguments().value(0).toBool();
        }
        return false;
    }

    // One object of the tree under a control, as a screen reader walks it.
    struct Node {
        QString path;
        QString name;
        QString role; // AT-SPI's role name ("push button", "label", "text")
        QStringList actions;
        int depth = 0;
    };
    // The objects under the control, depth first, the control's own children at depth 1.
    std::vector<Node> tree(QWidget* control, int deepest = 8)
    {
        std::vector<Node> found;
        walk(pathOf(control), 1, deepest, found);
        return found;
    }

    // A control's name and description, as the bridge gives them; empty when it gives none.
    QString name(QWidget* control) { return text(pathOf(control), QStringLiteral("Name")); }
    QString description(QWidget* control) { return text(pathOf(control), QStringLiteral("Description")); }

    // The application's windows as a screen reader lists them: each one's name, and whether it
    // reads as showing.
    struct Window {
        QString name;
        bool showing = false;
    };
    std::vector<Window> windows()
    {
        std::vector<Window> found;
        const QDBusMessage children = call(QStringLiteral("/org/a11y/atspi/accessible/root"), QStringLiteral("org.a11y.atspi.Accessible"),
            QStringLiteral("GetChildren"), {});
        if (children.type() != QDBusMessage::ReplyMessage || children.arguments().isEmpty())
            return found;
        std::vector<QString> paths;
        const QDBusArgument list = children.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            paths.push_back(path.path());
        }
        list.endArray();
        for (const QString& path : paths) {
            const QDBusMessage state = call(path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"), {});
            QList<uint> words;
            if (state.type() == QDBusMessage::ReplyMessage && !state.arguments().isEmpty()) {
                const QVariant value = state.arguments().first();
                if (value.canConvert<QDBusArgument>())
                    value.value<QDBusArgument>() >> words;
                else
                    words = value.value<QList<uint>>();
            }
            // ATSPI_STATE_SHOWING is bit 25 of the first word.
            found.push_back({text(path, QStringLiteral("Name")), !words.isEmpty() && (words.first() & (1u << 25))});
        }
        return found;
    }

private:
    void walk(const QString& path, int depth, int deepest, std::vector<Node>& found)
    {
        if (depth > deepest)
            return;
        const QDBusMessage count = call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("ChildCount")});
        const int children = count.type() == QDBusMessage::ReplyMessage && !count.arguments().isEmpty()
            ? count.arguments().first().value<QDBusVariant>().variant().toInt()
            : 0;
        for (int i = 0; i < children; ++i) {
            const QDBusMessage child = call(path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildAtIndex"), {i});
            if (child.type() != QDBusMessage::ReplyMessage || child.arguments().isEmpty())
                continue;
            QString service;
            QDBusObjectPath at;
            const QDBusArgument reference = child.arguments().first().value<QDBusArgument>();
            reference.beginStructure();
            reference >> service >> at;
            reference.endStructure();
            Node node;
            node.path = at.path();
            node.depth = depth;
            node.name = text(node.path, QStringLiteral("Name"));
            const QDBusMessage role = call(node.path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRoleName"), {});
            node.role = role.type() == QDBusMessage::ReplyMessage ? role.arguments().value(0).toString() : QString();
            const QDBusMessage actions = call(node.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                {QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("NActions")});
            const int named = actions.type() == QDBusMessage::ReplyMessage && !actions.arguments().isEmpty()
                ? actions.arguments().first().value<QDBusVariant>().variant().toInt()
                : 0;
            for (int a = 0; a < named; ++a) {
                const QDBusMessage name = call(node.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetName"), {a});
                if (name.type() == QDBusMessage::ReplyMessage)
                    node.actions << name.arguments().value(0).toString();
            }
            found.push_back(node);
            walk(node.path, depth + 1, deepest, found);
        }
    }

    QString text(const QString& path, const QString& property)
    {
        const QDBusMessage reply = call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            {QStringLiteral("org.a11y.atspi.Accessible"), property});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant().toString();
    }

    // The bridge's object path of a control.
    static QString pathOf(QWidget* control)
    {
        return QStringLiteral("/org/a11y/atspi/accessible/")
            + QString::number(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(control)));
    }

    QDBusMessage call(const QString& path, const QString& interface, const QString& member, const QVariantList& arguments,
        const QString& service = QString())
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service.isEmpty() ? m_bridge : service, path, interface, member);
        message.setArguments(arguments);
        QDBusPendingCall pending = m_bus.asyncCall(message, 10000);
        waitForEvents([&pending] { return pending.isFinished(); }, 15000);
        return pending.isFinished() ? pending.reply() : QDBusMessage();
    }

    // The connection of this process, other than the reader's own, that serves an application root.
    QString bridge()
    {
        if (!m_bus.isConnected())
            return {};
        const auto names = m_bus.interface()->registeredServiceNames();
        if (!names.isValid())
            return {};
        for (const QString& name : names.value()) {
            if (!name.startsWith(QLatin1Char(':')) || name == m_bus.baseService())
                continue;
            const auto pid = m_bus.interface()->servicePid(name);
            if (!pid.isValid() || pid.value() != uint(::getpid()))
                continue;
            const QDBusMessage role = call(QStringLiteral("/org/a11y/atspi/accessible/root"), QStringLiteral("org.a11y.atspi.Accessible"),
                QStringLiteral("GetRole"), {}, name);
            if (role.type() == QDBusMessage::ReplyMessage)
                return name;
        }
        return {};
    }

    QDBusConnection m_bus{QStringLiteral("screen-reader-none")};
    QString m_bridge;
};

} // namespace tessellon::testing
