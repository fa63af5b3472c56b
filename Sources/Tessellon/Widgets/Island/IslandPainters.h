// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include "Tessellon/Widgets/Island/Spring.h"

#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace tessellon::app {

class ImageStore;

// The small drawings that glyphs and blocks are made of. Each takes ready values and a
// resolved colour; clock-driven ones take the time so that every copy shows the same phase.
namespace painters {

// A progress ring inside `frame`: a dim track and an arc from the top, clockwise.
void ring(QPainter& painter, const QRectF& frame, double fraction, const QColor& color, double lineWidth);
// A line through the values; `filled` draws the heavier line with a dot on the last point.
void sparkline(QPainter& painter, const QRectF& frame, const std::vector<double>& values, const QColor& color,
    bool filled);
// The animated logo: four frames of 0.19 s taken from the wall clock; `still`, its first frame.
void logo(QPainter& painter, const QRectF& frame, const QColor& color, bool still = false);
QString logoFrame(double secondsSince2001);
// An activity spinner: one turn a second.
void spinner(QPainter& painter, const QRectF& frame, double seconds);

// The equaliser: five bars in a 22.5 × 16 frame, each at its share of 14 points.
void equalizer(QPainter& painter, const QRectF& frame, const QColor& color, const std::array<double, 5>& scales);
// Bar i's height as a share of its 14 points.
double equalizerScale(int bar, bool active, double secondsActive);

} // namespace painters

// How one equaliser's bars move: bouncing while active (each from the moment it was turned on),
// and when turned off (or first shown off), settling from where they stood to their 3-point
// stubs in 0.3 s. Only the settling needs stepping; the bounce follows the clock.
class EqualizerMotion {
public:
    static constexpr double settleSeconds = 0.3;
    // The equaliser's state at `now` (seconds on the view's clock).
    void set(bool active, double now, double slowdown);
    std::array<double, 5> scales(double now) const;
    bool isActive() const { return m_active; }
    // Advances the settling; true while it still moves.
    bool step(double seconds) { return m_settle.step(seconds); }

private:
    bool m_known = false;
    bool m_active = false;
    double m_since = 0;
    std::array<double, 5> m_from{1, 1, 1, 1, 1}; // where the bars stood when it was turned off
    TimedValue m_settle{1};                      // 0 → 1 from there to the stubs
};

namespace painters {

// A short text drawn as a key cap.
QSizeF keycapSize(const QString& key);
void keycap(QPainter& painter, const QPointF& topLeft, const QString& key);

} // namespace painters

// A picture named by a widget, as one view shows it: asked for when its path changes, shown as
// soon as the store has it. A view that showed a file keeps it while a new file loads; a web
// address clears the view until its picture arrives. ".svg" pictures (case-sensitive) draw in
// the foreground colour.
class LoadedImage {
public:
    void setPath(const QString& path, const QString& base, ImageStore& store);
    // The picture to draw, asking the store for it when it has not arrived yet.
    std::optional<QImage> image(ImageStore& store);
    // Whether the store is still fetching the picture.
    bool isLoading(const ImageStore& store) const;
    bool isTemplate() const { return m_template; }

    enum class Fit { stretch, fit, fill };
    // Draws into `rect`; nothing until the picture is there.
    void draw(QPainter& painter, const QRectF& rect, ImageStore& store, Fit fit, const QColor& foreground);
    // Width over height of the picture, once it is there.
    std::optional<double> aspect(ImageStore& store);

private:
    QString m_path;
    QUrl m_url;
    bool m_template = false;
    std::optional<QImage> m_shown;
    QImage m_scaled; // the last drawing, at its pixel size
    QSize m_scaledSize;
    QRectF m_scaledFrom;
    qint64 m_scaledKey = 0;
    QColor m_scaledColor;
};

} // namespace tessellon::app
