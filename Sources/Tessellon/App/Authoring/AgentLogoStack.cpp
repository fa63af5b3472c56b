// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/AgentLogoStack.h"

#include "IslandSpec/FileBytes.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Widgets/Model/IslandColors.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tessellon::app {

namespace {

constexpr double logoSide = 20;
constexpr double logoRadius = 11;
constexpr double degreesPerStep = 7;
constexpr double dropPerStep = 5;
// Room around the row for the turned and dropped tiles, which do not change the layout size.
constexpr int margin = 10;
// Pixels per point of the read logos, so they stay sharp on dense screens.
constexpr int density = 3;
constexpr qint64 maxLogoBytes = 1024 * 1024;

// A logo file as a picture of its shape; null when it cannot be read as one.
QImage readLogo(const std::filesystem::path& file)
{
    const QString path = QString::fromStdString(file.string());
    const QSize size(static_cast<int>(logoSide) * density, static_cast<int>(logoSide) * density);
    QByteArray bytes;
    try {
        bytes = QByteArray::fromStdString(spec::readFileBytes(file, std::uintmax_t(maxLogoBytes), spec::Links::follow));
    } catch (const std::filesystem::filesystem_error&) {
        return {};
    }
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(bytes);
        if (!renderer.isValid())
            return {};
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QSizeF fitted = renderer.defaultSize().isEmpty() ? QSizeF(size) : QSizeF(renderer.defaultSize());
        fitted.scale(QSizeF(size), Qt::KeepAspectRatio);
        renderer.render(&painter, QRectF(QPointF((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted));
        return image;
    }
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return {};
    return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The picture's shape filled with one colour: logos are drawn as templates.
QImage tinted(const QImage& shape, const QColor& color)
{
    QImage image = shape;
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

std::vector<AgentLogoStack::Placement> AgentLogoStack::placements(std::size_t count, double fanning)
{
    std::vector<Placement> out;
    const double spacing = foldedSpacing + (fannedSpacing - foldedSpacing) * fanning;
    for (std::size_t i = 0; i < count; ++i) {
        const double d = static_cast<double>(i) - (static_cast<double>(count) - 1) / 2;
        out.push_back({
            .x = static_cast<double>(i) * (tile + spacing),
            .degrees = d * degreesPerStep * fanning,
            .drop = std::abs(d) * dropPerStep * fanning,
            // Tiles at the same distance keep list order, a later one above an earlier one.
            .z = -std::abs(d) + static_cast<double>(i) * 1e-6,
        });
    }
    return out;
}

double AgentLogoStack::layoutWidth(std::size_t count, double fanning)
{
    if (count == 0)
        return 0;
    const double spacing = foldedSpacing + (fannedSpacing - foldedSpacing) * fanning;
    return static_cast<double>(count) * tile + static_cast<double>(count - 1) * spacing;
}

AgentLogoStack::AgentLogoStack(std::vector<Logo> logos, bool fanned, QWidget* parent)
    : QWidget(parent)
    , m_logos(std::move(logos))
    , m_images(m_logos.size())
    , m_fanned(fanned)
    , m_fanning(fanned ? 1.0 : 0.0)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Coding agents"));
    m_frames.setInterval(16);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &AgentLogoStack::tick);
    m_clock.start();
    load();
}

void AgentLogoStack::load()
{
    const std::uint64_t loading = ++m_loading;
    for (std::size_t i = 0; i < m_logos.size(); ++i) {
        // The watcher is this view's child: a result that comes after the view is gone reaches nobody.
        auto* watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, i, loading] {
            watcher->deleteLater();
            if (m_loading != loading || i >= m_images.size())
                return;
            m_images[i] = watcher->result();
            update();
            if (loadedCount() == m_images.size())
                emit logosLoaded();
        });
        const std::filesystem::path file = m_logos[i].file;
        watcher->setFuture(QtConcurrent::run([file] { return readLogo(file); }));
    }
}

std::size_t AgentLogoStack::loadedCount() const
{
    return static_cast<std::size_t>(std::count_if(m_images.begin(), m_images.end(), [](const auto& image) { return image.has_value(); }));
}

void AgentLogoStack::setFanned(bool fanned, std::optional<Spring> spring)
{
    m_fanned = fanned;
    if (!spring) {
        m_frames.stop();
        m_fanning.set(fanned ? 1.0 : 0.0);
        updateGeometry();
        update();
        return;
    }
    m_fanning.animateTo(fanned ? 1.0 : 0.0, *spring);
    if (!m_frames.isActive()) {
        m_lastTick = m_clock.elapsed();
        m_frames.start();
    }
}

void AgentLogoStack::tick()
{
    const qint64 now = m_clock.elapsed();
    const double seconds = std::clamp(static_cast<double>(now - m_lastTick) / 1000.0, 0.0, 0.1);
    m_lastTick = now;
    if (!m_fanning.step(seconds))
        m_frames.stop();
    updateGeometry();
    update();
}

QSize AgentLogoStack::sizeHint() const
{
    if (m_logos.empty())
        return {0, 0};
    const double width = layoutWidth(m_logos.size(), std::clamp(m_fanning.value(), 0.0, 1.0));
    return {static_cast<int>(std::ceil(width)) + 2 * margin, static_cast<int>(tile) + 2 * margin};
}

void AgentLogoStack::paintEvent(QPaintEvent*)
{
    if (m_logos.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double fanning = m_fanning.value();
    const auto places = placements(m_logos.size(), fanning);
    const double left = (width() - layoutWidth(m_logos.size(), std::clamp(fanning, 0.0, 1.0))) / 2;
    const double top = (height() - tile) / 2;
    std::vector<std::size_t> order(places.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return places[a].z < places[b].z; });

    const QColor window = palette().color(QPalette::Window);
    const QRectF box(-tile / 2, -tile / 2, tile, tile);
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), logoRadius, logoRadius);
    for (const std::size_t i : order) {
        const Placement& place = places[i];
        painter.save();
        painter.translate(left + place.x + tile / 2, top + tile / 2 + place.drop);
        painter.rotate(place.degrees);
        painter.fillPath(shape, window);
        painter.fillPath(shape, primaryColor(this, 0.08));
        painter.setPen(QPen(primaryColor(this, 0.14), 1));
        painter.drawPath(shape);
        if (const auto& image = m_images[i]; image && !image->isNull()) {
            const QColor color = m_logos[i].color ? colorFromTint(std::optional<std::string_view>(*m_logos[i].color)) : primaryColor(this);
            painter.drawImage(QRectF(-logoSide / 2, -logoSide / 2, logoSide, logoSide), tinted(*image, color));
        }
        painter.restore();
    }
}

} // namespace tessellon::app

#include "moc_AgentLogoStack.cpp"
