// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/AppIcons.h"

#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "TessellonCore/Stats.h"

#include <QPainter>

namespace tessellon::stats {

AppIcons::AppIcons(Lookup lookup, QObject* parent)
    : QObject(parent)
    , m_lookup(std::move(lookup))
{
    m_thread.setMaxThreadCount(1);
    m_thread.setObjectName(QStringLiteral("AppIcons lookups"));
}

AppIcons::~AppIcons()
{
    m_alive->store(false);
    m_thread.clear();
    m_thread.waitForDone();
}

QImage AppIcons::icon(std::string_view app)
{
    if (app.empty() || app == core::Stats::privateApp || !m_lookup)
        return {};
    const QString id = QString::fromUtf8(app.data(), qsizetype(app.size()));
    if (const auto found = m_found.constFind(id); found != m_found.constEnd())
        return *found;
    if (m_missed.contains(id) || m_asked.contains(id))
        return {};
    m_asked.insert(id);
    ++m_lookups;
    // The destructor waits for this task, and a result still queued then goes with the object.
    m_thread.start([this, id, lookup = m_lookup, alive = m_alive] {
        if (!alive->load())
            return;
        std::optional<QImage> image;
        try {
            image = lookup(id);
        } catch (...) {
            // An unreadable entry or icon is a miss.
        }
        if (!alive->load())
            return;
        QMetaObject::invokeMethod(
            this, [this, id, image = std::move(image)]() mutable { arrived(id, std::move(image)); }, Qt::QueuedConnection);
    });
    return {};
}

void AppIcons::arrived(const QString& id, std::optional<QImage> image)
{
    m_asked.remove(id);
    if (image && !image->isNull()) {
        m_found.insert(id, *image);
        emit changed();
    } else {
        m_missed.insert(id);
    }
}

void AppIcons::forgetMisses()
{
    m_missed.clear();
}

void paintAppIcon(QPainter& painter, const QRectF& rect, std::string_view app, AppIcons* icons, const QPalette& palette,
    double lockSide)
{
    const QImage image = icons ? icons->icon(app) : QImage();
    if (!image.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect, image);
        painter.restore();
        return;
    }
    const QRectF lock(rect.center().x() - lockSide / 2, rect.center().y() - lockSide / 2, lockSide, lockSide);
    paintSymbol(painter, lock, QStringLiteral("lock.fill"), secondaryColor(palette));
}

} // namespace tessellon::stats
