// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/OrderCard.h"

#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessellon::app {

namespace {

constexpr int inset = 12;
constexpr int numberWidth = 18;
constexpr int gap = 12;
constexpr double handleSide = 14;

QLabel* cardLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

void setSecondary(QLabel* label)
{
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, secondaryColor(label));
    label->setPalette(colors);
}

} // namespace

OrderList::OrderList(widgets::WidgetController& widgets, QWidget* parent)
    : QWidget(parent)
    , m_widgets(widgets)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::OpenHandCursor);
    setAccessibleName(QStringLiteral("Widget order"));
}

void OrderList::setRows(std::vector<widgets::WidgetController::Row> rows)
{
    m_rows = std::move(rows);
    m_pressed.reset();
    m_dragging = false;
    setFixedHeight(rowHeight * int(m_rows.size()));
    updateAccessibleText();
    update();
}

QSize OrderList::sizeHint() const
{
    return {400, rowHeight * int(m_rows.size())};
}

int OrderList::dropOffset(double y) const
{
    return std::clamp(int(std::lround(y / rowHeight)), 0, int(m_rows.size()));
}

void OrderList::updateAccessibleText()
{
    QStringList names;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        names << QString::number(i + 1) + QStringLiteral(". ") + QString::fromStdString(m_rows[i].name);
    setAccessibleDescription(names.join(QStringLiteral(", ")));
}

void OrderList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred in a frame of its own, so numbers of unequal width still line up.
    const QFont numberFont = systemFont(12, QFont::DemiBold);
    const QFont nameFont = systemFont(13);
    const int n = int(m_rows.size());
    // Separators stand between rows only: none above the first, none below the last.
    for (int i = 1; i < n; ++i)
        painter.fillRect(QRectF(inset, i * rowHeight - 0.5, width() - 2 * inset, 1), primaryColor(this, 0.1));
    const auto drawRow = [&](int i, const QRectF& row) {
        QRectF cell = row.adjusted(inset, 0, -inset, 0);
        painter.setFont(numberFont);
        painter.setPen(secondaryColor(this));
        painter.drawText(QRectF(cell.left(), cell.top(), numberWidth, rowHeight), Qt::AlignCenter, QString::number(i + 1));
        const double nameLeft = cell.left() + numberWidth + gap;
        const double nameRight = cell.right() - handleSide - gap;
        painter.setFont(nameFont);
        painter.setPen(primaryColor(this));
        const QString name = QFontMetricsF(nameFont).elidedText(QString::fromStdString(m_rows[std::size_t(i)].name),
            Qt::ElideRight, std::max(0.0, nameRight - nameLeft));
        painter.drawText(QRectF(nameLeft, cell.top(), std::max(0.0, nameRight - nameLeft), rowHeight),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
        paintSymbol(painter, QRectF(cell.right() - handleSide, cell.center().y() - handleSide / 2, handleSide, handleSide),
            QStringLiteral("line.3.horizontal"), tertiaryColor(this));
    };
    for (int i = 0; i < n; ++i)
        if (!(m_dragging && m_pressed == i))
            drawRow(i, QRectF(0, i * rowHeight, width(), rowHeight));
    if (m_dragging && m_pressed) {
        const double y = m_offset * rowHeight;
        painter.fillRect(QRectF(inset, std::clamp(y - 1, 0.0, double(height() - 2)), width() - 2 * inset, 2),
            tintColor(Tint::blue));
        const QRectF lifted(0, std::clamp(m_dragY - rowHeight / 2.0, 0.0, double(height() - rowHeight)), width(), rowHeight);
        QColor fill = palette().color(QPalette::Window);
        painter.setPen(QPen(primaryColor(this, 0.15), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(lifted.adjusted(1, 1, -1, -1), 8, 8);
        drawRow(*m_pressed, lifted);
    }
}

void OrderList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int row = int(event->position().y() / rowHeight);
    if (row < 0 || row >= int(m_rows.size()))
        return;
    m_pressed = row;
    m_pressAt = event->position();
    m_dragging = false;
}

void OrderList::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    if (!m_dragging && (event->position() - m_pressAt).manhattanLength() < 4)
        return;
    m_dragging = true;
    setCursor(Qt::ClosedHandCursor);
    m_dragY = event->position().y();
    m_offset = dropOffset(m_dragY);
    update();
}

void OrderList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    const int from = *m_pressed;
    const bool dropped = m_dragging;
    const int to = dropOffset(event->position().y());
    m_pressed.reset();
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    update();
    // A drop onto its own place moves nothing and stores nothing.
    if (dropped && to != from && to != from + 1)
        m_widgets.moveInOrder({from}, to);
}

void OrderList::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

OrderCard::OrderCard(widgets::WidgetController& widgets, QWidget* parent)
    : QWidget(parent)
    , m_widgets(widgets)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(cardLabel(QStringLiteral("When Several Want to Show"), systemFont(13, QFont::DemiBold), this));
    auto* explanation = cardLabel(
        QStringLiteral("The highest one shows. Drag to reorder. Widgets you open go in front of all of them."), systemFont(13), this);
    setSecondary(explanation);
    layout->addWidget(explanation);
    layout->addSpacing(6);

    auto* emptyCard = new Surface(this);
    auto* message = cardLabel(QStringLiteral("None of your widgets show on their own."), systemFont(13), emptyCard);
    setSecondary(message);
    emptyCard->rows()->setContentsMargins(16, 16, 16, 16);
    emptyCard->rows()->addWidget(message);
    m_empty = emptyCard;
    layout->addWidget(m_empty);

    auto* listCard = new Surface(this);
    listCard->rows()->setContentsMargins(4, 2, 4, 2);
    m_list = new OrderList(widgets, listCard);
    listCard->rows()->addWidget(m_list);
    m_listCard = listCard;
    layout->addWidget(m_listCard);

    // The controller announces before it changes: read its list once the change is made.
    connect(&m_widgets, &widgets::WidgetController::willChange, this, &OrderCard::evaluate, Qt::QueuedConnection);
    evaluate();
}

void OrderCard::evaluate()
{
    auto rows = m_widgets.ordered();
    m_empty->setVisible(rows.empty());
    m_listCard->setVisible(!rows.empty());
    if (rows != m_list->rows())
        m_list->setRows(std::move(rows));
}

bool OrderCard::showsEmptyMessage() const
{
    return !m_empty->isHidden();
}

} // namespace tessellon::app

#include "moc_OrderCard.cpp"
