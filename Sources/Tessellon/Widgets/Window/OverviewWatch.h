// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>

namespace tessellon::widgets {

// Whether the desktop's overview of windows and workspaces is showing, so that the island can
// step aside while it is. Main thread only.
class OverviewWatch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool isOpen() const = 0;

signals:
    void changed();
};

// GNOME Shell's OverviewActive, followed through its change signal; without GNOME Shell on the
// bus the overview never reads as open.
class ShellOverviewWatch final : public OverviewWatch {
    Q_OBJECT

public:
    explicit ShellOverviewWatch(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    bool isOpen() const override { return m_open; }

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void read();
    void set(bool open);

    QDBusConnection m_bus;
    bool m_open = false;
};

} // namespace tessellon::widgets
