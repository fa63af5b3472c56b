// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tessellon::platform {

// The wallpaper file that the running desktop's own setting names. The desktop is told by
// XDG_CURRENT_DESKTOP: GNOME and its relatives keep it in GSettings
// (org.gnome.desktop.background), KDE Plasma in plasma-org.kde.plasma.desktop-appletsrc, Xfce in
// xfconf's xfce4-desktop.xml; anything else is read from ~/.fehbg, which feh writes. A desktop
// that is not running is never asked: GSettings holds a default picture on every machine with
// the schema installed, which a feh or plain X session does not show.
//
// Files are read only when regular, at most maxConfigBytes, following links (dotfile managers
// link them); nothing in them is ever run.
class WallpaperSetting : public QObject {
    Q_OBJECT

public:
    enum class Desktop { gnome, plasma, xfce, other };

    static constexpr qint64 maxConfigBytes = 4 * 1024 * 1024;

    // `desktop` is XDG_CURRENT_DESKTOP's value (a colon-separated list).
    explicit WallpaperSetting(const QString& desktop, QObject* parent = nullptr);
    ~WallpaperSetting() override;

    Desktop desktop() const { return m_desktop; }
    // The named file now, as an absolute path; none when the setting names none. Any thread.
    std::optional<QString> current() const;
    // Reports changes of the setting through changed() from now on, or stops. Main thread.
    void setWatching(bool on);

    static Desktop desktopFrom(const QString& xdgCurrentDesktop);
    // The readers of each desktop's text, pure but for a package folder (KDE), whose largest
    // picture is looked up on disk.
    static std::optional<QString> fromUri(const QString& uriOrPath);
    static std::optional<QString> fromPlasma(const QByteArray& appletsrc);
    static std::optional<QString> fromXfce(const QByteArray& xml);
    static std::optional<QString> fromFehbg(const QByteArray& script, const QString& home);
    // The file's bytes when it is regular and at most `cap` bytes long, links followed.
    static std::optional<QByteArray> readSmallFile(const QString& path, qint64 cap = maxConfigBytes);

signals:
    // The setting may have changed (main thread, while watching).
    void changed();

private:
    QString configFile() const;
    // GSettings' "changed" handler (settings, key, this).
    static void onGSettingsChanged(void* settings, char* key, void* self);
    void fileMayHaveChanged();

    Desktop m_desktop;
    // GNOME: the GSettings objects whose "changed" signal is watched (GLib types kept out of the header).
    struct GSettingsWatch;
    std::unique_ptr<GSettingsWatch> m_gsettings;
    std::unique_ptr<QFileSystemWatcher> m_files;
    QDateTime m_seenModified;
    qint64 m_seenSize = -1;
};

} // namespace tessellon::platform
