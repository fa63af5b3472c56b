// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tessellon::platform {

// One installed application, as its desktop entry describes it.
struct InstalledApp {
    QString id;             // the desktop-entry id ("org.gnome.Calculator"), our application id
    QString name;           // the localized name
    QString path;           // the desktop entry file
    QString icon;           // the Icon value: a theme icon name or an absolute file
    QString startupWMClass; // empty when the entry names none
};

// The installed applications, their icons, launching them, and opening addresses.
// The reading calls (isSupported, installed, entries, find, iconFile) may run on any thread; those
// that read the folders synchronously should run off the main thread where the folders are large.
// The rest is main thread only.
class Applications : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False when there is nothing to list or launch with (no application folders at all).
    virtual bool isSupported() const = 0;
    // The applications a menu would show, our own left out; empty when unsupported.
    virtual QList<InstalledApp> installed() const = 0;
    // Every application find() knows, shown in menus or not, in one read; empty when unsupported.
    virtual QList<InstalledApp> entries() const = 0;
    // The application with this id, shown in menus or not; nothing when there is none.
    virtual std::optional<InstalledApp> find(const QString& id) const = 0;
    // A picture file for the icon at about `size` pixels (PNG, SVG or XPM); empty when none.
    virtual QString iconFile(const QString& icon, int size) const = 0;
    // Starts the application detached, with `targets` (files or addresses) for its command line.
    // False, with the reason in `error`, when it is unknown or could not be started.
    virtual bool launch(const QString& id, const QList<QUrl>& targets = {}, QString* error = nullptr) = 0;
    // Hands an address to the user's preferred application. Allowed: http, https, mailto,
    // tessellon, and file addresses except programs and desktop entries. False, with the reason
    // in `error`, when refused or when nothing could be started.
    virtual bool openUrl(const QUrl& url, QString* error = nullptr) = 0;
    // As openUrl(), answered once the opener has said whether an application took the address:
    // `done` gets an empty text then, or why not, on this object's thread (at once when it is refused).
    virtual void openUrlThen(const QUrl& url, std::function<void(QString why)> done)
    {
        QString why;
        if (!openUrl(url, &why) && why.isEmpty())
            why = QStringLiteral("nothing opened it");
        done(why);
    }

signals:
    // An application may have been installed, changed or removed. The folders are followed only
    // while something is connected here; several changes of one install may each be announced.
    void changed();
};

} // namespace tessellon::platform
