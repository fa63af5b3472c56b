// SPDX-License-Identifier: MIT
#include "Tessellon/App/Import/ConcernTile.h"

#include "Tessellon/App/Import/ImportPieces.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <cstddef>
#include <string_view>

namespace tessellon::app {

namespace {

constexpr int badgeSide = 30;

class Badge : public QWidget {
public:
    Badge(QString symbol, QColor color, QWidget* parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
        , m_color(std::move(color))
    {
        setFixedSize(badgeSide, badgeSide);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        fill.setAlphaF(0.15f);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(square, fill);
        paintSymbol(painter, QRectF(7, 7, 16, 16), m_symbol, m_color);
    }

private:
    QString m_symbol;
    QColor m_color;
};

// The start of a detail that names thousands of files, cut after a name: two lines show only the
// first few, and laying out the whole list took longer than a frame.
QString shortened(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    const qsizetype cut = text.lastIndexOf(QStringLiteral(", "), limit);
    return text.left(cut > 0 ? cut : limit) + QStringLiteral(", \u2026");
}

// About the first `points` code points of a UTF-8 text (a byte that does not start one starts none).
std::string_view startOf(std::string_view text, std::size_t points)
{
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == points)
            return text.substr(0, at);
    return text;
}

} // namespace

ConcernTile::ConcernTile(spec::Concern concern, QWidget* parent)
    : QWidget(parent)
    , m_concern(std::move(concern))
    , m_detail(new WrappedText(QString(), systemFont(12), secondaryColor(this), this))
{
    // Every code point shows as one character or more: the start is all the cut can reach.
    const QString whole = shortened(fromUTF8(spec::visibleLine(startOf(m_concern.detail, 4002))), 4000);
    m_detail->setText(shortened(whole, 160));
    setMinimumHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(new Badge(fromUTF8(m_concern.symbol), levelColor(m_concern.level), this), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* title = new WrappedText(fromUTF8(m_concern.title), systemFont(13, QFont::DemiBold), primaryColor(this), this);
    title->setSelectable(true);
    lines->addWidget(title);
    // Two lines at most, the second ended with "…" when the detail goes on.
    m_detail->setMaximumLines(2);
    m_detail->setSelectable(true);
    m_detail->setToolTip(whole);
    lines->addWidget(m_detail);
    lines->addStretch(1);
    row->addLayout(lines, 1);
    setAccessibleName(title->text());
    setAccessibleDescription(whole);
}

void ConcernTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = levelColor(m_concern.level);
    fill.setAlphaF(0.06f);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(tile, fill);
}

} // namespace tessellon::app

#include "moc_ConcernTile.cpp"
