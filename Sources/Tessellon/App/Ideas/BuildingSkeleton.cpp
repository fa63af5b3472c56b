// SPDX-License-Identifier: MIT
#include "Tessellon/App/Ideas/BuildingSkeleton.h"

#include "Tessellon/App/Ideas/HammeringCard.h"
#include "Tessellon/App/MainWindow/ClampedLabel.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double referenceDate = 978307200;
constexpr double symbolSide = 14;

class Capsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.35 * 255)));
        const double radius = std::min(width(), height()) / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

class Symbol : public QWidget {
public:
    Symbol(const QString* name, QWidget* parent)
        : QWidget(parent)
        , m_name(name)
    {
        setFixedSize(int(symbolSide), int(symbolSide));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintSymbol(painter, QRectF(rect()), *m_name, Qt::white);
    }

private:
    const QString* m_name;
};

} // namespace

double BuildingSkeleton::wallClock()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - referenceDate;
}

BuildingSkeleton::BuildingSkeleton(std::optional<QString> problem, Clock clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock ? std::move(clock) : Clock(&BuildingSkeleton::wallClock))
    , m_card(new HammeringCard(this))
    , m_capsule(new Capsule(this))
    , m_icon(new Symbol(&m_symbol, m_capsule))
    , m_text(new QLabel(m_capsule))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(m_card, 0, Qt::AlignHCenter);
    column->addWidget(m_capsule, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto* row = new QHBoxLayout(m_capsule);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(systemFont(12, QFont::Medium));
    QPalette colors = m_text->palette();
    colors.setColor(QPalette::WindowText, Qt::white);
    m_text->setPalette(colors);
    m_capsule->setMaximumWidth(labelMaxWidth);

    m_frames.setInterval(frameMs);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &BuildingSkeleton::tick);

    m_problem = std::move(problem);
    m_card->setTime(m_clock());
    follow();
}

void BuildingSkeleton::setProblem(std::optional<QString> problem)
{
    if (problem == m_problem)
        return;
    m_problem = std::move(problem);
    follow();
}

void BuildingSkeleton::follow()
{
    const QString text = m_problem ? *m_problem : QString::fromUtf8(workingText);
    m_symbol = m_problem ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("hammer");
    const int textWidth = labelMaxWidth - 24 - int(symbolSide) - 6;
    m_text->setText(ClampedLabel::clamp(text, m_text->font(), textWidth, 2));
    m_text->setAccessibleName(text);
    m_capsule->setAccessibleName(text);
    m_icon->update();
    m_capsule->adjustSize();
    const bool moves = !m_problem && isVisible();
    if (moves && !m_frames.isActive())
        m_frames.start();
    else if (!moves)
        m_frames.stop();
}

void BuildingSkeleton::tick()
{
    m_card->setTime(m_clock());
}

void BuildingSkeleton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_problem)
        m_card->setTime(m_clock());
    follow();
}

void BuildingSkeleton::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    follow();
}

} // namespace tessellon::app

#include "moc_BuildingSkeleton.cpp"
