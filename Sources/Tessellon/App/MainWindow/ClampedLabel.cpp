// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/ClampedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>

namespace tessellon::app {

ClampedLabel::ClampedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent)
    , m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFullText(text);
}

void ClampedLabel::setFullText(const QString& text)
{
    m_text = text;
    setToolTip(text);
    setAccessibleName(text);
    refit();
}

QString ClampedLabel::clamp(const QString& text, const QFont& font, int width, int lines)
{
    if (width <= 0)
        return QString();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    while (shown.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (shown.size() == lines - 1) {
            // The last line takes the rest, cut with an ellipsis when it does not fit.
            const QString rest = text.mid(line.textStart()).simplified();
            shown << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        shown << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return shown.join(QLatin1Char('\n'));
}

int ClampedLabel::heightForWidth(int width) const
{
    const QString shown = clamp(m_text, font(), width, m_maxLines);
    const int lines = std::max(1, int(shown.count(QLatin1Char('\n'))) + 1);
    return lines * fontMetrics().lineSpacing();
}

QSize ClampedLabel::sizeHint() const
{
    const int width = std::min(fontMetrics().horizontalAdvance(m_text) + 2, 600);
    return {width, heightForWidth(width)};
}

QSize ClampedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().lineSpacing()};
}

void ClampedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ClampedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refit();
}

void ClampedLabel::refit()
{
    const QString shown = clamp(m_text, font(), contentsRect().width(), m_maxLines);
    if (shown != text())
        QLabel::setText(shown);
}

} // namespace tessellon::app

#include "moc_ClampedLabel.cpp"
