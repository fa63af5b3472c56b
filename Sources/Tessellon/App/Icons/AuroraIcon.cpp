// SPDX-License-Identifier: MIT
#include "Tessellon/App/Icons/AuroraIcon.h"

#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace tessellon::app {

namespace {

// The symbol's box: a Phosphor glyph fills about 13/16 of its box, so this gives the symbol the
// size of a 44-point bold glyph.
constexpr double glyphBox = 54;
constexpr double shadowBlur = 6;     // the blur's radius in points; its deviation is half of it
constexpr double shadowOffsetY = 3;
constexpr double highlightRadius = 90;
constexpr double rimWidth = 1.5;

// Box widths whose three passes together blur like a Gaussian of deviation `sigma` pixels.
std::array<int, 3> boxesFor(double sigma)
{
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    const int below = static_cast<int>(std::lround(m));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i)
        sizes[static_cast<std::size_t>(i)] = std::max(1, i < below ? lower : upper);
    return sizes;
}

// One box pass along rows (or columns) of premultiplied ARGB; outside the image counts as clear.
void boxPass(const std::vector<std::array<int, 4>>& in, std::vector<std::array<int, 4>>& out, int width, int height,
    int radius, bool alongRows)
{
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int window = 2 * radius + 1;
    const auto at = [&](int line, int i) -> std::size_t {
        return alongRows ? static_cast<std::size_t>(line * width + i) : static_cast<std::size_t>(i * width + line);
    };
    for (int line = 0; line < lines; ++line) {
        std::array<int, 4> sum{};
        for (int i = -radius; i <= radius; ++i)
            if (i >= 0 && i < length)
                for (int c = 0; c < 4; ++c)
                    sum[static_cast<std::size_t>(c)] += in[at(line, i)][static_cast<std::size_t>(c)];
        for (int i = 0; i < length; ++i) {
            for (int c = 0; c < 4; ++c)
                out[at(line, i)][static_cast<std::size_t>(c)] = (sum[static_cast<std::size_t>(c)] + window / 2) / window;
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            for (int c = 0; c < 4; ++c) {
                if (leaving >= 0)
                    sum[static_cast<std::size_t>(c)] -= in[at(line, leaving)][static_cast<std::size_t>(c)];
                if (entering < length)
                    sum[static_cast<std::size_t>(c)] += in[at(line, entering)][static_cast<std::size_t>(c)];
            }
        }
    }
}

// A Gaussian-like blur of a premultiplied image by three box passes each way; exact integer
// arithmetic, so the same picture always blurs to the same pixels.
QImage blurred(const QImage& source, double sigma)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    std::vector<std::array<int, 4>> a(static_cast<std::size_t>(width * height));
    std::vector<std::array<int, 4>> b(a.size());
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            a[static_cast<std::size_t>(y * width + x)] = {qAlpha(p), qRed(p), qGreen(p), qBlue(p)};
        }
    }
    for (const int box : boxesFor(sigma)) {
        const int radius = (box - 1) / 2;
        boxPass(a, b, width, height, radius, true);
        boxPass(b, a, width, height, radius, false);
    }
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(source.devicePixelRatio());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const auto& p = a[static_cast<std::size_t>(y * width + x)];
            const int alpha = std::clamp(p[0], 0, 255);
            line[x] = qRgba(std::min(p[1], alpha), std::min(p[2], alpha), std::min(p[3], alpha), alpha);
        }
    }
    return result;
}

void paintGlyph(QPainter& painter, const QRectF& box, const std::string& symbol, const QColor& color)
{
    SymbolSet::standard().paint(painter, box, symbol, color, SymbolSet::Weight::bold);
}

} // namespace

QColor toQColor(const SRGB& color)
{
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue));
}

QColor AuroraIcon::shadowColor(const QColor& to)
{
    const SRGB mixed = mixPerceptual({to.redF(), to.greenF(), to.blueF()}, {0, 0, 0}, 0.4);
    QColor shadow = toQColor(mixed);
    shadow.setAlphaF(0.5f);
    return shadow;
}

QImage AuroraIcon::image(double scale) const
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // Painting scales only up with the device pixel ratio: a smaller tile is drawn at full size
    // and reduced.
    if (scale < 1) {
        const int pixels = std::max(1, static_cast<int>(std::lround(side * scale)));
        QImage full = image(1);
        full.setDevicePixelRatio(1);
        QImage reduced = full.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        reduced.setDevicePixelRatio(scale);
        return reduced;
    }
    const int pixels = std::max(1, static_cast<int>(std::lround(side * scale)));
    QImage tile(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (tile.isNull())
        return tile;
    tile.setDevicePixelRatio(scale);
    tile.fill(Qt::transparent);

    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, side, side), cornerRadius, cornerRadius);

    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    QLinearGradient base(0, 0, side, side);
    base.setColorAt(0, from);
    base.setColorAt(1, to);
    painter.fillPath(shape, base);

    QRadialGradient highlight(QPointF(0, 0), highlightRadius);
    highlight.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.45f));
    highlight.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.fillPath(shape, highlight);

    // The rim stays inside the shape: its path is inset by half the line's width.
    const double inset = rimWidth / 2;
    QPen rim(QColor::fromRgbF(1, 1, 1, 0.25f), rimWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    rim.setMiterLimit(10);
    painter.setPen(rim);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(inset, inset, side - rimWidth, side - rimWidth), cornerRadius - inset, cornerRadius - inset);

    const QRectF box((side - glyphBox) / 2, (side - glyphBox) / 2, glyphBox, glyphBox);

    // The shadow: the symbol's own outline in the shadow colour, blurred, then laid under it.
    const QColor shadow = shadowColor(to);
    const double margin = shadowBlur * 1.5;
    const int shadowPixels = static_cast<int>(std::lround((glyphBox + 2 * margin) * scale));
    QImage cast(shadowPixels, shadowPixels, QImage::Format_ARGB32_Premultiplied);
    if (!cast.isNull()) {
        cast.setDevicePixelRatio(scale);
        cast.fill(Qt::transparent);
        {
            QPainter castPainter(&cast);
            castPainter.setRenderHint(QPainter::Antialiasing);
            QColor opaque = shadow;
            opaque.setAlphaF(1);
            paintGlyph(castPainter, QRectF(margin, margin, glyphBox, glyphBox), symbol, opaque);
        }
        painter.save();
        painter.setOpacity(shadow.alphaF());
        painter.drawImage(QPointF(box.left() - margin, box.top() - margin + shadowOffsetY), blurred(cast, shadowBlur / 2 * scale));
        painter.restore();
    }

    paintGlyph(painter, box, symbol, Qt::white);
    painter.end();
    return tile;
}

void AuroraIcon::paint(QPainter& painter, const QRectF& target) const
{
    const double length = std::min(target.width(), target.height());
    if (!(length > 0))
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage picture = image(length / side * ratio);
    const QRectF square(target.center().x() - length / 2, target.center().y() - length / 2, length, length);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(square, picture);
    painter.restore();
}

std::optional<QByteArray> AuroraIcon::png() const
{
    return encode(image(pngScale));
}

std::optional<QByteArray> AuroraIcon::encode(QImage picture)
{
    if (picture.isNull())
        return std::nullopt;
    picture.setDevicePixelRatio(1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, "png");
    // A middle compression: the default one takes twice as long on the main thread for a file
    // a sixth smaller.
    writer.setQuality(50);
    if (!writer.write(picture) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

const std::vector<IconGradient>& AuroraIcon::colors(Appearance appearance)
{
    return iconGradients(appearance);
}

const std::vector<std::string>& AuroraIcon::suggested()
{
    static const std::vector<std::string> names{
        "timer", "cloud.sun.fill", "arrow.triangle.branch", "battery.100percent.bolt", "calendar", "moon.fill",
        "chart.line.uptrend.xyaxis", "chart.bar.fill", "gauge.with.dots.needle.50percent", "figure.walk",
        "globe.europe.africa.fill", "play.fill",
        "hourglass", "arrow.down", "party.popper.fill", "bolt.fill", "star.fill", "heart.fill", "envelope.fill",
        "bell.fill", "terminal.fill", "music.note", "sparkles", "checkmark.circle.fill",
        "house.fill", "cart.fill", "book.fill", "bookmark.fill", "flag.fill", "tag.fill", "camera.fill", "photo.fill",
        "mic.fill", "headphones", "gamecontroller.fill", "paintbrush.fill",
        "hammer.fill", "wrench.and.screwdriver.fill", "cup.and.saucer.fill", "fork.knife", "leaf.fill", "flame.fill",
        "drop.fill", "snowflake", "sun.max.fill", "airplane", "car.fill", "bicycle",
        "dumbbell.fill", "brain.head.profile", "lightbulb.fill", "key.fill", "lock.fill", "shield.fill", "person.fill",
        "person.2.fill", "bubble.left.fill", "phone.fill", "paperplane.fill", "tray.fill",
        "folder.fill", "doc.text.fill", "list.bullet", "checklist", "link", "wifi", "server.rack", "cpu", "keyboard",
        "display", "dollarsign.circle.fill", "creditcard.fill",
    };
    return names;
}

} // namespace tessellon::app
