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
// time out, a policy refuses it) is asked again, later each time up to a minute apart, until an
// answer or a notice of the owner's change tells it (a name owned before the first question has no
// notice to come): a service left unknown would have every signal of it refused for good. Once
// the owner is known no timer runs. Main thread only.
class BusNameOwner final : public QObject {
    Q_OBJECT

public:
    // How long it waits before asking again: from `firstMs`, doubled after each unanswered
    // question up to `lastMs`.
    struct Backoff {
        int firstMs = 500;
        int lastMs = 60000;
    };

    BusNameOwner(QDBusConnection bus, QString name, QObject* parent);
    BusNameOwner(QDBusConnection bus, QString name, QObject* parent, Backoff backoff);

    // The owner's unique name; empty while nobody owns the name or the first answer is awaited.
    const QString& owner() const { return m_owner; }
    // Whether the message came from the name's owner.
    bool sent(const QDBusMessage& message) const;
    // Questions about the owner that got no answer so far.
    int unanswered() const { return m_unanswered; }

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
    const Backoff m_backoff;
    QTimer m_again{this};
    int m_retryMs;
    int m_unanswered = 0;
};

} // namespace tessellon::platform
