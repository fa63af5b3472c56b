// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Onboarding/OnboardingPieces.h"

#include <QColor>
#include <QDateTime>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <array>
#include <vector>

namespace tessellon::app {

class DesktopPicture;
class Wallpaper;

// The first step: a small island at the top of a desktop cycling through three example widgets,
// the heading, and three points on what Tessellon does, which fade in one after another.
class WelcomeStep : public QWidget {
    Q_OBJECT

public:
    struct Point {
        QString symbol;
        QColor tint;
        QString text;
    };
    static std::array<Point, 3> points();

    explicit WelcomeStep(DesktopPicture& desktop, QWidget* parent = nullptr);
    const std::vector<Arrival>& arrivals() const { return m_arrivals; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::vector<Arrival> m_arrivals;
    bool m_shown = false;
};

// The island example of the welcome step, 340 by 150: the desktop picture (else a gradient in the
// example's tint), a menu bar strip and a black island showing one example widget. The example
// follows the wall clock, one every 2.6 s; the clock's timer runs only while the picture shows.
class NotchPicture : public QWidget {
    Q_OBJECT

public:
    struct Example {
        QString symbol;
        QColor tint;
        QString text;
    };
    static std::array<Example, 3> examples();
    static constexpr int periodMs = 2600;
    // The menu bar strip at the top, which holds the island.
    static constexpr int stripHeight = 26;
    // Which example a moment shows: whole 2.6 s periods since 2001-01-01 UTC, modulo 3.
    static int exampleAt(const QDateTime& moment);
    // The width a text takes on one line at 11 px medium, rounded up.
    static double textWidth(const QString& text);

    explicit NotchPicture(DesktopPicture& desktop, QWidget* parent = nullptr);
    int example() const { return m_example; }
    bool ticking() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    void paintExample(QPainter& painter, const Example& example) const;

    DesktopPicture& m_desktop;
    Wallpaper* m_wallpaper;
    QTimer m_timer;
    int m_example = 0;
    // Each example over the gradient, drawn once: a fill this tall, drawn afresh at every tick,
    // was handed out in parts to Qt's thread pool each time.
    std::array<QPixmap, 3> m_drawn;
};

} // namespace tessellon::app
