// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

class QDBusMessage;

namespace tessellon::platform {

// Who owns a well-known name on a bus, followed without ever waiting for the bus. Qt looks the
// owner of a named sender up with a call that blocks the caller; a service's signals are matched
// by path alone instead and checked here against the owner, so a look-alike signal from another
// program counts for nothing. A question about the owner that gets no answer (a busy bus lets it
// time out, a policy refuses it) is asked again, later each time, until an answer or a notice of
// the owner's change tells it (a name owned before the first question has no notice to come), or
// until ten questions went unanswered. Main thread only.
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
    void ask();
    void set(const QString& owner);

    QDBusConnection m_bus;
    const QString m_name;
    QString m_owner;
    bool m_known = false; // an answer or a notice told who owns the name
    QTimer m_again;
    int m_retryMs = 500; // doubled at each unanswered question, up to half a minute
    int m_asked = 0;     // questions that got no answer
};

} // namespace tessellon::platform
