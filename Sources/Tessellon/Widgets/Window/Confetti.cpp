// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Window/Confetti.h"

#include "Platform/PanelWindows.h"
#include "Platform/Screens.h"
#include "Tessellon/Widgets/Model/IslandColors.h"
#include "Tessellon/Widgets/Window/NativePixels.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessellon::widgets {

namespace {

constexpr double birthRate = 28;       // pieces per second and colour
constexpr double lifetime = 4;         // seconds
constexpr double velocity = 200;       // pixels per second
constexpr double velocityRange = 100;
constexpr double emissionRange = 2 * std::numbers::pi / 7;
constexpr double gravity = 420;        // pixels per second squared, downwards
constexpr double spin = 3;             // radians per second
constexpr double spinRange = 8;
constexpr double scale = 0.7;
constexpr double scaleRange = 0.35;
constexpr double alphaSpeed = -0.2;    // per second
constexpr double emitterWidth = 200;
constexpr double emitterDepth = 20;    // below the display's top edge

struct Piece {
    QPointF start;
    QPointF velocity; // at birth
    QPointF position;
    double angle = 0;
    double spin = 0;
    double scale = 1;
    double born = 0;
    int color = 0;
};

double spread(QRandomGenerator& random, double range)
{
    return (random.generateDouble() * 2 - 1) * range;
}

class ConfettiWindow final : public QWidget {
public:
    ConfettiWindow(const QRect& frame, bool translucent)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint | Qt::X11BypassWindowManagerHint)
        , m_translucent(translucent)
    {
        if (!m_translucent)
            setMask(QRegion(-1, -1, 1, 1));
        setWindowTitle(QStringLiteral("Tessellon Confetti"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
        setAttribute(Qt::WA_DeleteOnClose);
        setGeometry(frame);
        for (const QColor& color : Confetti::colors()) {
            QImage piece(10, 6, QImage::Format_ARGB32_Premultiplied);
            piece.fill(Qt::transparent);
            QPainter painter(&piece);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawRoundedRect(QRectF(0, 0, 10, 6), 1.5, 1.5);
            m_images.push_back(piece);
        }
        m_frames.setInterval(16);
        QObject::connect(&m_frames, &QTimer::timeout, this, [this] { step(); });
        m_clock.start();
        m_frames.start();
    }

private:
    static QTransform transform(const Piece& piece)
    {
        QTransform t;
        t.translate(piece.position.x(), piece.position.y());
        t.rotateRadians(piece.angle);
        t.scale(piece.scale, piece.scale);
        return t;
    }

    void step()
    {
        const double now = m_clock.elapsed() / 1000.0;
        const double dt = std::min(now - m_last, 0.1);
        m_last = now;
        // Birth: each colour at its rate while the emitter runs.
        if (now <= Confetti::emitMs / 1000.0) {
            auto& random = *QRandomGenerator::global();
            m_owed += dt * birthRate;
            while (m_owed >= 1) {
                m_owed -= 1;
                for (int c = 0; c < int(m_images.size()); ++c) {
                    Piece piece;
                    piece.start = QPointF(width() / 2.0 + spread(random, emitterWidth / 2), emitterDepth);
                    piece.position = piece.start;
                    piece.velocity = Confetti::launch(spread(random, 1), spread(random, 1));
                    piece.angle = random.generateDouble() * 2 * std::numbers::pi;
                    piece.spin = spin + spread(random, spinRange);
                    piece.scale = std::max(0.05, scale + spread(random, scaleRange));
                    piece.born = now;
                    piece.color = c;
                    m_pieces.push_back(piece);
                }
            }
        }
        for (auto& piece : m_pieces) {
            piece.position = Confetti::flight(piece.start, piece.velocity, now - piece.born);
            piece.angle += piece.spin * dt;
        }
        std::erase_if(m_pieces, [now](const Piece& p) { return now - p.born > lifetime; });
        if (m_pieces.empty() && now > Confetti::emitMs / 1000.0)
            m_frames.stop(); // nothing left to draw until the window closes
        if (!m_translucent) {
            // Without a compositor the window's clear parts would show black: it is cut to the
            // pieces, and each piece fills exactly the pixels of its cut. A smoothed piece inside a
            // cut of its outline left a dark fringe where it blended with the black.
            m_cuts.clear();
            QRegion shape;
            for (const auto& piece : m_pieces) {
                m_cuts.push_back(QRegion(transform(piece).map(QPolygonF(QRectF(-5, -3, 10, 6))).toPolygon(), Qt::WindingFill));
                shape += m_cuts.back();
            }
            setMask(shape.isEmpty() ? QRegion(-1, -1, 1, 1) : shape);
            // Drawn at once: a new cut showing before its pieces are drawn in it shows black.
            repaint();
            return;
        }
        update();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (!m_translucent) {
            // Nothing to blend with: full colours, no fading.
            for (std::size_t i = 0; i < m_cuts.size() && i < m_pieces.size(); ++i) {
                const QColor color = Confetti::colors()[std::size_t(m_pieces[i].color)];
                for (const QRect& rect : m_cuts[i])
                    painter.fillRect(rect, color);
            }
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double now = m_last;
        for (const auto& piece : m_pieces) {
            const double alpha = 1 + alphaSpeed * (now - piece.born);
            if (alpha <= 0)
                continue;
            painter.save();
            painter.setOpacity(std::min(alpha, 1.0));
            painter.setTransform(transform(piece), true);
            painter.drawImage(QPointF(-5, -3), m_images[std::size_t(piece.color)]);
            painter.restore();
        }
    }

    bool m_translucent;
    std::vector<QImage> m_images;
    std::vector<Piece> m_pieces;
    std::vector<QRegion> m_cuts; // without a compositor: each piece's pixels, as m_pieces
    QTimer m_frames;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_owed = 1; // the first piece of each colour comes at once
};

QList<QPointer<QWidget>>& live()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}

} // namespace

QPointF Confetti::launch(double direction, double speed)
{
    // The emitter's direction is the x axis; the spread lies evenly on both sides of it.
    const double angle = std::clamp(direction, -1.0, 1.0) * emissionRange / 2;
    const double pixels = velocity + std::clamp(speed, -1.0, 1.0) * velocityRange;
    return {std::cos(angle) * pixels, std::sin(angle) * pixels};
}

QPointF Confetti::flight(QPointF from, QPointF velocity, double seconds)
{
    return from + velocity * seconds + QPointF(0, gravity * seconds * seconds / 2);
}

const std::vector<QColor>& Confetti::colors()
{
    static const std::vector<QColor> colors = [] {
        std::vector<QColor> list;
        for (const char* name : {"yellow", "pink", "blue", "green", "orange", "purple"})
            list.push_back(app::colorFromTint(std::optional<std::string_view>(name)));
        return list;
    }();
    return colors;
}

QList<QWidget*> Confetti::windows()
{
    QList<QWidget*> open;
    for (const auto& window : live()) {
        if (window)
            open.append(window.data());
    }
    return open;
}

void Confetti::burst(const QRect& below, platform::Screens& screens, platform::PanelWindows& panels, QWidget* island)
{
    // The displays are in the screen's own pixels, the window above them in Qt's.
    const QRect nativeBelow = NativePixels::at(below.topLeft()).toNative(QRectF(below)).toAlignedRect();
    const auto displays = screens.displays();
    std::optional<QRect> frame;
    for (const auto& display : displays) {
        if (display.frame.intersects(nativeBelow)) {
            frame = display.frame;
            break;
        }
    }
    if (!frame) {
        const auto primary = screens.primary();
        if (!primary)
            return;
        frame = primary->frame;
    }
    const QRectF logical = NativePixels::at(frame->topLeft()).toLogical(QRectF(*frame));
    const QRect area = QRectF(logical.x(), logical.y(), logical.width(), logical.height() * 0.8).toAlignedRect();
    auto* window = new ConfettiWindow(area, panels.hasCompositor());
    window->winId();
    panels.makePanel(window->winId());
    window->show();
    window->raise();
    // Behind the island: raised after the confetti on the same connection, so in that order.
    if (island)
        island->raise();
    live().append(window);
    QPointer<QWidget> guard(window);
    QTimer::singleShot(closeMs, Qt::PreciseTimer, window, [guard] {
        live().removeAll(guard);
        if (guard)
            guard->close();
    });
}

} // namespace tessellon::widgets
