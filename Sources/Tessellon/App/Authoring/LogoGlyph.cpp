// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/LogoGlyph.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Widgets/Island/IslandPainters.h"

#include <QAccessible>
#include <QPainter>

namespace tessellon::app {

LogoGlyph::LogoGlyph(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Working"));
    m_frames.setInterval(190);
    m_frames.setTimerType(Qt::CoarseTimer);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void LogoGlyph::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

void LogoGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painters::logo(painter, QRectF(rect()), m_color.value_or(secondaryColor(this)));
}

void LogoGlyph::showEvent(QShowEvent*)
{
    m_frames.start();
}

void LogoGlyph::hideEvent(QHideEvent*)
{
    m_frames.stop();
}

} // namespace tessellon::app

#include "moc_LogoGlyph.cpp"
