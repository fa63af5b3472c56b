// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/OrderSection.h"

#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Stats/PageBlocks.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tessellon::app {

namespace {

constexpr int rowHeight = 32;
constexpr int rowPadding = 8;
constexpr int rowSpacing = 10;
constexpr int numberWidth = 18;

} // namespace

OrderRow::OrderRow(int position, const QString& name, std::optional<QString> note, QWidget* parent)
    : QWidget(parent)
    , m_position(position)
    , m_name(name)
    , m_note(std::move(note))
{
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(summary());
}

QString OrderRow::summary() const
{
    return QString::number(m_position + 1) + QLatin1Char(' ') + m_name + (m_note ? QStringLiteral(", ") + *m_note : QString());
}

void OrderRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_note) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(primaryColor(this, 0.06));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    double x = rowPadding;
    const double right = width() - rowPadding;
    painter.setFont(stats::figureFont(12, QFont::DemiBold));
    painter.setPen(secondaryColor(this));
    painter.drawText(QRectF(x, 0, numberWidth, height()), Qt::AlignCenter, QString::number(m_position + 1));
    x += numberWidth + rowSpacing;

    double noteWidth = 0;
    const QFont noteFont = systemFont(11);
    if (m_note) {
        noteWidth = std::min(QFontMetricsF(noteFont).horizontalAdvance(*m_note), (right - x) / 2);
        painter.setFont(noteFont);
        painter.drawText(QRectF(right - noteWidth, 0, noteWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
            QFontMetricsF(noteFont).elidedText(*m_note, Qt::ElideRight, noteWidth));
    }
    const QFont nameFont = systemFont(13, m_note ? QFont::Normal : QFont::DemiBold);
    const double nameWidth = std::max(0.0, right - noteWidth - (m_note ? 8 : 0) - x);
    painter.setFont(nameFont);
    painter.setPen(primaryColor(this));
    painter.drawText(QRectF(x, 0, nameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(nameFont).elidedText(m_name, Qt::ElideRight, nameWidth));
}

OrderSection* OrderSection::make(const std::vector<Entry>& order, const std::string& id, QWidget* parent)
{
    const auto found = std::find_if(order.begin(), order.end(), [&](const Entry& entry) { return entry.id == id; });
    if (found == order.end() || order.size() < 2)
        return nullptr;
    return new OrderSection(order, static_cast<std::size_t>(found - order.begin()), parent);
}

OrderSection::OrderSection(const std::vector<Entry>& order, std::size_t at, QWidget* parent)
    : EditorSection(QStringLiteral("When Several Want to Show"), nullptr, parent)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(EditorSection::spacing);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(0);
    const auto add = [&](std::size_t index, std::optional<QString> note) {
        auto* row = new OrderRow(int(index), QString::fromStdString(order[index].name), std::move(note));
        m_rows.push_back(row);
        rows->addWidget(row);
    };
    if (at > 0)
        add(at - 1, QStringLiteral("Shows instead of this one"));
    add(at, std::nullopt);
    if (at + 1 < order.size())
        add(at + 1, QStringLiteral("Waits for this one"));
    column->addLayout(rows);
    auto* change = new TessButton(QStringLiteral("Change Order\u2026"));
    change->setControlSize(TessButton::ControlSize::small);
    m_change = change;
    connect(change, &QAbstractButton::clicked, this, &OrderSection::changeOrder);
    column->addWidget(change, 0, Qt::AlignLeft);
    setContent(content);
}

} // namespace tessellon::app

#include "moc_OrderSection.cpp"
