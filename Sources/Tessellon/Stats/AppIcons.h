// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

class QPainter;
class QPalette;
class QRectF;

namespace tessellon::platform {
class Applications;
}

namespace tessellon::stats {

// Application icons by application id, for the statistics' lists, charts and legends. An index of
// the installed applications (id to icon name) is read when the object is made and again whenever
// the applications announce a change, so an id without an application is a miss that costs one
// look in the index, and an application installed later shows once its entry is read. An icon
// found is kept for the process. The index is read and the icons decoded on a thread of their
// own, one task at a time, and only the newest index applies: the main thread never reads a
// desktop entry or an icon file. Main thread only; the destructor waits for the running task.
class AppIcons : public QObject {
    Q_OBJECT

public:
    // Without applications every icon is a miss. The applications outlive this object.
    explicit AppIcons(platform::Applications* applications, QObject* parent = nullptr);
    ~AppIcons() override;

    // The icon when it is known; a null image while it is looked up and for a miss. The private
    // bucket has none: it is drawn as the lock. Tessellon's own id gets the icon it ships with.
    QImage icon(std::string_view app);
    // Reads the index again (the applications announced a change).
    void refresh();

    // Counts for tests and benchmarks: icons read, and indexes applied.
    int lookups() const { return m_lookups; }
    int indexes() const { return m_indexes; }

    static constexpr int side = 64;
    // The application id Tessellon records itself under.
    static constexpr std::string_view ownApp = "sh.tessellon.Tessellon";
    // Tessellon's own icon at `side` pixels; none when it does not draw. Any thread.
    static std::optional<QImage> ownIcon();
    static constexpr qint64 maxFileSize = 1024 * 1024;

signals:
    // An icon arrived, or a new index may resolve ids that were misses.
    void changed();

private:
    void indexArrived(int generation, QHash<QString, QString> index);
    void arrived(int generation, const QString& id, std::optional<QImage> image);

    QPointer<platform::Applications> m_applications;
    std::optional<QHash<QString, QString>> m_index; // id to icon name, while one is read: the last
    QHash<QString, QImage> m_found;
    QSet<QString> m_failed; // in the index, but the icon could not be read
    QSet<QString> m_asked;
    int m_generation = 0;
    int m_lookups = 0;
    int m_indexes = 0;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    QThreadPool m_thread;
};

// The icon named by a desktop entry, read and decoded at most `AppIcons::side` pixels; none when
// there is no such picture, it is not a regular file or over `AppIcons::maxFileSize`. Any thread.
std::optional<QImage> readAppIcon(const platform::Applications& applications, const QString& icon);

// The application's icon stretched into the square `rect`, or the lock symbol at `lockSide`
// (the size of the text beside it) centred there for the private bucket and an unknown application.
void paintAppIcon(QPainter& painter, const QRectF& rect, std::string_view app, AppIcons* icons, const QPalette& palette,
    double lockSide = 12);

} // namespace tessellon::stats
