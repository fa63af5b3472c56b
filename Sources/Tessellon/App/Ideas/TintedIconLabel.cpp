// SPDX-License-Identifier: MIT
#include "Tessellon/App/Ideas/TintedIconLabel.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace tessellon::app {

TintedIconLabel::TintedIconLabel(const QString& symbol, const QString& title, const QColor& tint, const QFont& font,
                                 QWidget* parent)
    : QWidget(parent)
    , m_title(textLabel(title, font, primaryColor(this), this, false))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const int side = QFontMetrics(font).height();
    row->addWidget(new SymbolMark(symbol, tint, side, font.pixelSize(), this), 0, Qt::AlignVCenter);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    setAccessibleName(title);
}

} // namespace tessellon::app

#include "moc_TintedIconLabel.cpp"
