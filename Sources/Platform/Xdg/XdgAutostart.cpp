// SPDX-License-Identifier: MIT
#include "Platform/Xdg/XdgAutostart.h"

#include "Platform/Xdg/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tessellon::platform {

namespace {

// Quoted for Exec, then escaped as a desktop-entry string.
QString execWord(const QString& program)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return quoted;
}

} // namespace

XdgAutostart::XdgAutostart(QString executable, QObject* parent)
    : Autostart(parent)
    , m_executable(std::move(executable))
{
}

QString XdgAutostart::filePath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config) + QStringLiteral("/autostart/tessellon.desktop");
}

QByteArray XdgAutostart::fileText(const QString& executable)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tessellon\nIcon=sh.tessellon.Tessellon\n");
    text += QStringLiteral("Exec=") + execWord(executable) + QStringLiteral(" --background\n");
    text += QStringLiteral("Terminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool XdgAutostart::isEnabled() const
{
    const auto entry = DesktopEntry::load(filePath());
    return entry && !entry->boolean(QStringLiteral("Hidden"))
        && entry->string(QStringLiteral("X-GNOME-Autostart-enabled")) != u"false";
}

bool XdgAutostart::setEnabled(bool enabled, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString path = filePath();
    if (!enabled) {
        if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) {
            if (!QFile::remove(path))
                return fail(QStringLiteral("Tessellon could not remove its start-at-login file ") + path);
        }
        return true;
    }
    if (isEnabled())
        return true;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return fail(QStringLiteral("Tessellon could not make the folder ") + QFileInfo(path).path());
    // A link would make us write somewhere else: replace it with a file of our own.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(fileText(m_executable)) < 0 || !file.commit())
        return fail(QStringLiteral("Tessellon could not write its start-at-login file ") + path + QStringLiteral(": ")
            + file.errorString());
    return true;
}

} // namespace tessellon::platform

#include "moc_XdgAutostart.cpp"
