// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace tessellon::app {

// The small animated logo that shows the agent at work: a new frame every 0.19 s while it is on
// screen, no timer while it is hidden. Main thread only.
class LogoGlyph : public QWidget {
    Q_OBJECT

public:
    explicit LogoGlyph(QWidget* parent = nullptr);

    // None follows the palette's secondary text colour.
    void setColor(std::optional<QColor> color);
    bool isTicking() const { return m_frames.isActive(); }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<QColor> m_color;
    QTimer m_frames;
};

} // namespace tessellon::app
