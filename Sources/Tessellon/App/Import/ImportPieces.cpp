// SPDX-License-Identifier: MIT
#include "Tessellon/App/Import/ImportPieces.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace tessellon::app {

QColor levelColor(spec::Concern::Level level)
{
    switch (level) {
    case spec::Concern::Level::fine: return tintColor(Tint::green);
    case spec::Concern::Level::info: return tintColor(Tint::blue);
    case spec::Concern::Level::caution: return tintColor(Tint::orange);
    case spec::Concern::Level::danger: return tintColor(Tint::red);
    }
    return tintColor(Tint::orange);
}

QFont monospacedFont(double pixels)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(int(pixels + 0.5));
    return font;
}

QString fromUTF8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString visibleLine(const std::string& text)
{
    return fromUTF8(spec::visibleLine(text));
}

Capsule::Capsule(const QString& symbol, const QString& text, const QColor& color, const Look& look, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_text(text)
    , m_color(color)
    , m_look(look)
    , m_font(systemFont(look.fontPixels, look.weight))
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Capsule::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    const double icon = m_look.fontPixels;
    const double width = icon + 4 + metrics.horizontalAdvance(m_text) + 2 * m_look.paddingX;
    const double height = std::max(icon, metrics.height()) + 2 * m_look.paddingY;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void Capsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QColor fill = m_color;
    fill.setAlphaF(float(m_look.fill));
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, fill);
    const double icon = m_look.fontPixels;
    paintSymbol(painter, QRectF(m_look.paddingX, (box.height() - icon) / 2, icon, icon), m_symbol, m_color);
    painter.setFont(m_font);
    painter.setPen(m_color);
    painter.drawText(QRectF(m_look.paddingX + icon + 4, 0, box.width() - m_look.paddingX * 2 - icon - 4, box.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

ReviewCard::ReviewCard(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    if (!title.isEmpty()) {
        auto* label = new WrappedText(title, systemFont(13, QFont::DemiBold), primaryColor(this), this);
        label->setSelectable(true);
        column->addWidget(label);
    }
    setAccessibleName(title);
}

void ReviewCard::addRow(QWidget* row)
{
    row->setParent(this);
    layout()->addWidget(row);
}

void ReviewCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(card, primaryColor(this, 0.05));
}

} // namespace tessellon::app
