// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/ColoredText.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessellon::stats {

namespace {

class ColoredTextAccessible : public QAccessibleWidget {
public:
    explicit ColoredTextAccessible(ColoredText* widget)
        : QAccessibleWidget(widget, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const ColoredText*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* accessibleFor(const QString&, QObject* object)
{
    if (auto* text = qobject_cast<ColoredText*>(object))
        return new ColoredTextAccessible(text);
    return nullptr;
}

// What the widget's layout is asked for most: a width no line can be made narrower than.
int longestWord(const QString& text, const QFontMetrics& metrics)
{
    int widest = 0;
    for (const QStringView word : QStringView(text).split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word.toString()));
    return widest;
}

} // namespace

ColoredText::ColoredText(QWidget* parent)
    : QWidget(parent)
{
    static const bool accessible = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(accessible);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ColoredText::setRuns(std::vector<Run> runs)
{
    QString text;
    for (const Run& run : runs)
        text += run.text;
    const bool sameText = text == m_text;
    const bool same = sameText
        && std::equal(runs.begin(), runs.end(), m_runs.begin(), m_runs.end(), [](const Run& a, const Run& b) {
               return a.text == b.text && a.color == b.color;
           });
    if (same)
        return;
    m_runs = std::move(runs);
    m_text = std::move(text);
    setAccessibleName(m_text);
    forget();
    if (!sameText)
        updateGeometry();
    update();
}

QColor ColoredText::colorAt(qsizetype index) const
{
    for (const Run& run : m_runs) {
        if (index < run.text.size())
            return run.color;
        index -= run.text.size();
    }
    return {};
}

void ColoredText::forget()
{
    m_width = -1;
    m_minimum = {};
}

const QTextLayout& ColoredText::laidOut(int width) const
{
    width = std::max(width, 1);
    if (width == m_width)
        return m_layout;
    m_layout.clearLayout();
    m_layout.setText(m_text);
    m_layout.setFont(font());
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    for (const Run& run : m_runs) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = int(run.text.size());
        range.format.setForeground(run.color);
        formats.append(range);
        start += range.length;
    }
    m_layout.setFormats(formats);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    double y = 0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout.endLayout();
    m_width = width;
    m_height = int(std::ceil(y));
    if (m_text.isEmpty())
        m_height = 0;
    return m_layout;
}

int ColoredText::heightForWidth(int width) const
{
    laidOut(width);
    return m_height;
}

QSize ColoredText::sizeHint() const
{
    // As a wrapping label: about eighty characters wide, or the whole text on one line if shorter.
    const QFontMetrics metrics(font());
    const int oneLine = metrics.horizontalAdvance(m_text);
    const int width = std::min({oneLine, metrics.averageCharWidth() * 80, maximumWidth()});
    return {width, heightForWidth(width)};
}

QSize ColoredText::minimumSizeHint() const
{
    if (m_minimum.isValid())
        return m_minimum;
    const QFontMetrics metrics(font());
    m_minimum = QSize(longestWord(m_text, metrics), m_text.isEmpty() ? 0 : metrics.height());
    return m_minimum;
}

void ColoredText::paintEvent(QPaintEvent*)
{
    const QTextLayout& layout = laidOut(width());
    QPainter painter(this);
    // Centred in height, as a label whose lines fill less than it is given.
    const double top = std::max(0, (height() - m_height) / 2);
    layout.draw(&painter, QPointF(0, top));
}

void ColoredText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        forget();
        updateGeometry();
    }
}

} // namespace tessellon::stats

#include "moc_ColoredText.cpp"
