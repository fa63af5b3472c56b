// SPDX-License-Identifier: MIT
#include "Tessellon/App/Onboarding/OnboardingPieces.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>

namespace tessellon::app {

QColor systemPurple() { return QColor(0xaf, 0x52, 0xde); }
QColor systemGray() { return QColor(0x8e, 0x8e, 0x93); }
QColor systemGreen() { return tintColor(Tint::green); }
QColor systemBlue() { return tintColor(Tint::blue); }
QColor systemYellow() { return tintColor(Tint::yellow); }
QColor systemOrange() { return tintColor(Tint::orange); }

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent, bool wraps)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (wraps)
        label->setWordWrap(true);
    return label;
}

void setTextColor(QWidget* label, const QColor& color)
{
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
}

StepTitle::StepTitle(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_title = plainLabel(title, systemFont(24, QFont::DemiBold), this);
    m_title->setAccessibleName(title);
    m_detail = plainLabel(detail, systemFont(14), this, true);
    setTextColor(m_detail, secondaryColor(this));
    layout->addWidget(m_title);
    layout->addWidget(m_detail);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StepTitle::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        QPalette colors = m_detail->palette();
        colors.setColor(QPalette::WindowText, secondaryColor(this));
        if (colors != m_detail->palette())
            m_detail->setPalette(colors);
    }
    QWidget::changeEvent(event);
}

IconSquare::IconSquare(const QString& symbol, QColor tint, int side, double radius, double symbolSize, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_tint(tint)
    , m_radius(radius)
    , m_symbolSize(symbolSize)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconSquare::set(const QString& symbol, QColor tint, bool solid)
{
    m_symbol = symbol;
    m_tint = tint;
    m_solid = solid;
    update();
}

void IconSquare::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = m_tint;
    if (!m_solid)
        fill.setAlphaF(0.15f);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    const double s = symbolBox(m_symbolSize);
    const QRectF box((width() - s) / 2, (height() - s) / 2, s, s);
    paintSymbol(painter, box, m_symbol, m_solid ? QColor(Qt::white) : m_tint);
}

Card::Card(Fill fill, double radius, QWidget* parent)
    : QWidget(parent)
    , m_fill(std::move(fill))
    , m_radius(radius)
{
}

void Card::setFill(Fill fill)
{
    m_fill = std::move(fill);
    update();
}

void Card::setBorder(QColor border, double width)
{
    m_border = border;
    m_borderWidth = width;
    update();
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill(this));
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    if (m_borderWidth > 0 && m_border.alpha() > 0) {
        const double half = m_borderWidth / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_border, m_borderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), m_radius - half, m_radius - half);
    }
}

Card::Fill surfaceFill()
{
    return [](const QWidget* widget) { return primaryColor(widget, 0.05); };
}

Arrival::Arrival(QWidget& widget, int delayMs, bool shown)
    : m_effect(new QGraphicsOpacityEffect(&widget))
    , m_delay(delayMs)
{
    m_effect->setOpacity(shown ? 1.0 : 0.0);
    widget.setGraphicsEffect(m_effect);
}

void Arrival::arrive()
{
    if (m_effect->opacity() >= 1.0)
        return;
    auto* group = new QSequentialAnimationGroup(m_effect);
    group->addPause(m_delay);
    auto* fade = new QPropertyAnimation(m_effect, "opacity", group);
    fade->setDuration(350);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    group->addAnimation(fade);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

double Arrival::opacity() const
{
    return m_effect->opacity();
}

QVBoxLayout* scrollingColumn(QWidget* step, QBoxLayout* into, Qt::ScrollBarPolicy bar)
{
    auto* scroll = new QScrollArea(step);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(bar);
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget(scroll);
    inner->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 8);
    scroll->setWidget(inner);
    into->addWidget(scroll, 1);
    return column;
}

QGridLayout* tileStep(QWidget* step, const QString& title, const QString& detail)
{
    auto* layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(new StepTitle(title, detail, step));
    QVBoxLayout* column = scrollingColumn(step, layout, Qt::ScrollBarAlwaysOff);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addStretch(1);
    return grid;
}

} // namespace tessellon::app

#include "moc_OnboardingPieces.cpp"
