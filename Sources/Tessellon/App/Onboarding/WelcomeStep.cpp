// SPDX-License-Identifier: MIT
#include "Tessellon/App/Onboarding/WelcomeStep.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/DesktopPicture.h"
#include "Tessellon/App/Settings/Wallpaper.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

namespace tessellon::app {

std::array<WelcomeStep::Point, 3> WelcomeStep::points()
{
    return {{
        {QStringLiteral("rectangle.topthird.inset.filled"), systemBlue(),
            QStringLiteral("Widgets sit in the island at the top of the screen and appear when you need them, like your next meeting or the song that's playing.")},
        {QStringLiteral("lightbulb.fill"), systemYellow(),
            QStringLiteral("Your coding agent looks at what you repeat and suggests widgets for it.")},
        {QStringLiteral("lock.fill"), systemGreen(),
            QStringLiteral("Your activity stays on this computer. Tessellon reads text on screen and never saves images.")},
    }};
}

WelcomeStep::WelcomeStep(DesktopPicture& desktop, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(26);
    layout->addWidget(new NotchPicture(desktop, this), 0, Qt::AlignHCenter);
    auto* heading = plainLabel(QStringLiteral("Welcome to Tessellon"), systemFont(28, QFont::DemiBold), this);
    layout->addWidget(heading, 0, Qt::AlignHCenter);

    auto* block = new QWidget(this);
    block->setMaximumWidth(460);
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    int index = 0;
    for (const Point& point : points()) {
        auto* row = new Card(surfaceFill(), 14, block);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(14, 10, 14, 10);
        line->setSpacing(14);
        line->addWidget(new IconSquare(point.symbol, point.tint, 30, 8, 14, row), 0, Qt::AlignVCenter);
        auto* text = plainLabel(point.text, systemFont(13), row, true);
        line->addWidget(text, 1);
        rows->addWidget(row);
        m_arrivals.emplace_back(*row, 250 + 120 * index, false);
        ++index;
    }
    // Not aligned: an aligned block would get its hinted width while its height is reckoned for
    // the full width, and the wrapped points would lose a line.
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* centred = new QHBoxLayout;
    centred->addStretch(0);
    centred->addWidget(block, 1);
    centred->addStretch(0);
    layout->addLayout(centred);
    layout->addStretch(1);
}

void WelcomeStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    for (Arrival& arrival : m_arrivals)
        arrival.arrive();
}

std::array<NotchPicture::Example, 3> NotchPicture::examples()
{
    return {{
        {QStringLiteral("calendar"), systemBlue(), QStringLiteral("Standup in 5 min")},
        {QStringLiteral("music.note"), systemGreen(), QStringLiteral("Now playing")},
        {QStringLiteral("arrow.triangle.branch"), systemOrange(), QStringLiteral("tessellon \u00b7 3")},
    }};
}

int NotchPicture::exampleAt(const QDateTime& moment)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    const double seconds = double(reference.msecsTo(moment)) / 1000.0;
    const auto periods = static_cast<long long>(std::floor(seconds / 2.6));
    const long long index = periods % 3;
    return int(index < 0 ? index + 3 : index);
}

double NotchPicture::textWidth(const QString& text)
{
    return std::ceil(QFontMetricsF(systemFont(11, QFont::Medium)).horizontalAdvance(text));
}

NotchPicture::NotchPicture(DesktopPicture& desktop, QWidget* parent)
    : QWidget(parent)
    , m_desktop(desktop)
    , m_wallpaper(new Wallpaper(desktop, 1.6, this))
{
    setFixedSize(340, 150);
    setAccessibleName(QStringLiteral("An island at the top of the screen showing example widgets"));
    m_wallpaper->setGeometry(rect());
    m_wallpaper->lower();
    m_wallpaper->setVisible(!desktop.image().isNull());
    connect(&desktop, &DesktopPicture::imageChanged, this, [this] {
        m_wallpaper->setVisible(!m_desktop.image().isNull());
        m_drawn = {};
        update();
    });
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &NotchPicture::tick);
    m_example = exampleAt(QDateTime::currentDateTimeUtc());
}

void NotchPicture::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    tick();
}

void NotchPicture::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void NotchPicture::tick()
{
    // Aligned to the clock's periods, so the example changes on the period's edge.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const int shown = m_example;
    m_example = exampleAt(now);
    const qint64 ms = QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).msecsTo(now);
    const qint64 left = periodMs - (ms % periodMs);
    m_timer.start(int(left) + 5);
    if (m_example == shown)
        return; // a timer that fired before the edge
    // Over the desktop picture only the strip with the island changes from one example to the next.
    if (m_desktop.image().isNull())
        update();
    else
        update(0, 0, width(), stripHeight);
}

void NotchPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Example example = examples()[std::size_t(m_example)];
    if (!m_desktop.image().isNull()) {
        paintExample(painter, example);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap& drawn = m_drawn[std::size_t(m_example)];
    if (drawn.isNull() || drawn.devicePixelRatio() != ratio || drawn.deviceIndependentSize() != QSizeF(size())) {
        drawn = QPixmap((QSizeF(size()) * ratio).toSize());
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        QPainter onto(&drawn);
        paintExample(onto, example);
    }
    painter.drawPixmap(0, 0, drawn);
}

void NotchPicture::paintExample(QPainter& painter, const Example& example) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 14, 14);
    painter.setClipPath(clip);
    if (m_desktop.image().isNull()) {
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
        QColor first = example.tint;
        first.setAlphaF(0.35f);
        QColor purple = systemPurple();
        purple.setAlphaF(0.25f);
        QColor orange = systemOrange();
        orange.setAlphaF(0.2f);
        gradient.setColorAt(0, first);
        gradient.setColorAt(0.5, purple);
        gradient.setColorAt(1, orange);
        painter.fillRect(rect(), gradient);
    }
    // The menu bar strip.
    painter.fillRect(QRectF(0, 0, width(), stripHeight), QColor(255, 255, 255, 60));

    const double wide = textWidth(example.text);
    const double shapeWidth = 18 + 14 + 90 + wide + 18;
    const QRectF shape((width() - shapeWidth) / 2, 0, shapeWidth, stripHeight);
    // The island: concave top corners of radius 6, rounded bottom corners of radius 11.
    const double top = 6;
    const double bottom = 11;
    QPainterPath island;
    island.moveTo(shape.left(), shape.top());
    island.lineTo(shape.right(), shape.top());
    island.quadTo(shape.right() - top, shape.top(), shape.right() - top, shape.top() + top);
    island.lineTo(shape.right() - top, shape.bottom() - bottom);
    island.quadTo(shape.right() - top, shape.bottom(), shape.right() - top - bottom, shape.bottom());
    island.lineTo(shape.left() + top + bottom, shape.bottom());
    island.quadTo(shape.left() + top, shape.bottom(), shape.left() + top, shape.bottom() - bottom);
    island.lineTo(shape.left() + top, shape.top() + top);
    island.quadTo(shape.left() + top, shape.top(), shape.left(), shape.top());
    painter.fillPath(island, Qt::black);

    const double x = shape.left() + 18;
    paintSymbol(painter, QRectF(x, 6, 14, 14), example.symbol, example.tint);
    painter.setFont(systemFont(11, QFont::Medium));
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.85f));
    painter.drawText(QRectF(x + 14 + 90, 0, wide, stripHeight), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, example.text);
}

} // namespace tessellon::app

#include "moc_WelcomeStep.cpp"
