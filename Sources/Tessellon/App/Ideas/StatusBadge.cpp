// SPDX-License-Identifier: MIT
#include "Tessellon/App/Ideas/StatusBadge.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QFontMetrics>
#include <QPainter>

namespace tessellon::app {

namespace {

QFont badgeFont()
{
    return systemFont(11, QFont::DemiBold);
}

} // namespace

StatusBadge::Look StatusBadge::look(const spec::Idea& idea)
{
    using Status = spec::Idea::Status;
    switch (idea.status) {
    case Status::undecided:
        return idea.draft ? Look{QStringLiteral("Draft"), Colour::purple} : Look{QStringLiteral("New"), Colour::blue};
    case Status::accepted: return {QStringLiteral("Accepted"), Colour::green};
    case Status::dismissed: return {QStringLiteral("Dismissed"), Colour::secondary};
    }
    return {QStringLiteral("New"), Colour::blue};
}

StatusBadge::StatusBadge(const spec::Idea& idea, QWidget* parent)
    : QWidget(parent)
    , m_look(look(idea))
{
    setAccessibleName(m_look.text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor StatusBadge::colour() const
{
    switch (m_look.colour) {
    case Colour::blue: return tintColor(Tint::blue);
    case Colour::purple: return QColor(0xaf, 0x52, 0xde);
    case Colour::green: return tintColor(Tint::green);
    case Colour::secondary: return secondaryColor(this);
    }
    return secondaryColor(this);
}

QSize StatusBadge::sizeHint() const
{
    const QFontMetrics metrics(badgeFont());
    return {metrics.horizontalAdvance(m_look.text) + 14, metrics.height() + 4};
}

void StatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour();
    fill.setAlphaF(fill.alphaF() * 0.15f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setPen(colour());
    painter.setFont(badgeFont());
    painter.drawText(rect(), Qt::AlignCenter, m_look.text);
}

} // namespace tessellon::app

#include "moc_StatusBadge.cpp"
