// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/SegmentedPicker.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tessellon::app {

namespace {

constexpr int segmentHeight = 28;
constexpr int segmentPadding = 14;
constexpr int gap = 2;
constexpr int inset = 3;

QFont segmentFont()
{
    return systemFont(13, QFont::Medium);
}

void capsule(QPainter& painter, const QRectF& rect, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.fillPath(path, color);
}

} // namespace

SegmentedPickerItem::SegmentedPickerItem(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFont(segmentFont());
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

QSize SegmentedPickerItem::sizeHint() const
{
    const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    return {textWidth + 2 * segmentPadding, segmentHeight};
}

QColor SegmentedPickerItem::titleColor() const
{
    if (selected())
        return Qt::black;
    QColor white(Qt::white);
    white.setAlphaF(m_hover ? 1.0f : 0.7f);
    return white;
}

void SegmentedPickerItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The selected segment's white capsule is the picker's sliding highlight, drawn beneath.
    if (!selected() && m_hover)
        capsule(painter, QRectF(rect()), QColor(255, 255, 255, 26));
    if (showsFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    painter.setPen(titleColor());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void SegmentedPickerItem::focusInEvent(QFocusEvent* event)
{
    // A ring only for focus that came from the keyboard, not from opening the window.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SegmentedPickerItem::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SegmentedPickerItem::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

SegmentedPicker::SegmentedPicker(std::vector<std::string> options, Title title, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_title(std::move(title))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("State"));
    m_frames.setInterval(16);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &SegmentedPicker::tick);
    m_clock.start();
    rebuild();
}

void SegmentedPicker::setOptions(std::vector<std::string> options)
{
    if (options == m_options)
        return;
    m_options = std::move(options);
    rebuild();
}

void SegmentedPicker::setSelection(std::optional<std::string> selection)
{
    if (selection == m_selection)
        return;
    m_selection = std::move(selection);
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setChecked(m_selection && *m_selection == m_options[i]);
    moveHighlight(true);
}

void SegmentedPicker::rebuild()
{
    for (auto* item : m_items)
        delete item;
    m_items.clear();
    for (const std::string& option : m_options) {
        auto* item = new SegmentedPickerItem(m_title(option), this);
        item->setChecked(m_selection && *m_selection == option);
        connect(item, &QAbstractButton::clicked, this, [this, item, option] {
            // The button does not keep a state of its own: the owner's selection decides.
            item->setChecked(m_selection && *m_selection == option);
            emit chosen(option);
        });
        item->show();
        m_items.push_back(item);
    }
    // Made after the rest of the window, the segments would come last by Tab: they go where the
    // picker is, after the last control before it.
    QWidget* before = previousInFocusChain();
    while (before && before != this && !before->isWindow() && !(before->focusPolicy() & Qt::TabFocus))
        before = before->previousInFocusChain();
    if (before && before != this && !before->isWindow()) {
        for (auto* item : m_items) {
            QWidget::setTabOrder(before, item);
            before = item;
        }
    }
    updateGeometry();
    adjustSize();
    place();
    moveHighlight(false);
}

QSize SegmentedPicker::sizeHint() const
{
    int width = 2 * inset;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        width += m_items[i]->sizeHint().width() + (i ? gap : 0);
    return {width, segmentHeight + 2 * inset};
}

void SegmentedPicker::resizeEvent(QResizeEvent*)
{
    place();
    moveHighlight(false);
}

void SegmentedPicker::place()
{
    int x = inset;
    for (auto* item : m_items) {
        const QSize size = item->sizeHint();
        item->setGeometry(x, inset, size.width(), segmentHeight);
        x += size.width() + gap;
    }
}

std::optional<QRectF> SegmentedPicker::target() const
{
    if (!m_selection)
        return std::nullopt;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_options[i] == *m_selection)
            return QRectF(m_items[i]->geometry());
    return std::nullopt;
}

std::optional<QRectF> SegmentedPicker::highlight() const
{
    if (!m_hasHighlight)
        return std::nullopt;
    return QRectF(m_left.value(), inset, m_width.value(), segmentHeight);
}

void SegmentedPicker::moveHighlight(bool animated)
{
    const auto to = target();
    if (!to) {
        m_hasHighlight = false;
        m_frames.stop();
        update();
        return;
    }
    // From nothing the highlight appears in place; from another segment it slides.
    if (!animated || !m_hasHighlight) {
        m_left.set(to->left());
        m_width.set(to->width());
        m_hasHighlight = true;
        update();
        return;
    }
    m_left.animateTo(to->left(), slide);
    m_width.animateTo(to->width(), slide);
    if (!m_frames.isActive()) {
        m_lastTick = m_clock.elapsed();
        m_frames.start();
    }
}

void SegmentedPicker::tick()
{
    const qint64 now = m_clock.elapsed();
    const double seconds = std::clamp(static_cast<double>(now - m_lastTick) / 1000.0, 0.0, 0.1);
    m_lastTick = now;
    const bool moving = m_left.step(seconds) | m_width.step(seconds);
    if (!moving)
        m_frames.stop();
    update();
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    // Drawn again with each frame of the island behind it.
    QPainter painter(this);
    const auto at = highlight();
    const ShapeCache::Key key = at ? ShapeCache::Key{at->left(), at->top(), at->width(), at->height()} : ShapeCache::Key{};
    m_shape.draw(painter, rect(), key, [&](QPainter& onImage, const QRectF& area) {
        onImage.setRenderHint(QPainter::Antialiasing);
        capsule(onImage, area, QColor(0, 0, 0, 115));
        if (at)
            capsule(onImage, *at, Qt::white);
    });
}

} // namespace tessellon::app

#include "moc_SegmentedPicker.cpp"
