// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

namespace tessellon::platform {

// Starting the application when the user logs in (the login item). Main thread only.
class Autostart : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False when the session offers no way to start programs at login.
    virtual bool isSupported() const = 0;
    // True when the application is set to start at login.
    virtual bool isEnabled() const = 0;
    // Turns starting at login on or off. False, with a sentence for the user in `error`, when
    // the change could not be made; isEnabled() then still tells the truth.
    virtual bool setEnabled(bool enabled, QString* error = nullptr) = 0;
};

} // namespace tessellon::platform
