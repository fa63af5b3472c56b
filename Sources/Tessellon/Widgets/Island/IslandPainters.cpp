// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/IslandPainters.h"

#include "Tessellon/Widgets/Island/IslandGeometry.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Island/ViewItem.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessellon::app::painters {

void ring(QPainter& painter, const QRectF& frame, double fraction, const QColor& color, double lineWidth)
{
    const QRectF box = frame.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(paint::withAlpha(color, 0.22), lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(box);
    const double share = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (share > 0) {
        painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap));
        // Qt angles run counter-clockwise from three o'clock in 1/16 degrees.
        painter.drawArc(box, 90 * 16, -static_cast<int>(std::lround(share * 360 * 16)));
    }
    painter.restore();
}

void sparkline(QPainter& painter, const QRectF& frame, const std::vector<double>& values, const QColor& color,
    bool filled)
{
    const std::vector<QPointF> points = geometry::sparklinePoints(values, frame.size());
    if (points.size() < 2)
        return;
    QPainterPath path;
    path.moveTo(frame.topLeft() + points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(frame.topLeft() + points[i]);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, filled ? 2 : 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(frame.topLeft() + points.back(), 3, 3);
    }
    painter.restore();
}

QString logoFrame(double secondsSince2001)
{
    static const QString frames[4] = {QStringLiteral("||"), QStringLiteral("//"), QStringLiteral("/\\"),
        QStringLiteral("\\\\")};
    const double steps = std::floor(secondsSince2001 / 0.19);
    const auto k = static_cast<long long>(std::isfinite(steps) ? steps : 0);
    return frames[((k % 4) + 4) % 4];
}

void logo(QPainter& painter, const QRectF& frame, const QColor& color, bool still)
{
    constexpr double referenceEpoch = 978'307'200; // 2001-01-01 UTC in Unix seconds
    const double seconds = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - referenceEpoch;
    const QString text = logoFrame(still ? 0 : seconds);
    QFont font = paint::font(12, FontSpec::Weight::bold, FontSpec::Design::monospaced);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    painter.save();
    painter.setFont(font);
    // A soft glow: the frame drawn around itself at low opacity.
    painter.setPen(paint::withAlpha(color, 0.45 / 4));
    for (const QPointF shift : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
        painter.drawText(frame.translated(shift), Qt::AlignCenter, text);
    painter.setPen(color);
    painter.drawText(frame, Qt::AlignCenter, text);
    painter.restore();
}

void spinner(QPainter& painter, const QRectF& frame, double seconds)
{
    const double turn = std::fmod(seconds, 1.0) * 360;
    const QRectF box = frame.adjusted(0.9, 0.9, -0.9, -0.9);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(paint::withAlpha(Qt::white, 0.85), 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.translate(box.center());
    painter.rotate(turn);
    painter.translate(-box.center());
    painter.drawArc(box, 0, -static_cast<int>(0.7 * 360 * 16));
    painter.restore();
}

double equalizerScale(int bar, bool active, double secondsActive)
{
    if (!active)
        return 3.0 / 14.0;
    const double halfPeriod = std::numbers::pi / (5 + 1.7 * bar);
    const double t = std::max(secondsActive, 0.0) + 0.13 * bar;
    const double phase = std::fmod(t, 2 * halfPeriod) / halfPeriod; // 0..2
    const double u = phase <= 1 ? phase : 2 - phase;
    const double eased = 0.5 - 0.5 * std::cos(std::numbers::pi * u);
    return 2.0 / 7.0 + (1 - 2.0 / 7.0) * eased;
}

void equalizer(QPainter& painter, const QRectF& frame, const QColor& color, const std::array<double, 5>& scales)
{
    const double scaleX = frame.width() / 22.5;
    const double scaleY = frame.height() / 16;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int i = 0; i < 5; ++i) {
        const double height = 14 * scales[std::size_t(i)] * scaleY;
        const double centreX = frame.left() + (1.25 + 5 * i) * scaleX;
        const QRectF bar(centreX - 1.25 * scaleX, frame.top() + 8 * scaleY - height / 2, 2.5 * scaleX, height);
        painter.drawRoundedRect(bar, 1.25 * scaleX, std::min(1.25 * scaleX, height / 2));
    }
    painter.restore();
}

QSizeF keycapSize(const QString& key)
{
    const QFont font = paint::font(11, FontSpec::Weight::medium, FontSpec::Design::rounded);
    return {std::ceil(paint::textWidth(key, font)) + 10, std::ceil(paint::lineHeight(font)) + 3};
}

void keycap(QPainter& painter, const QPointF& topLeft, const QString& key)
{
    const QSizeF size = keycapSize(key);
    const QRectF rect(topLeft, size);
    paint::fillContinuous(painter, rect, 7, paint::withAlpha(Qt::white, 0.08));
    paint::strokeContinuousInside(painter, rect, 7, paint::withAlpha(Qt::white, 0.22), 0.5);
    paint::text(painter, rect.adjusted(5, 1.5, -5, -1.5), key,
        paint::font(11, FontSpec::Weight::medium, FontSpec::Design::rounded), paint::withAlpha(Qt::white, 0.85),
        Qt::AlignCenter);
}

} // namespace tessellon::app::painters

namespace tessellon::app {

void EqualizerMotion::set(bool active, double now, double slowdown)
{
    if (m_known && active == m_active)
        return;
    if (active) {
        m_since = now;
    } else {
        // From the bounce where it stands, or from full height when first shown off.
        m_from = m_known ? scales(now) : std::array<double, 5>{1, 1, 1, 1, 1};
        m_settle.set(0);
        m_settle.animateTo(1, settleSeconds * slowdown);
    }
    m_known = true;
    m_active = active;
}

std::array<double, 5> EqualizerMotion::scales(double now) const
{
    std::array<double, 5> result{};
    const double rest = painters::equalizerScale(0, false, 0);
    for (int i = 0; i < 5; ++i) {
        const auto bar = std::size_t(i);
        if (m_active)
            result[bar] = painters::equalizerScale(i, true, now - m_since);
        else
            result[bar] = m_from[bar] + (rest - m_from[bar]) * m_settle.value();
    }
    return result;
}

void LoadedImage::setPath(const QString& path, const QString& base, ImageStore& store)
{
    if (path == m_path && !m_url.isEmpty())
        return;
    m_path = path;
    m_url = imageUrl(path, base);
    m_template = path.endsWith(QLatin1String(".svg"));
    if (m_url.scheme() == QLatin1String("https") || m_url.scheme() == QLatin1String("http"))
        m_shown.reset();
    if (auto image = store.request(m_url))
        m_shown = image;
}

bool LoadedImage::isLoading(const ImageStore& store) const
{
    return !m_url.isEmpty() && store.isLoading(m_url);
}

std::optional<QImage> LoadedImage::image(ImageStore& store)
{
    if (m_url.isEmpty())
        return std::nullopt;
    if (auto image = store.cached(m_url))
        m_shown = image;
    return m_shown;
}

std::optional<double> LoadedImage::aspect(ImageStore& store)
{
    const auto picture = image(store);
    if (!picture || picture->height() <= 0)
        return std::nullopt;
    return static_cast<double>(picture->width()) / picture->height();
}

void LoadedImage::draw(QPainter& painter, const QRectF& rect, ImageStore& store, Fit fit, const QColor& foreground)
{
    const auto picture = image(store);
    if (!picture || picture->isNull() || rect.isEmpty())
        return;
    const QImage& original = *picture;
    QImage source = original;
    if (m_template && (m_scaled.isNull() || m_scaledKey != original.cacheKey() || m_scaledColor != foreground)) {
        // Drawn as a template: the picture's shape in the foreground colour.
        source = original.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&source);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(source.rect(), foreground);
    }
    QRectF target = rect;
    QRectF from(QPointF(0, 0), QSizeF(source.size()));
    const double aspect = from.width() / std::max(from.height(), 1.0);
    if (fit == Fit::fit) {
        QSizeF size(rect.width(), rect.width() / aspect);
        if (size.height() > rect.height())
            size = QSizeF(rect.height() * aspect, rect.height());
        target = QRectF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
            size.height());
    } else if (fit == Fit::fill) {
        const double rectAspect = rect.width() / std::max(rect.height(), 0.001);
        if (aspect > rectAspect) {
            const double w = from.height() * rectAspect;
            from = QRectF(from.center().x() - w / 2, 0, w, from.height());
        } else {
            const double h = from.width() / rectAspect;
            from = QRectF(0, from.center().y() - h / 2, from.width(), h);
        }
    }
    // The scaled picture is kept for the next paint at the same size, so that repainting (every
    // frame while the island moves) is a blit.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (target.size() * ratio).toSize();
    if (pixels.isEmpty())
        return;
    if (m_scaled.isNull() || m_scaledSize != pixels || m_scaledFrom != from || m_scaledKey != original.cacheKey()
        || m_scaledColor != foreground) {
        m_scaled = source.copy(from.toAlignedRect()).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaledSize = pixels;
        m_scaledFrom = from;
        m_scaledKey = original.cacheKey();
        m_scaledColor = foreground;
    }
    QImage shown = m_scaled;
    shown.setDevicePixelRatio(static_cast<double>(pixels.width()) / target.width());
    painter.drawImage(target.topLeft(), shown);
}

} // namespace tessellon::app
