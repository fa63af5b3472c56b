// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/BlockItems.h"

#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Island/InputField.h"
#include "Tessellon/Widgets/Island/InteractiveValues.h"
#include "Tessellon/Widgets/Model/IslandColors.h"
#include "Tessellon/Widgets/Island/IslandGeometry.h"
#include "Tessellon/Widgets/Island/IslandPainters.h"
#include "Tessellon/Widgets/Island/RollingText.h"
#include "Tessellon/Widgets/Island/SliderState.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "Tessellon/Widgets/Island/TextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessellon::app {

namespace {

using Block = spec::Rendered::Block;
using W = FontSpec::Weight;
using D = FontSpec::Design;

// Lines of text laid out once per width and kept until the text or the width changes.
class TextLines {
public:
    void set(const QString& text, const QFont& font, std::int64_t limit, spec::Rendered::Truncation truncation)
    {
        if (text == m_text && font == m_font && limit == m_limit && truncation == m_truncation)
            return;
        m_text = text;
        m_font = font;
        m_limit = limit;
        m_truncation = truncation;
        m_width = -1;
    }
    const QStringList& lines(double width)
    {
        if (width != m_width) {
            m_lines = layoutLines(m_text, m_font, width, m_limit, m_truncation);
            m_width = width;
        }
        return m_lines;
    }
    double height(double width) { return static_cast<double>(lines(width).size()) * lineHeight(); }
    double lineHeight() const { return std::ceil(QFontMetricsF(m_font).lineSpacing()); }
    // `fromRight`: each line ends at the frame's right edge, as a right-to-left layout reads.
    void paint(QPainter& painter, const QRectF& frame, const QColor& color, bool fromRight = false)
    {
        const QStringList& shown = lines(frame.width());
        const double step = lineHeight();
        const QFontMetricsF metrics(m_font);
        const double inset = (step - metrics.height()) / 2;
        double y = frame.top();
        for (const QString& line : shown) {
            const double x = fromRight ? frame.right() - metrics.horizontalAdvance(line) : frame.left();
            paint::line(painter, QPointF(x, y + inset), line, m_font, color);
            y += step;
        }
    }
    const QString& text() const { return m_text; }
    // The width of its longest line, unwrapped and uncut.
    double naturalWidth() const
    {
        const QFontMetricsF metrics(m_font);
        double widest = 0;
        for (const QString& line : m_text.split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        return std::ceil(widest);
    }

private:
    QString m_text;
    QFont m_font;
    std::int64_t m_limit = 1;
    spec::Rendered::Truncation m_truncation = spec::Rendered::Truncation::tail;
    double m_width = -1;
    QStringList m_lines;
};

QFont styleFont(spec::Rendered::TextStyle style)
{
    switch (style) {
    case spec::Rendered::TextStyle::title:
        return paint::font(15, W::semibold);
    case spec::Rendered::TextStyle::caption:
        return paint::font(11);
    case spec::Rendered::TextStyle::mono:
        return paint::font(12, W::regular, D::monospaced);
    case spec::Rendered::TextStyle::body:
        break;
    }
    return paint::font(13);
}

// ---- text, note, code ----

// A change of text cross-fades from the old lines to the new ones.
class CrossFade {
public:
    void change(const TextLines& old, const QColor& color, bool shown, double slowdown)
    {
        if (!shown || old.text().isEmpty())
            return;
        m_old = old;
        m_color = color;
        m_progress.set(0);
        m_progress.animateTo(1, {0.2 * slowdown, 1.0});
    }
    bool step(double seconds) { return m_progress.step(seconds); }
    double progress() const { return m_progress.value(); }
    void paintOld(QPainter& painter, const QRectF& frame)
    {
        if (m_progress.value() >= 1)
            return;
        painter.save();
        painter.setOpacity(painter.opacity() * (1 - m_progress.value()));
        m_old.paint(painter, QRectF(frame.topLeft(), QSizeF(frame.width(), m_old.height(frame.width()))), m_color);
        painter.restore();
    }

private:
    TextLines m_old;
    QColor m_color;
    SpringValue m_progress{1};
};

// Lines of text in one colour that cross-fade from the old lines when their text changes.
class FadingTextItem : public BlockItem {
public:
    using BlockItem::BlockItem;
    QSizeF measure(double width, const ViewEnv&) override
    {
        if (m_lines.text().isEmpty())
            return {0, 0};
        return {width, m_lines.height(width)};
    }
    double naturalWidth() const { return m_lines.text().isEmpty() ? 0 : m_lines.naturalWidth(); }
    void accessibleParts(std::vector<AccessiblePart>& parts, const std::string& prefix) override
    {
        if (!m_lines.text().isEmpty())
            parts.push_back({prefix + identity(), AccessiblePart::Kind::text, m_lines.text(), {}, m_frame, this});
    }
    void paint(QPainter& painter, const ViewEnv& env) override
    {
        m_fade.paintOld(painter, m_frame);
        if (m_lines.text().isEmpty())
            return;
        painter.save();
        painter.setOpacity(painter.opacity() * m_fade.progress());
        m_lines.paint(painter, m_frame, m_color, env.rightToLeft);
        painter.restore();
    }
    bool step(double seconds) override
    {
        const bool fading = m_fade.step(seconds);
        return ViewItem::step(seconds) || fading;
    }

protected:
    // Takes the new text and colour, keeping the laid-out lines when nothing changed; a change of
    // text fades the old lines out.
    void show(const QString& text, const QFont& font, std::int64_t limit, spec::Rendered::Truncation truncation,
              const QColor& color, const ViewEnv& env)
    {
        const TextLines before = m_lines;
        const QColor beforeColor = m_color;
        m_lines.set(text, font, limit, truncation);
        m_color = color;
        noteText(before.text(), m_lines.text());
        if (before.text() != m_lines.text())
            m_fade.change(before, beforeColor, !m_frame.isEmpty(), env.slowdown);
    }

private:
    TextLines m_lines;
    QColor m_color;
    CrossFade m_fade;
};

class TextItem final : public FadingTextItem {
public:
    using FadingTextItem::FadingTextItem;
    void update(const Block& block, const ViewEnv& env) override
    {
        const auto& text = std::get<Block::Text>(block.payload);
        show(qs(text.text), styleFont(text.style), lineLimit(text.lines), text.truncate,
             text.tint ? colorFromTint(text.tint) : paint::white(text.style == spec::Rendered::TextStyle::caption ? 0.6 : 0.88), env);
    }
};

class NoteItem final : public FadingTextItem {
public:
    using FadingTextItem::FadingTextItem;
    void update(const Block& block, const ViewEnv& env) override
    {
        show(qs(std::get<Block::Note>(block.payload).text), paint::font(11), 10'000, spec::Rendered::Truncation::tail,
             paint::white(0.5), env);
    }
};

class CodeItem final : public BlockItem {
public:
    using BlockItem::BlockItem;
    void update(const Block& block, const ViewEnv&) override
    {
        m_lines.set(qs(std::get<Block::Code>(block.payload).text).trimmed(), paint::font(11.5, W::regular, D::monospaced),
            14, spec::Rendered::Truncation::tail);
    }
    QSizeF measure(double width, const ViewEnv&) override
    {
        const double inner = m_lines.text().isEmpty() ? m_lines.lineHeight() : m_lines.height(width - 20);
        return {width, inner + 20};
    }
    void accessibleParts(std::vector<AccessiblePart>& parts, const std::string& prefix) override
    {
        parts.push_back({prefix + identity(), AccessiblePart::Kind::text, m_lines.text(), {}, m_frame, this});
    }
    void paint(QPainter& painter, const ViewEnv&) override
    {
        paint::fillContinuous(painter, m_frame, 12, paint::white(0.07));
        if (!m_lines.text().isEmpty())
            m_lines.paint(painter, m_frame.adjusted(10, 10, -10, -10), paint::white(0.85));
    }

private:
    TextLines m_lines;
};

// ---- markdown ----

// A document that never loads what the text names (a picture path or address).
class InertDocument final : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

class MarkdownItem final : public BlockItem {
public:
    using BlockItem::BlockItem;
    void update(const Block& block, const ViewEnv&) override
    {
        const auto& markdown = std::get<Block::Markdown>(block.payload);
        m_limit = lineLimit(markdown.lines);
        const QString text = qs(markdown.text);
        noteText(m_text, text);
        if (text == m_text)
            return;
        m_text = text;
        m_selection = QTextCursor();
        m_document.setDefaultFont(paint::font(13));
        m_document.setDocumentMargin(0);
        m_document.setDefaultStyleSheet(QStringLiteral("a { color: #ffffff; }"));
        // HTML is shown as text, never interpreted.
        m_document.setMarkdown(inlineMarkdown(text), QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
        // Links are white like the text, underlined; they are shown, never opened from here.
        QTextCursor cursor(&m_document);
        for (QTextBlock paragraph = m_document.begin(); paragraph.isValid(); paragraph = paragraph.next()) {
            for (auto it = paragraph.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.charFormat().isAnchor())
                    continue;
                QTextCharFormat format;
                format.setForeground(Qt::white);
                format.setFontUnderline(true);
                cursor.setPosition(fragment.position());
                cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(format);
            }
        }
        m_width = -1;
    }
    QSizeF measure(double width, const ViewEnv&) override { return {width, height(width)}; }
    // The whole text, also what the card scrolled out of sight.
    void accessibleParts(std::vector<AccessiblePart>& parts, const std::string& prefix) override
    {
        QString text = m_document.toPlainText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
        if (!text.isEmpty())
            parts.push_back({prefix + identity(), AccessiblePart::Kind::text, text, {}, m_frame, this});
    }
    void paint(QPainter& painter, const ViewEnv&) override
    {
        height(m_frame.width());
        painter.save();
        painter.translate(m_frame.topLeft());
        // Within the card's own clip: a scrolled card shows its blocks only where they are in sight.
        painter.setClipRect(QRectF(0, 0, m_frame.width(), m_height), Qt::IntersectClip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, paint::white(0.88));
        context.palette.setColor(QPalette::Link, Qt::white);
        context.clip = QRectF(0, 0, m_frame.width(), m_height);
        if (m_selection.hasSelection()) {
            QAbstractTextDocumentLayout::Selection selected;
            selected.cursor = m_selection;
            selected.format.setBackground(paint::white(0.3));
            context.selections.append(selected);
        }
        m_document.documentLayout()->draw(&painter, context);
        painter.restore();
    }

    // The text can be selected by dragging over it; what is selected becomes the primary
    // selection, as selected text does on X11.
    bool takesPointer() const override { return true; }
    std::optional<Qt::CursorShape> pointerShape() const override { return Qt::IBeamCursor; }
    void press(QPointF point, const ViewEnv&) override
    {
        m_selection = QTextCursor(&m_document);
        m_selection.setPosition(positionAt(point));
    }
    void drag(QPointF point, const ViewEnv&) override
    {
        if (!m_selection.isNull())
            m_selection.setPosition(positionAt(point), QTextCursor::KeepAnchor);
    }
    void release(QPointF point, bool, const ViewEnv& env) override
    {
        drag(point, env);
        if (!m_selection.hasSelection())
            return;
        // Line and paragraph separators come back as the text's own line breaks.
        QString text = m_selection.selectedText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
        if (QGuiApplication::clipboard()->supportsSelection())
            QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    }

private:
    double height(double width)
    {
        if (width == m_width)
            return m_height;
        m_width = width;
        m_document.setTextWidth(width);
        m_document.documentLayout();
        // The height of the first `m_limit` lines.
        std::int64_t counted = 0;
        double bottom = 0;
        for (QTextBlock block = m_document.begin(); block.isValid() && counted < m_limit; block = block.next()) {
            QTextLayout* layout = block.layout();
            const QRectF blockRect = m_document.documentLayout()->blockBoundingRect(block);
            for (int i = 0; layout && i < layout->lineCount() && counted < m_limit; ++i, ++counted) {
                const QTextLine line = layout->lineAt(i);
                bottom = std::max(bottom, blockRect.top() + line.y() + line.height());
            }
        }
        m_height = std::ceil(bottom);
        return m_height;
    }

    int positionAt(QPointF point)
    {
        height(m_frame.width());
        const int position = m_document.documentLayout()->hitTest(point - m_frame.topLeft(), Qt::FuzzyHit);
        return std::max(position, 0);
    }

    InertDocument m_document;
    QTextCursor m_selection;
    QString m_text{QStringLiteral("\x01")};
    std::int64_t m_limit = 8;
    double m_width = -1;
    double m_height = 0;
};

// ---- charts ----

class LogoItem final : public BlockItem {
public:
    using BlockItem::BlockItem;
    void update(const Block& block, const ViewEnv&) override
    {
        m_color = colorFromTint(std::get<Block::Tessellons>(block.payload).tint);
    }
    bool flexible() const override { return false; }
    QSizeF measure(double, const ViewEnv&) override { return {16, 16}; }
    void paint(QPainter& painter, const ViewEnv&) override { painters::logo(painter, m_frame, m_color); }
    std::optional<double> clockPeriod() const override { return 0.19; }

private:
    QColor m_color;
};

class RingItem final : public BlockItem {
public:
    using BlockItem::BlockItem;
    void update(const Block& block, const ViewEnv& env) override
    {
        m_ring = std::get<Block::Ring>(block.payload);
        m_fraction.animateTo(m_ring.fraction, {0.4 * env.slowdown, 1.0});
        // The figure in the ring counts down to its new value.
        m_label.set(m_ring.label ? qs(*m_ring.label) : QString(), true, !m_frame.isEmpty(), env.slowdown);
    }
    bool flexible() const override { return false; }
    double diameter() const
    {
        switch (m_ring.size) {
        case spec::Rendered::ChartSize::small:
            return 28;
        case spec::Rendered::ChartSize::large:
            return 64;
        case spec::Rendered::ChartSize::medium:
            break;
        }
        return 44;
    }
    QSizeF measure(double, const ViewEnv&) override { return {diameter(), diameter()}; }
    void paint(QPainter& painter, const ViewEnv&) override
    {
        const double d = diameter();
        const QRectF box(m_frame.topLeft(), QSizeF(d, d));
        const QColor color = colorFromTint(m_ring.tint);
        painters::ring(painter, box, m_fraction.value(), color, d / 9);
        if (m_label.text().isEmpty() && !m_label.isMoving())
            return;
        const QRectF inner = box.adjusted(d / 7, d / 7, -d / 7, -d / 7);
        QFont font = paint::font(d / 4.4, W::semibold, D::rounded, true);
        const double needed = paint::textWidth(m_label.text(), font);
        if (needed > inner.width())
            font.setPointSizeF(font.pointSizeF() * std::max(inner.width() / needed, 0.5));
        m_label.paint(painter, inner, font, Qt::white, Qt::AlignHCenter);
    }
    bool step(double seconds) override
    {
        const bool moving = ViewItem::step(seconds) | m_fraction.step(seconds);
        return m_label.step(seconds) || moving;
    }

private:
    Block::Ring m_ring;
    SpringValue m_fraction{0};
    RollingText m_label;
};

class ProgressItem final : public BlockItem {
public:
    using BlockItem::BlockItem;
    void update(const Block& block, const ViewEnv& env) override
    {
        m_progress = std::get<Block::Progress>(block.payload);
        m_fraction.animateTo(std::clamp(m_progress.fraction, 0.0, 1.0), {0.4 * env.slowdown, 1.0});
    }
    QSizeF measure(double width, const ViewEnv&) override
    {
        return {width, m_progress.label ? std::ceil(paint::lineHeight(paint::font(11))) + 5 + 6 : 6};
    }
    void paint(QPainter& painter, const ViewEnv& env) override
    {
        // Right to left the label leads from the right and the bar fills from there.
        const bool fromRight = env.rightToLeft;
        double y = m_frame.top();
        if (m_progress.label) {
            const double h = std::ceil(paint::lineHeight(paint::font(11)));
            const QString percent = geometry::percentText(m_progress.fraction);
            const QFont digits = paint::font(11, W::regular, D::standard, true);
            const double percentWidth = std::ceil(paint::textWidth(percent, digits));
            const double labelWidth = m_frame.width() - percentWidth - 8;
            paint::text(painter, QRectF(fromRight ? m_frame.right() - labelWidth : m_frame.left(), y, labelWidth, h),
                qs(*m_progress.label), paint::font(11), paint::white(0.6),
                (fromRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            paint::text(painter, QRectF(fromRight ? m_frame.left() : m_frame.right() - percentWidth, y, percentWidth, h), percent,
                digits, paint::white(0.6), (fromRight ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            y += h + 5;
        }
        const QColor color = colorFromTint(m_progress.tint);
        const QRectF track(m_frame.left(), y, m_frame.width(), 6);
        paint::fillCapsule(painter, track, paint::withAlpha(color, 0.22));
        const double filled = std::max(track.width() * m_fraction.value(), 6.0);
        paint::fillCapsule(painter, QRectF(fromRight ? track.right() - filled : track.left(), y, filled, 6), color);
    }
    bool step(double seconds) override { return ViewItem::step(seconds) | m_fraction.step(seconds); }
    void accessibleParts(std::vector<AccessiblePart>& parts, const std::string& prefix) override
    {
        const QString percent = geometry::percentText(m_progress.fraction);
        parts.push_back({prefix + identity(), AccessiblePart::Kind::text,
            m_progress.label ? qs(*m_progress.label) + QStringLiteral(", ") + percent : percent, {}, m_frame, this});
    }

private:
    Block::Progress m_progress;
    SpringValue m_fraction{0};
};

class SparklineItem final : public BlockItem {
public:
    using BlockItem::BlockItem;
    void update(const Block& block, const ViewEnv&) override { m_spark = std::get<Block::Sparkline>(block.payload); }
    QSizeF measure(double width, const ViewEnv&) override { return {width, 40}; }
    void paint(QPainter& painter, const ViewEnv&) override
    {
        painters::sparkline(painter, m_frame, m_spark.values, colorFromTint(m_spark.tint), true);
    }

private:
    Block::Sparkline m_spark;
};

class BarsItem final : public BlockItem {
public:
    using BlockItem::BlockItem;
    void update(const Block& block, const ViewEnv& env) override
    {
        m_bars = std::get<Block::Bars>(block.payload);
        if (m_hover && *m_hover >= static_cast<int>(m_bars.bars.size()))
            m_hover.reset();
        // New values move the bars there in 0.3 s; a bar that is new grows from its stub. The
        // first values, before the card is laid out, show as they are.
        const std::vector<double> heights = geometry::barHeights(m_bars.bars);
        const bool shown = !m_frame.isEmpty();
        m_heights.resize(heights.size(), TimedValue(2));
        for (std::size_t i = 0; i < heights.size(); ++i) {
            if (shown)
                m_heights[i].animateTo(heights[i], 0.3 * env.slowdown);
            else
                m_heights[i].set(heights[i]);
        }
    }
    bool step(double seconds) override
    {
        bool moving = ViewItem::step(seconds);
        for (auto& height : m_heights)
            moving = height.step(seconds) || moving;
        return moving;
    }
    bool labelled() const
    {
        return std::any_of(m_bars.bars.begin(), m_bars.bars.end(), [](const auto& bar) { return !bar.label.empty(); });
    }
    QSizeF measure(double width, const ViewEnv&) override
    {
        double height = 16 + 56;
        if (labelled())
            height += 4 + std::ceil(paint::lineHeight(paint::font(10)));
        return {width, height};
    }
    QRectF column(int i) const
    {
        const double n = static_cast<double>(m_bars.bars.size());
        const double w = (m_frame.width() - 3 * (n - 1)) / std::max(n, 1.0);
        return {m_frame.left() + i * (w + 3), m_frame.top() + 16, w, 56};
    }
    void paint(QPainter& painter, const ViewEnv&) override
    {
        const QColor color = colorFromTint(m_bars.tint);
        const bool labels = labelled();
        for (std::size_t i = 0; i < m_bars.bars.size(); ++i) {
            const QRectF cell = column(static_cast<int>(i));
            const double w = std::min(cell.width(), 16.0);
            const double height = m_heights[i].value();
            const QRectF bar(cell.center().x() - w / 2, cell.bottom() - height, w, height);
            const double opacity = !m_hover || *m_hover == static_cast<int>(i) ? 0.9 : 0.35;
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(paint::withAlpha(color, opacity));
            painter.drawPath(geometry::continuousRoundedRect(bar, std::min(6.0, w / 2), 0));
            painter.restore();
            if (labels) {
                const QFont font = paint::font(10);
                paint::text(painter, QRectF(cell.left(), cell.bottom() + 4, cell.width(), paint::lineHeight(font)),
                    qs(m_bars.bars[i].label), font, paint::white(0.55), Qt::AlignHCenter | Qt::AlignVCenter);
            }
        }
        if (m_hover && *m_hover < static_cast<int>(m_bars.bars.size())) {
            const QRectF cell = column(*m_hover);
            const QFont font = paint::font(10, W::semibold, D::standard, true);
            const QString text = geometry::barValueText(m_bars.bars[static_cast<std::size_t>(*m_hover)].value);
            const QSizeF size(std::ceil(paint::textWidth(text, font)) + 10, std::ceil(paint::lineHeight(font)) + 4);
            const QRectF badge(cell.center().x() - size.width() / 2, cell.top() - 18, size.width(), size.height());
            paint::fillCapsule(painter, badge, paint::white(0.18));
            paint::text(painter, badge, text, font, Qt::white, Qt::AlignCenter);
        }
    }
    bool takesPointer() const override { return true; }
    void hover(std::optional<QPointF> point, const ViewEnv&) override
    {
        m_hover.reset();
        if (!point)
            return;
        for (int i = 0; i < static_cast<int>(m_bars.bars.size()); ++i)
            if (column(i).contains(*point))
                m_hover = i;
    }
    std::optional<int> hovered() const { return m_hover; }

private:
    Block::Bars m_bars;
    std::vector<TimedValue> m_heights; // as drawn, in points
    std::optional<int> m_hover;
};

// ---- pictures ----

class ImageItem final : public BlockItem {
public:
    using BlockItem::BlockItem;
    void update(const Block& block, const ViewEnv& env) override
    {
        m_block = std::get<Block::Image>(block.payload);
        if (env.images)
            m_image.setPath(qs(m_block.reference), env.base, *env.images);
    }
    bool flexible() const override { return m_block.size == spec::Rendered::ImageSize::banner; }
    double side() const
    {
        switch (m_block.size) {
        case spec::Rendered::ImageSize::small:
            return 40;
        case spec::Rendered::ImageSize::large:
            return 96;
        default:
            return 52;
        }
    }
    double radius() const
    {
        switch (m_block.size) {
        case spec::Rendered::ImageSize::small:
            return 10;
        case spec::Rendered::ImageSize::large:
            return 24;
        case spec::Rendered::ImageSize::banner:
            return 20;
        default:
            return 13;
        }
    }
    QSizeF measure(double width, const ViewEnv& env) override
    {
        if (m_block.size == spec::Rendered::ImageSize::banner)
            return {width, 180};
        const double aspect = env.images ? m_image.aspect(*env.images).value_or(1) : 1;
        return {side(), std::ceil(side() / std::max(aspect, 0.05))};
    }
    void paint(QPainter& painter, const ViewEnv& env) override
    {
        if (!env.images)
            return;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(geometry::continuousRoundedRect(m_frame, radius(), radius()), Qt::IntersectClip);
        const auto fit = m_block.size == spec::Rendered::ImageSize::banner ? LoadedImage::Fit::fill : LoadedImage::Fit::fit;
        m_image.draw(painter, m_frame, *env.images, fit, Qt::white);
        painter.restore();
    }

private:
    Block::Image m_block;
    LoadedImage m_image;
};

class EqualizerItem final : public BlockItem {
public:
    using BlockItem::BlockItem;
    void update(const Block& block, const ViewEnv& env) override
    {
        m_block = std::get<Block::Equalizer>(block.payload);
        m_motion.set(m_block.active, env.now, env.slowdown);
    }
    bool step(double seconds) override
    {
        const bool settling = m_motion.step(seconds);
        return ViewItem::step(seconds) || settling;
    }
    bool flexible() const override { return false; }
    QSizeF measure(double, const ViewEnv&) override { return {22.5, 16}; }
    void paint(QPainter& painter, const ViewEnv& env) override
    {
        QColor color = Qt::white;
        if (m_block.tintFromImage && env.images)
            color = env.images->vivid(qs(*m_block.tintFromImage), env.base);
        painters::equalizer(painter, m_frame, color, m_motion.scales(env.now));
    }
    std::optional<double> clockPeriod() const override
    {
        return m_block.active ? std::optional<double>(everyFrame) : std::nullopt;
    }

private:
    Block::Equalizer m_block;
    EqualizerMotion m_motion;
};

class SpacerItem final : public BlockItem {
public:
    using BlockItem::BlockItem;
    void update(const Block&, const ViewEnv&) override {}
    QSizeF measure(double width, const ViewEnv&) override { return {width, 8}; }
    void paint(QPainter&, const ViewEnv&) override {}
};

// ---- rows and stacks ----

class GroupItem final : public BlockItem {
public:
    GroupItem(std::string identity, bool horizontal, int depth)
        : BlockItem(std::move(identity))
        , m_horizontal(horizontal)
        , m_depth(depth)
    {
    }
    void update(const Block& block, const ViewEnv& env) override
    {
        const std::vector<Block>* children = nullptr;
        if (const auto* row = std::get_if<Block::Row>(&block.payload)) {
            children = &row->children;
            m_layout = row->layout;
        } else if (const auto* stack = std::get_if<Block::Stack>(&block.payload)) {
            children = &stack->children;
            m_layout = stack->layout;
        }
        m_children.begin();
        if (children && m_depth < maxBlockDepth) {
            for (std::size_t i = 0; i < children->size(); ++i) {
                const Block& child = (*children)[i];
                const std::string identity = blockIdentity(i, child);
                auto& item = static_cast<BlockItem&>(m_children.take(
                    identity, [&] { return makeBlockItem(child, identity, m_depth + 1); }, env.slowdown));
                item.update(child, env);
            }
        }
        m_children.end(env.slowdown);
    }
    double spacing() const
    {
        using S = spec::Rendered::Layout::Spacing;
        if (m_horizontal)
            return m_layout.spacing == S::tight ? 7 : m_layout.spacing == S::loose ? 22.4 : 14;
        return m_layout.spacing == S::tight ? 5 : m_layout.spacing == S::loose ? 16 : 10;
    }
    bool flexible() const override
    {
        if (!m_horizontal)
            return true;
        const auto& live = m_children.live();
        return std::any_of(live.begin(), live.end(), [](const auto& item) { return static_cast<BlockItem&>(*item).flexible(); });
    }
    // Widths of a row's children: fixed ones take their own, flexible ones share what is left.
    std::vector<double> rowWidths(double width, const ViewEnv& env)
    {
        const auto& live = m_children.live();
        std::vector<double> widths(live.size(), 0);
        double used = spacing() * static_cast<double>(live.empty() ? 0 : live.size() - 1);
        int flexibleCount = 0;
        for (std::size_t i = 0; i < live.size(); ++i) {
            auto& item = static_cast<BlockItem&>(*live[i]);
            if (item.flexible()) {
                ++flexibleCount;
                continue;
            }
            widths[i] = item.measure(width, env).width();
            used += widths[i];
        }
        const auto isSpacer = [&](std::size_t i) { return dynamic_cast<const SpacerItem*>(&static_cast<const BlockItem&>(*live[i])) != nullptr; };
        std::vector<std::size_t> spacers;
        for (std::size_t i = 0; i < live.size(); ++i)
            if (isSpacer(i))
                spacers.push_back(i);
        if (spacers.empty()) {
            const double share = flexibleCount ? std::max(width - used, 0.0) / flexibleCount : 0;
            for (std::size_t i = 0; i < live.size(); ++i)
                if (static_cast<BlockItem&>(*live[i]).flexible())
                    widths[i] = share;
            return widths;
        }
        // A spacer takes what the others leave: texts take their own width, the narrowest first,
        // up to an even share of what is left, so a long text cut to fit fills the row up to the
        // texts beside it; other flexible children take their share.
        std::vector<std::pair<double, std::size_t>> others;
        for (std::size_t i = 0; i < live.size(); ++i) {
            if (isSpacer(i) || !static_cast<BlockItem&>(*live[i]).flexible())
                continue;
            const auto* text = dynamic_cast<const FadingTextItem*>(&static_cast<const BlockItem&>(*live[i]));
            others.emplace_back(text ? text->naturalWidth() : std::numeric_limits<double>::infinity(), i);
        }
        std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        double remaining = std::max(width - used, 0.0);
        std::size_t left = others.size();
        for (const auto& [natural, i] : others) {
            widths[i] = std::min(natural, remaining / static_cast<double>(left--));
            remaining -= widths[i];
        }
        for (std::size_t i : spacers)
            widths[i] = remaining / static_cast<double>(spacers.size());
        return widths;
    }
    QSizeF measure(double width, const ViewEnv& env) override
    {
        const auto& live = m_children.live();
        if (m_horizontal) {
            const std::vector<double> widths = rowWidths(width, env);
            double height = 0;
            double total = spacing() * static_cast<double>(live.empty() ? 0 : live.size() - 1);
            for (std::size_t i = 0; i < live.size(); ++i) {
                height = std::max(height, live[i]->measure(widths[i], env).height());
                total += widths[i];
            }
            return {flexible() ? width : total, height};
        }
        double height = 0;
        bool first = true;
        for (const auto& item : live) {
            const QSizeF size = item->measure(width, env);
            if (size.height() <= 0 && size.width() <= 0)
                continue; // an empty text takes no space at all
            height += (first ? 0 : spacing()) + size.height();
            first = false;
        }
        return {width, height};
    }
    void place(const QRectF& rect, const ViewEnv& env) override
    {
        m_frame = rect;
        using A = spec::Rendered::Layout::Align;
        const auto& live = m_children.live();
        if (m_horizontal) {
            const std::vector<double> widths = rowWidths(rect.width(), env);
            double x = rect.left();
            for (std::size_t i = 0; i < live.size(); ++i) {
                const QSizeF size = live[i]->measure(widths[i], env);
                double y = rect.top();
                if (m_layout.align == A::center)
                    y = rect.top() + (rect.height() - size.height()) / 2;
                else if (m_layout.align == A::bottom)
                    y = rect.bottom() - size.height();
                // Right to left, the first child takes the right end.
                const double left = env.rightToLeft ? rect.left() + rect.right() - x - widths[i] : x;
                live[i]->place(QRectF(left, y, widths[i], size.height()), env);
                x += widths[i] + spacing();
            }
            return;
        }
        double y = rect.top();
        bool first = true;
        for (const auto& item : live) {
            const QSizeF size = item->measure(rect.width(), env);
            if (size.height() <= 0 && size.width() <= 0) {
                item->place(QRectF(rect.left(), y, 0, 0), env);
                continue;
            }
            if (!first)
                y += spacing();
            first = false;
            double x = rect.left();
            if (m_layout.align == A::center)
                x = rect.left() + (rect.width() - size.width()) / 2;
            else if ((m_layout.align == A::trailing) != env.rightToLeft)
                x = rect.right() - size.width();
            item->place(QRectF(x, y, size.width(), size.height()), env);
            y += size.height();
        }
    }
    void paint(QPainter& painter, const ViewEnv& env) override { m_children.paint(painter, env); }
    bool step(double seconds) override
    {
        const bool children = m_children.step(seconds);
        return ViewItem::step(seconds) || children;
    }
    std::optional<double> clockPeriod() const override { return m_children.clockPeriod(); }
    ViewItem* itemAt(QPointF point) override { return m_children.itemAt(point); }
    void forEachChild(const std::function<void(ViewItem&)>& visit) override { m_children.forEach(visit); }

private:
    bool m_horizontal;
    int m_depth;
    spec::Rendered::Layout m_layout;
    KeyedChildren m_children;
};

// ---- interactive blocks ----

class ButtonItem final : public BlockItem {
public:
    using BlockItem::BlockItem;
    void update(const Block& block, const ViewEnv& env) override
    {
        m_button = std::get<Block::Button>(block.payload);
        if (m_button.image && env.images)
            m_image.setPath(qs(*m_button.image), env.base, *env.images);
    }
    bool flexible() const override { return false; }
    bool large() const { return m_button.size == spec::Rendered::ButtonSize::large; }
    bool plain() const { return m_button.style == spec::Rendered::ButtonStyle::plain; }
    bool hasIcon() const { return m_button.image || m_button.symbol; }
    double iconSide() const
    {
        if (m_button.image)
            return plain() ? (large() ? 28 : 20) : 18;
        return (plain() ? (large() ? 22 : 15) : (large() ? 18 : 14)) * 1.2;
    }
    double contentWidth() const
    {
        double width = hasIcon() ? iconSide() : 0;
        if (m_button.label) {
            width += (hasIcon() ? 6 : 0) + std::ceil(paint::textWidth(qs(*m_button.label), paint::font(12, W::medium)));
        }
        return width;
    }
    QSizeF measure(double, const ViewEnv&) override
    {
        if (plain())
            return {std::max(contentWidth(), 28.0), std::max(large() ? 30.0 : 24.0, iconSide())};
        const double padding = m_button.label ? 12 : 9;
        return {contentWidth() + 2 * padding, large() ? 38.0 : 30.0};
    }
    void paint(QPainter& painter, const ViewEnv& env) override
    {
        const QColor foreground = m_button.tint ? colorFromTint(m_button.tint) : QColor(Qt::white);
        if (!plain())
            paint::fillCapsule(painter, m_frame, paint::white(m_pressed ? 0.2 : 0.12));
        else if (m_pressed)
            painter.setOpacity(painter.opacity() * 0.6);
        double x = m_frame.center().x() - contentWidth() / 2;
        const double cy = m_frame.center().y();
        if (hasIcon()) {
            const QRectF icon(x, cy - iconSide() / 2, iconSide(), iconSide());
            if (m_button.image && env.images)
                m_image.draw(painter, icon, *env.images, LoadedImage::Fit::fit, foreground);
            else if (m_button.symbol && env.symbols)
                env.symbols->paint(painter, icon, m_button.symbol->str(), foreground, SymbolSet::Weight::bold);
            x += iconSide() + 6;
        }
        if (m_button.label) {
            const QFont font = paint::font(12, W::medium);
            paint::text(painter, QRectF(x, m_frame.top(), m_frame.right() - x, m_frame.height()), qs(*m_button.label),
                font, foreground);
        }
    }
    bool takesPointer() const override { return true; }
    // A button that shows only a symbol is named by the symbol's words ("backward.fill": backward).
    void accessibleParts(std::vector<AccessiblePart>& parts, const std::string& prefix) override
    {
        QString name = m_button.label ? qs(*m_button.label) : QString();
        if (name.isEmpty() && m_button.symbol)
            name = symbolWords(qs(*m_button.symbol));
        parts.push_back({prefix + identity(), AccessiblePart::Kind::button, name, {}, m_frame, this});
    }
    void press(QPointF, const ViewEnv&) override { m_pressed = true; }
    void release(QPointF, bool inside, const ViewEnv& env) override
    {
        m_pressed = false;
        if (inside) {
            // Copied: the click may render the widget anew, which replaces this block's value.
            const std::vector<spec::Action> actions = m_button.actions;
            env.onClick(actions, {});
        }
    }

private:
    Block::Button m_button;
    LoadedImage m_image;
    bool m_pressed = false;
};

class SwatchesItem final : public BlockItem {
public:
    using BlockItem::BlockItem;
    void update(const Block& block, const ViewEnv& env) override
    {
        m_block = std::get<Block::Swatches>(block.payload);
        refresh(env);
    }
    void refresh(const ViewEnv& env)
    {
        if (env.images)
            m_colors = env.images->palette(imageUrl(qs(m_block.fromImage), env.base));
    }
    bool flexible() const override { return false; }
    QSizeF measure(double, const ViewEnv& env) override
    {
        refresh(env);
        const double n = static_cast<double>(m_colors.size());
        return {n > 0 ? n * 36 + (n - 1) * 6 : 0, m_colors.empty() ? 0.0 : 36.0};
    }
    QRectF swatch(std::size_t i) const { return {m_frame.left() + static_cast<double>(i) * 42, m_frame.top(), 36, 36}; }
    void paint(QPainter& painter, const ViewEnv&) override
    {
        for (std::size_t i = 0; i < m_colors.size(); ++i) {
            const QRectF rect = swatch(i);
            paint::fillContinuous(painter, rect, 11, QColor(m_colors[i].r, m_colors[i].g, m_colors[i].b));
            paint::strokeContinuousInside(painter, rect, 11, paint::white(0.15), 1);
        }
    }
    std::optional<std::size_t> at(QPointF point) const
    {
        for (std::size_t i = 0; i < m_colors.size(); ++i)
            if (swatch(i).contains(point))
                return i;
        return std::nullopt;
    }
    bool takesPointer() const override { return !m_colors.empty(); }
    QString toolTip(QPointF point) const override
    {
        const auto i = at(point);
        return i ? QString::fromStdString(m_colors[*i].hex()) : QString();
    }
    void release(QPointF point, bool inside, const ViewEnv& env) override
    {
        if (const auto i = at(point); inside && i) {
            const std::vector<spec::Action> actions = m_block.onClick;
            env.onClick(actions, values::swatch(m_colors[*i]));
        }
    }

private:
    Block::Swatches m_block;
    std::vector<core::RGB> m_colors;
};

class SliderItem final : public BlockItem {
public:
    using BlockItem::BlockItem;
    void update(const Block& block, const ViewEnv& env) override
    {
        const auto& next = std::get<spec::Rendered::Slider>(block.payload);
        if (!m_seen)
            m_state.anchor(next, env.now);
        else
            m_state.update(m_slider, next, env.now);
        m_seen = true;
        m_slider = next;
    }
    bool timed() const { return m_slider.format && m_slider.format->str() == "time"; }
    QSizeF measure(double width, const ViewEnv&) override { return {width, 14}; }
    QRectF track() const
    {
        const double label = timed() ? labelWidth() + 10 : 0;
        return {m_frame.left() + label, m_frame.top(), std::max(m_frame.width() - 2 * label, 0.0), 14};
    }
    double labelWidth() const
    {
        const QFont font = paint::font(10, W::medium, D::standard, true);
        return std::max(30.0, std::ceil(paint::textWidth(QStringLiteral("-00:00"), font)));
    }
    void paint(QPainter& painter, const ViewEnv& env) override
    {
        const double position = m_state.position(m_slider, env.now);
        const QRectF bar = track();
        const double share = SliderState::fraction(position, m_slider.max);
        QColor fill = paint::withAlpha(Qt::white, 0.85);
        if (m_slider.tintFromImage && env.images)
            fill = env.images->vivid(qs(*m_slider.tintFromImage), env.base);
        const QRectF line(bar.left(), bar.center().y() - 2, bar.width(), 4);
        paint::fillCapsule(painter, line, paint::white(0.15));
        // Right to left the track runs from the right: the fill grows from there, the time gone
        // stands at the right end and the time left at the left.
        const bool fromRight = env.rightToLeft;
        const double filled = share * line.width();
        if (share > 0)
            paint::fillCapsule(painter, QRectF(fromRight ? line.right() - filled : line.left(), line.top(), filled, 4), fill);
        if (m_state.dragged()) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawEllipse(QPointF(fromRight ? line.right() - filled : line.left() + filled, line.center().y()), 5, 5);
            painter.restore();
        }
        if (timed()) {
            const QFont font = paint::font(10, W::medium, D::standard, true);
            const double w = labelWidth();
            const QRectF leading(fromRight ? m_frame.right() - w : m_frame.left(), m_frame.top(), w, 14);
            const QRectF trailing(fromRight ? m_frame.left() : m_frame.right() - w, m_frame.top(), w, 14);
            paint::text(painter, leading, SliderState::time(position), font, paint::white(0.5),
                (fromRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            const double remaining = std::max(m_slider.max - position, 0.0);
            paint::text(painter, trailing, QLatin1Char('-') + SliderState::time(remaining), font, paint::white(0.5),
                (fromRight ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        }
    }
    std::optional<double> clockPeriod() const override
    {
        return m_slider.ticking ? std::optional<double>(0.5) : std::nullopt;
    }
    ViewItem* itemAt(QPointF point) override
    {
        return !isLeaving() && track().contains(point) ? this : nullptr;
    }
    bool takesPointer() const override { return true; }
    void press(QPointF point, const ViewEnv& env) override
    {
        const double x = env.rightToLeft ? track().right() - point.x() : point.x() - track().left();
        m_state.drag(m_slider, x, track().width());
    }
    void drag(QPointF point, const ViewEnv& env) override { press(point, env); }
    void release(QPointF, bool, const ViewEnv& env) override
    {
        if (const auto dropped = m_state.drop(env.now)) {
            const std::vector<spec::Action> actions = m_slider.onChange;
            env.onClick(actions, values::slider(*dropped));
        }
    }

private:
    spec::Rendered::Slider m_slider;
    SliderState m_state;
    bool m_seen = false;
};

class ListItem final : public BlockItem {
public:
    using BlockItem::BlockItem;
    void update(const Block& block, const ViewEnv& env) override
    {
        m_rows = std::get<Block::List>(block.payload).rows;
        m_images.resize(m_rows.size());
        if (env.images)
            for (std::size_t i = 0; i < m_rows.size(); ++i)
                if (m_rows[i].image && !m_rows[i].image->empty())
                    m_images[i].setPath(qs(*m_rows[i].image), env.base, *env.images);
        if (m_hover && *m_hover >= m_rows.size())
            m_hover.reset();
        // Every row's top, once: a long list is walked by halves, not from its start per row.
        const double title = std::ceil(paint::lineHeight(paint::font(13, W::medium)));
        const double subtitle = 1 + std::ceil(paint::lineHeight(paint::font(11)));
        m_tops.clear();
        m_tops.reserve(m_rows.size() + 1);
        double y = 0;
        for (const auto& row : m_rows) {
            m_tops.push_back(y);
            const bool picture = (row.image && !row.image->empty()) || row.symbol;
            const double texts = title + (row.subtitle && !row.subtitle->empty() ? subtitle : 0);
            y += std::max(texts, picture ? 28.0 : 0.0) + 10 + 2;
        }
        m_tops.push_back(y); // where a row after the last would start
    }
    QSizeF measure(double width, const ViewEnv&) override
    {
        return {width, m_rows.empty() ? 0 : m_tops.back() - 2};
    }
    QRectF rowRect(std::size_t index) const
    {
        return {m_frame.left(), m_frame.top() + m_tops[index], m_frame.width(), m_tops[index + 1] - m_tops[index] - 2};
    }
    // The first row whose bottom lies below y (island coordinates).
    std::size_t rowFrom(double y) const
    {
        const auto it = std::upper_bound(m_tops.begin() + 1, m_tops.end(), y - m_frame.top());
        return static_cast<std::size_t>(it - (m_tops.begin() + 1));
    }
    void paint(QPainter& painter, const ViewEnv& env) override
    {
        const QFont titleFont = paint::font(13, W::medium);
        const QFont subtitleFont = paint::font(11);
        const double titleHeight = std::ceil(paint::lineHeight(titleFont));
        const double subtitleHeight = paint::lineHeight(subtitleFont);
        if (m_rows.empty())
            return;
        std::size_t first = 0;
        std::size_t last = m_rows.size();
        if (painter.hasClipping()) {
            const QRectF shown = painter.clipBoundingRect();
            first = rowFrom(shown.top());
            last = std::min(rowFrom(shown.bottom()) + 1, m_rows.size());
        }
        for (std::size_t i = first; i < last; ++i) {
            const auto& row = m_rows[i];
            const QRectF rect = rowRect(i);
            if (m_hover == i && !row.actions.empty())
                paint::fillContinuous(painter, rect, 12, paint::white(0.08));
            const QRectF inner = rect.adjusted(8, 5, -8, -5);
            // Right to left the picture stands at the right end and the texts end there.
            const bool fromRight = env.rightToLeft;
            double x = inner.left();
            const QRectF box(fromRight ? inner.right() - 28 : x, inner.center().y() - 14, 28, 28);
            double end = inner.right();
            if (row.image && !row.image->empty()) {
                if (env.images) {
                    painter.save();
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setClipPath(geometry::continuousRoundedRect(box, 9, 9), Qt::IntersectClip);
                    m_images[i].draw(painter, box, *env.images, LoadedImage::Fit::fill, Qt::white);
                    painter.restore();
                }
                (fromRight ? end : x) += fromRight ? -38 : 38;
            } else if (row.symbol) {
                paint::fillContinuous(painter, box, 9, paint::white(0.08));
                if (env.symbols)
                    env.symbols->paint(painter, box.adjusted(6.2, 6.2, -6.2, -6.2), row.symbol->str(), Qt::white, SymbolSet::Weight::bold);
                (fromRight ? end : x) += fromRight ? -38 : 38;
            }
            const bool subtitle = row.subtitle && !row.subtitle->empty();
            const double textsHeight = titleHeight + (subtitle ? 1 + std::ceil(subtitleHeight) : 0);
            double y = inner.center().y() - textsHeight / 2;
            const Qt::Alignment align = (fromRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            paint::text(painter, QRectF(x, y, end - x, titleHeight), qs(row.title), titleFont, Qt::white, align);
            if (subtitle) {
                y += titleHeight + 1;
                paint::text(painter, QRectF(x, y, end - x, subtitleHeight), qs(*row.subtitle), subtitleFont,
                    paint::white(0.55), align);
            }
        }
    }
    std::optional<std::size_t> at(QPointF point) const
    {
        if (m_rows.empty() || !m_frame.contains(point))
            return std::nullopt;
        const std::size_t i = rowFrom(point.y());
        if (i < m_rows.size() && rowRect(i).contains(point))
            return i;
        return std::nullopt;
    }
    bool takesPointer() const override { return !m_rows.empty(); }
    void hover(std::optional<QPointF> point, const ViewEnv&) override
    {
        m_hover = point ? at(*point) : std::nullopt;
    }
    void release(QPointF point, bool inside, const ViewEnv& env) override
    {
        if (const auto i = at(point); inside && i) {
            const std::vector<spec::Action> actions = m_rows[*i].actions;
            env.onClick(actions, values::listRow(m_rows[*i].item));
        }
    }

    // Each row, also those scrolled out of sight: a button when it acts, its title and subtitle
    // as its name.
    void accessibleParts(std::vector<AccessiblePart>& parts, const std::string& prefix) override
    {
        for (std::size_t i = 0; i < m_rows.size() && i + 1 < m_tops.size(); ++i) {
            const auto& row = m_rows[i];
            QString name = qs(row.title);
            if (row.subtitle && !row.subtitle->empty())
                name += QStringLiteral(", ") + qs(*row.subtitle);
            parts.push_back({prefix + identity() + "." + std::to_string(i),
                row.actions.empty() ? AccessiblePart::Kind::text : AccessiblePart::Kind::button, name, {}, rowRect(i), this});
        }
    }

private:
    std::vector<spec::Rendered::ListRow> m_rows;
    std::vector<LoadedImage> m_images;
    std::vector<double> m_tops; // from the list's top; one more than the rows
    std::optional<std::size_t> m_hover;
};

} // namespace

std::string blockIdentity(std::size_t position, const spec::Rendered::Block& block)
{
    return std::to_string(position) + "." + block.kindWord();
}

std::unique_ptr<BlockItem> makeBlockItem(const spec::Rendered::Block& block, std::string identity, int depth)
{
    switch (block.kind()) {
    case Block::Kind::text:
        return std::make_unique<TextItem>(std::move(identity));
    case Block::Kind::note:
        return std::make_unique<NoteItem>(std::move(identity));
    case Block::Kind::code:
        return std::make_unique<CodeItem>(std::move(identity));
    case Block::Kind::markdown:
        return std::make_unique<MarkdownItem>(std::move(identity));
    case Block::Kind::tessellons:
        return std::make_unique<LogoItem>(std::move(identity));
    case Block::Kind::ring:
        return std::make_unique<RingItem>(std::move(identity));
    case Block::Kind::progress:
        return std::make_unique<ProgressItem>(std::move(identity));
    case Block::Kind::sparkline:
        return std::make_unique<SparklineItem>(std::move(identity));
    case Block::Kind::bars:
        return std::make_unique<BarsItem>(std::move(identity));
    case Block::Kind::image:
        return std::make_unique<ImageItem>(std::move(identity));
    case Block::Kind::swatches:
        return std::make_unique<SwatchesItem>(std::move(identity));
    case Block::Kind::slider:
        return std::make_unique<SliderItem>(std::move(identity));
    case Block::Kind::button:
        return std::make_unique<ButtonItem>(std::move(identity));
    case Block::Kind::equalizer:
        return std::make_unique<EqualizerItem>(std::move(identity));
    case Block::Kind::list:
        return std::make_unique<ListItem>(std::move(identity));
    case Block::Kind::input:
        return std::make_unique<InputFieldItem>(std::move(identity));
    case Block::Kind::row:
        return std::make_unique<GroupItem>(std::move(identity), true, depth);
    case Block::Kind::stack:
        return std::make_unique<GroupItem>(std::move(identity), false, depth);
    case Block::Kind::spacer:
        break;
    }
    return std::make_unique<SpacerItem>(std::move(identity));
}

// ---- the card ----

namespace {

constexpr double titleFadeSeconds = 0.25;

} // namespace

struct CardItem::Parts {
    TextLines title;
    bool showsTitle = false;
    // A title that changes cross-fades; one that comes or goes fades in or out.
    TextLines oldTitle; // drawn where the title stands, at the card's top
    TimedValue titleChange{1}; // 0 → 1 from the old title to the new
    KeyedChildren blocks;
    std::vector<spec::Rendered::Key> hints; // the labelled keys
    QRectF titleRect;
    QRectF hintsRect;
    double limit = std::numeric_limits<double>::infinity();
    double scroll = 0;
    double blocksHeight = 0; // all of them, as laid out
    QRectF viewport;         // where they show
    bool streamed = false;   // text has streamed in at the blocks' end
    bool following = false;  // keeps the end in sight as the blocks grow
    bool fromRight = false;  // laid out right to left
};

CardItem::CardItem(std::string identity)
    : ViewItem(std::move(identity))
    , m_parts(std::make_unique<Parts>())
{
}

CardItem::~CardItem() = default;

void CardItem::update(const spec::Rendered::Expanded& card, bool showsTitle, const std::vector<spec::Rendered::Key>& keys,
    const ViewEnv& env)
{
    const bool hadTitle = m_parts->showsTitle;
    const TextLines before = m_parts->title;
    m_parts->showsTitle = showsTitle && card.title.has_value();
    m_parts->title.set(card.title ? qs(*card.title) : QString(), paint::font(15, W::semibold), 2,
        spec::Rendered::Truncation::tail);
    const bool changed = hadTitle != m_parts->showsTitle || (hadTitle && before.text() != m_parts->title.text());
    if (changed && !m_frame.isEmpty()) {
        m_parts->oldTitle = hadTitle ? before : TextLines();
        m_parts->titleChange.set(0);
        m_parts->titleChange.animateTo(1, titleFadeSeconds * env.slowdown);
    }
    m_parts->blocks.begin();
    for (std::size_t i = 0; i < card.blocks.size(); ++i) {
        const Block& block = card.blocks[i];
        const std::string identity = blockIdentity(i, block);
        auto& item = static_cast<BlockItem&>(
            m_parts->blocks.take(identity, [&] { return makeBlockItem(block, identity, 0); }, env.slowdown));
        item.update(block, env);
    }
    m_parts->blocks.end(env.slowdown);
    // Text streaming in at the end is followed while the end is in sight; a list that fills or a
    // value that changes moves nothing.
    const bool atEnd = m_parts->scroll >= m_parts->blocksHeight - m_parts->viewport.height() - 0.5;
    for (const auto& item : m_parts->blocks.live()) {
        if (!static_cast<const BlockItem&>(*item).grewAtEnd())
            continue;
        m_parts->streamed = true;
        m_parts->following = m_parts->following || atEnd;
    }
    m_parts->hints.clear();
    for (const auto& key : keys)
        if (key.label)
            m_parts->hints.push_back(key);
}

namespace {

double hintsHeight()
{
    return painters::keycapSize(QStringLiteral("K")).height();
}

} // namespace

namespace {

constexpr double blockSpacing = 12;
// However little room is left, the blocks keep this much: a card is never only a title.
constexpr double smallestViewport = 60;

} // namespace

void CardItem::setHeightLimit(double limit)
{
    m_parts->limit = std::max(limit, 0.0);
}

bool CardItem::scrolls() const
{
    return m_parts->blocksHeight > m_parts->viewport.height() + 0.5;
}

QRectF CardItem::blocksViewport() const
{
    return m_parts->viewport;
}

bool CardItem::scrollBy(double delta)
{
    const double most = std::max(m_parts->blocksHeight - m_parts->viewport.height(), 0.0);
    const double scroll = std::clamp(m_parts->scroll + delta, 0.0, most);
    if (scroll == m_parts->scroll)
        return false;
    m_parts->scroll = scroll;
    // Scrolled back from the end, what streams in next stays below, where the bar shows it;
    // scrolled down to the end of streamed text, the view keeps to it again.
    m_parts->following = m_parts->streamed && scroll >= most - 0.5;
    return true;
}

bool CardItem::followsEnd() const
{
    return m_parts->following;
}

QRectF CardItem::scrollBar() const
{
    if (!scrolls())
        return {};
    const QRectF& viewport = m_parts->viewport;
    const double barHeight = std::max(viewport.height() * viewport.height() / m_parts->blocksHeight, 24.0);
    const double travel = viewport.height() - barHeight;
    const double most = m_parts->blocksHeight - viewport.height();
    const double top = viewport.top() + travel * (most > 0 ? m_parts->scroll / most : 0);
    // In the card's padding, on the side the lines end.
    const double left = m_parts->fromRight ? viewport.left() - 16 : viewport.right() + 12;
    return {left, top, 4, barHeight};
}

QSizeF CardItem::measure(double width, const ViewEnv& env)
{
    // Title, blocks and hints, 12 apart; the blocks as one run, themselves 12 apart.
    double blocks = 0;
    bool any = false;
    for (const auto& item : m_parts->blocks.live()) {
        const QSizeF size = item->measure(width, env);
        if (size.height() > 0 || size.width() > 0) {
            blocks += (any ? blockSpacing : 0) + size.height();
            any = true;
        }
    }
    double rest = 0;
    int parts = any ? 1 : 0;
    if (m_parts->showsTitle) {
        rest += m_parts->title.height(width);
        ++parts;
    }
    if (!m_parts->hints.empty()) {
        rest += hintsHeight();
        ++parts;
    }
    rest += std::max(parts - 1, 0) * blockSpacing;
    if (any && rest + blocks > m_parts->limit)
        blocks = std::min(blocks, std::max(m_parts->limit - rest, smallestViewport));
    return {width, rest + blocks};
}

void CardItem::place(const QRectF& rect, const ViewEnv& env)
{
    m_frame = rect;
    double y = rect.top();
    if (m_parts->showsTitle) {
        const double h = m_parts->title.height(rect.width());
        m_parts->titleRect = QRectF(rect.left(), y, rect.width(), h);
        y += h + blockSpacing;
    }
    // Each block's size; a height of -1 for one that takes no room.
    std::vector<QSizeF> sizes;
    double blocks = 0;
    bool any = false;
    for (const auto& item : m_parts->blocks.live()) {
        const QSizeF size = item->measure(rect.width(), env);
        const bool takesRoom = size.height() > 0 || size.width() > 0;
        sizes.emplace_back(size.width(), takesRoom ? size.height() : -1);
        if (takesRoom) {
            blocks += (any ? blockSpacing : 0) + size.height();
            any = true;
        }
    }
    const double hints = m_parts->hints.empty() ? 0 : hintsHeight() + (any || m_parts->showsTitle ? blockSpacing : 0);
    if (!any && m_parts->showsTitle)
        y -= blockSpacing;
    // The blocks take what the title and the hints leave of the rect; the rest of them scrolls.
    const double room = std::max(rect.bottom() - y - hints, 0.0);
    const double shown = any ? std::min(blocks, room) : 0;
    m_parts->blocksHeight = blocks;
    m_parts->viewport = QRectF(rect.left(), y, rect.width(), shown);
    m_parts->scroll = m_parts->following ? std::max(blocks - shown, 0.0)
                                          : std::clamp(m_parts->scroll, 0.0, std::max(blocks - shown, 0.0));
    m_parts->fromRight = env.rightToLeft;
    ViewEnv inside = env;
    if (scrolls())
        inside.shownArea = m_parts->viewport;
    double top = y - m_parts->scroll;
    bool first = true;
    std::size_t i = 0;
    for (const auto& item : m_parts->blocks.live()) {
        const QSizeF size = sizes[i++];
        if (size.height() < 0) {
            item->place(QRectF(rect.left(), top, 0, 0), inside);
            continue;
        }
        if (!first)
            top += blockSpacing;
        first = false;
        const double left = env.rightToLeft ? rect.right() - size.width() : rect.left();
        item->place(QRectF(QPointF(left, top), size), inside);
        top += size.height();
    }
    if (!m_parts->hints.empty())
        m_parts->hintsRect = QRectF(rect.left(), y + shown + (hints - hintsHeight()), rect.width(), hintsHeight());
}

void CardItem::paint(QPainter& painter, const ViewEnv& env)
{
    const double change = m_parts->titleChange.value();
    if (change < 1 && !m_parts->oldTitle.text().isEmpty()) {
        painter.save();
        painter.setOpacity(painter.opacity() * (1 - change));
        m_parts->oldTitle.paint(painter, QRectF(m_frame.topLeft(), QSizeF(m_frame.width(), m_parts->oldTitle.height(m_frame.width()))),
            Qt::white);
        painter.restore();
    }
    if (m_parts->showsTitle) {
        painter.save();
        painter.setOpacity(painter.opacity() * change);
        m_parts->title.paint(painter, m_parts->titleRect, Qt::white, env.rightToLeft);
        painter.restore();
    }
    if (scrolls()) {
        // Only the rows in sight are drawn: a list of thousands costs what its shown part does.
        const QRectF& viewport = m_parts->viewport;
        painter.save();
        painter.setClipRect(viewport, Qt::IntersectClip);
        m_parts->blocks.paint(painter, env, viewport);
        painter.restore();
        // Where the shown part lies in all of the blocks, beside them in the card's padding.
        paint::fillCapsule(painter, scrollBar(), paint::white(0.3));
    } else {
        m_parts->blocks.paint(painter, env);
    }
    if (m_parts->hints.empty())
        return;
    // Right to left the row runs from the right edge: the first hint there, each cap to the
    // right of its label.
    const bool fromRight = env.rightToLeft;
    double x = fromRight ? m_parts->hintsRect.right() : m_parts->hintsRect.left();
    const QFont labelFont = paint::font(12);
    for (const auto& key : m_parts->hints) {
        const QString caps = QString::fromStdString(key.combo.symbol());
        const double capWidth = painters::keycapSize(caps).width();
        painters::keycap(painter, QPointF(fromRight ? x - capWidth : x, m_parts->hintsRect.top()), caps);
        x += fromRight ? -(capWidth + 6) : capWidth + 6;
        const QString label = qs(*key.label);
        const double w = std::ceil(paint::textWidth(label, labelFont));
        paint::text(painter, QRectF(fromRight ? x - w - 1 : x, m_parts->hintsRect.top(), w + 1, m_parts->hintsRect.height()),
            label, labelFont, paint::white(0.75), (fromRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        x += fromRight ? -(w + 14) : w + 14;
    }
}

bool CardItem::step(double seconds)
{
    const bool blocks = m_parts->blocks.step(seconds);
    const bool title = m_parts->titleChange.step(seconds);
    return ViewItem::step(seconds) || blocks || title;
}

std::optional<double> CardItem::clockPeriod() const
{
    return m_parts->blocks.clockPeriod();
}

ViewItem* CardItem::itemAt(QPointF point)
{
    // A block scrolled out of sight takes no pointer.
    if (scrolls() && !m_parts->viewport.contains(point))
        return nullptr;
    return m_parts->blocks.itemAt(point);
}

void CardItem::forEachChild(const std::function<void(ViewItem&)>& visit)
{
    m_parts->blocks.forEach(visit);
}

void CardItem::accessibleParts(std::vector<AccessiblePart>& parts, const std::string& prefix)
{
    const std::string inside = prefix + identity() + "/";
    if (m_parts->showsTitle && !m_parts->title.text().isEmpty())
        parts.push_back({inside + "title", AccessiblePart::Kind::text, m_parts->title.text(), {}, m_parts->titleRect, this});
    for (const auto& block : m_parts->blocks.live())
        if (!block->isLeaving())
            block->accessibleParts(parts, inside);
    // A hint reads as its keys and what they do: "Ctrl+N: New question".
    for (std::size_t i = 0; i < m_parts->hints.size(); ++i) {
        const auto& key = m_parts->hints[i];
        parts.push_back({inside + "hint." + std::to_string(i), AccessiblePart::Kind::hint,
            QString::fromStdString(key.combo.symbol()) + QStringLiteral(": ") + qs(*key.label), {}, m_parts->hintsRect, this});
    }
}

} // namespace tessellon::app
