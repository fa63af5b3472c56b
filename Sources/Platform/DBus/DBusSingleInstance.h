// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/SingleInstance.h"

#include <QDBusContext>

namespace tessellon::platform {

// The instance is the owner of the session-bus name sh.tessellon.app; later launches call
// sh.tessellon.App.Activate(as) on /sh/tessellon/App. Calls from another Unix user are refused.
class DBusSingleInstance : public SingleInstance, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "sh.tessellon.App")

public:
    static constexpr const char* service = "sh.tessellon.app";
    static constexpr const char* path = "/sh/tessellon/App";
    static constexpr const char* interface = "sh.tessellon.App";

    // `serviceName` replaces the bus name, for tests that run several instances side by side.
    explicit DBusSingleInstance(QObject* parent = nullptr, QString serviceName = QString::fromLatin1(service));
    ~DBusSingleInstance() override;

    bool isSupported() const override;
    bool claim() override;
    bool forward(const QStringList& arguments) override;

public slots:
    // Called over the bus by a later launch.
    Q_SCRIPTABLE void Activate(const QStringList& arguments);

private:
    QString m_service;
    bool m_claimed = false;
};

} // namespace tessellon::platform
