// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class QPainter;
class QPalette;
class QRectF;

namespace tessellon::stats {

// Application icons by application id, for the statistics' lists, charts and legends. An icon
// found is kept for the process; an id without an application is remembered as a miss until
// forgetMisses(), so a redraw never asks again, and an application installed later shows once the
// misses are forgotten (each time a page is built, or when the applications folders change).
// Lookups run on a thread of their own, one at a time: the main thread never reads a desktop
// entry or an icon file. Main thread only; the destructor waits for the running lookup.
class AppIcons : public QObject {
    Q_OBJECT

public:
    // The icon of the application with that id, decoded; none when there is no such application
    // or it has no icon. Runs on the lookup thread.
    using Lookup = std::function<std::optional<QImage>(const QString& id)>;

    explicit AppIcons(Lookup lookup, QObject* parent = nullptr);
    ~AppIcons() override;

    // The icon when it is known; a null image while it is looked up and for a miss. The private
    // bucket has none: it is drawn as the lock.
    QImage icon(std::string_view app);
    void forgetMisses();

    // Counts for tests and benchmarks.
    int lookups() const { return m_lookups; }

signals:
    // An icon arrived.
    void changed();

private:
    void arrived(const QString& id, std::optional<QImage> image);

    Lookup m_lookup;
    QHash<QString, QImage> m_found;
    QSet<QString> m_missed;
    QSet<QString> m_asked;
    int m_lookups = 0;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    QThreadPool m_thread;
};

// The application's icon stretched into the square `rect`, or the lock symbol at `lockSide`
// (the size of the text beside it) centred there for the private bucket and an unknown application.
void paintAppIcon(QPainter& painter, const QRectF& rect, std::string_view app, AppIcons* icons, const QPalette& palette,
    double lockSide = 12);

} // namespace tessellon::stats
