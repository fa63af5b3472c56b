// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Autostart.h"

namespace tessellon::platform {

// The XDG autostart file $XDG_CONFIG_HOME/autostart/tessellon.desktop, which starts the
// application with --background. It counts as enabled when it exists and is not switched off
// (Hidden=true, or X-GNOME-Autostart-enabled=false as GNOME's settings write it).
class XdgAutostart : public Autostart {
    Q_OBJECT

public:
    // `executable` is the program the file starts, normally the running one.
    explicit XdgAutostart(QString executable, QObject* parent = nullptr);

    bool isSupported() const override { return true; }
    bool isEnabled() const override;
    bool setEnabled(bool enabled, QString* error = nullptr) override;

    // Where the file lives now.
    static QString filePath();
    // The file's text for `executable`.
    static QByteArray fileText(const QString& executable);

private:
    QString m_executable;
};

} // namespace tessellon::platform
