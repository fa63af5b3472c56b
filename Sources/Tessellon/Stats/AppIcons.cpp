// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/AppIcons.h"

#include "Platform/Applications.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/SeriesColor.h"
#include "TessellonCore/Stats.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace tessellon::stats {

AppIcons::AppIcons(platform::Applications* applications, QObject* parent)
    : QObject(parent)
    , m_applications(applications)
{
    m_thread.setMaxThreadCount(1);
    m_thread.setObjectName(QStringLiteral("AppIcons lookups"));
    if (applications)
        connect(applications, &platform::Applications::changed, this, &AppIcons::refresh);
    refresh();
}

AppIcons::~AppIcons()
{
    m_alive->store(false);
    m_thread.clear();
    m_thread.waitForDone();
}

void AppIcons::refresh()
{
    const int generation = ++m_generation;
    if (!m_applications) {
        indexArrived(generation, {});
        return;
    }
    // The destructor waits for this task, and a result still queued then goes with the object.
    m_thread.start([this, generation, applications = m_applications.data(), alive = m_alive] {
        if (!alive->load())
            return;
        QHash<QString, QString> index;
        try {
            for (const platform::InstalledApp& app : applications->entries())
                index.insert(app.id, app.icon);
        } catch (...) {
            // An unreadable folder gives what was read of the others.
        }
        if (!alive->load())
            return;
        QMetaObject::invokeMethod(
            this, [this, generation, index = std::move(index)]() mutable { indexArrived(generation, std::move(index)); },
            Qt::QueuedConnection);
    });
}

void AppIcons::indexArrived(int generation, QHash<QString, QString> index)
{
    if (generation != m_generation)
        return;
    m_index = std::move(index);
    ++m_indexes;
    // The new entries may name icons installed with them.
    m_failed.clear();
    emit changed();
}

QImage AppIcons::icon(std::string_view app)
{
    if (app.empty() || app == core::Stats::privateApp)
        return {};
    const QString id = QString::fromUtf8(app.data(), qsizetype(app.size()));
    if (const auto found = m_found.constFind(id); found != m_found.constEnd())
        return *found;
    // Tessellon's own rows show its own icon, installed or not: the lock would read as private.
    if (app == ownApp) {
        if (!m_asked.contains(id)) {
            m_asked.insert(id);
            m_thread.start([this, id, generation = m_generation, alive = m_alive] {
                std::optional<QImage> image = ownIcon();
                if (!alive->load())
                    return;
                QMetaObject::invokeMethod(
                    this, [this, generation, id, image = std::move(image)]() mutable { arrived(generation, id, std::move(image)); },
                    Qt::QueuedConnection);
            });
        }
        return {};
    }
    if (!m_applications)
        return {};
    if (!m_index)
        return {}; // changed() follows the index
    const auto named = m_index->constFind(id);
    if (named == m_index->constEnd() || named->isEmpty() || m_failed.contains(id) || m_asked.contains(id))
        return {};
    m_asked.insert(id);
    ++m_lookups;
    m_thread.start([this, id, icon = *named, generation = m_generation, applications = m_applications.data(), alive = m_alive] {
        if (!alive->load())
            return;
        std::optional<QImage> image;
        try {
            image = readAppIcon(*applications, icon);
        } catch (...) {
            // An unreadable icon is a miss.
        }
        if (!alive->load())
            return;
        QMetaObject::invokeMethod(
            this, [this, generation, id, image = std::move(image)]() mutable { arrived(generation, id, std::move(image)); },
            Qt::QueuedConnection);
    });
    return {};
}

void AppIcons::arrived(int generation, const QString& id, std::optional<QImage> image)
{
    m_asked.remove(id);
    if (image && !image->isNull()) {
        m_found.insert(id, *image);
        emit changed();
    } else if (generation == m_generation) {
        m_failed.insert(id);
    } else {
        emit changed(); // asked again under the newer index
    }
}

std::optional<QImage> AppIcons::ownIcon()
{
    QSvgRenderer renderer(QStringLiteral(":/tessellon/stats/sh.tessellon.Tessellon.svg"));
    if (!renderer.isValid())
        return std::nullopt;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
    return image;
}

std::optional<QImage> readAppIcon(const platform::Applications& applications, const QString& icon)
{
    const QString path = applications.iconFile(icon, AppIcons::side);
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile() || file.size() > AppIcons::maxFileSize)
        return std::nullopt;
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > AppIcons::side || size.height() > AppIcons::side))
        reader.setScaledSize(size.scaled(AppIcons::side, AppIcons::side, Qt::KeepAspectRatio));
    else if (!size.isValid())
        reader.setScaledSize(QSize(AppIcons::side, AppIcons::side));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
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

#include "moc_AppIcons.cpp"
