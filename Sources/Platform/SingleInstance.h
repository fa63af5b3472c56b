// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QStringList>

namespace tessellon::platform {

// One running application per user session: the first process claims the instance; a later
// launch hands its arguments (options and tessellon:// addresses) to it and ends.
// Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False when there is no session to hold the instance in (no session bus); claim() then
    // answers true so the application still runs, alone.
    virtual bool isSupported() const = 0;
    // True when this process is now the instance (later launches arrive through activated());
    // false when another process already is.
    virtual bool claim() = 0;
    // Gives `arguments` (without the program path) to the running instance. True once it took
    // them; false when no instance answered within a few seconds.
    virtual bool forward(const QStringList& arguments) = 0;

    // The arguments a later launch may hand over: the application's own options with the words
    // that belong to them, and tessellon:// addresses, at most 16 words; an option whose words
    // would not fit is left out with them. Everything else is dropped.
    static QStringList acceptedArguments(const QStringList& arguments);

signals:
    // A later launch's arguments, already limited to acceptedArguments().
    void activated(const QStringList& arguments);
};

} // namespace tessellon::platform
