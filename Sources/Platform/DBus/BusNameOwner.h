// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusMessage;

namespace tessellon::platform {

// Who owns a well-known name on a bus, followed without ever waiting for the bus. Qt looks the
// owner of a named sender up with a call that blocks the caller; a service's signals are matched
// by path alone instead and checked here against the owner, so a look-alike signal from another
// program counts for nothing. Main thread only.
class BusNameOwner final : public QObject {
    Q_OBJECT

public:
    BusNameOwner(QDBusConnection bus, QString name, QObject* parent);

    // The owner's unique name; empty while nobody owns the name or the first answer is awaited.
    const QString& owner() const { return m_owner; }
    // Whether the message came from the name's owner.
    bool sent(const QDBusMessage& message) const;

signals:
    // The owner changed, or became known; empty when the name was let go.
    void ownerChanged(const QString& owner);

private:
    void set(const QString& owner);

    QDBusConnection m_bus;
    const QString m_name;
    QString m_owner;
};

} // namespace tessellon::platform
