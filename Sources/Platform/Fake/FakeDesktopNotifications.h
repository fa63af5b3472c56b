// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/DesktopNotifications.h"

#include <QMap>
#include <QPair>

namespace tessellon::platform {

// Keeps what is shown; the test clicks or dismisses.
class FakeDesktopNotifications : public DesktopNotifications {
    Q_OBJECT

public:
    using DesktopNotifications::DesktopNotifications;

    bool isSupported() override { return m_supported; }
    quint32 show(const QString& title, const QString& body) override
    {
        if (!m_supported)
            return 0;
        m_shown.insert(++m_lastId, {title, body});
        return m_lastId;
    }
    void close(quint32 id) override { dismiss(id); }

    // Test controls.
    void setSupported(bool supported) { m_supported = supported; }
    const QMap<quint32, QPair<QString, QString>>& shown() const { return m_shown; }
    void click(quint32 id)
    {
        if (!m_shown.contains(id))
            return;
        emit clicked(id);
        dismiss(id);
    }
    void dismiss(quint32 id)
    {
        if (m_shown.remove(id))
            emit closed(id);
    }

private:
    bool m_supported = true;
    quint32 m_lastId = 0;
    QMap<quint32, QPair<QString, QString>> m_shown;
};

} // namespace tessellon::platform
