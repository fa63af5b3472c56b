// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/PageBlocks.h"

#include "Tessellon/Stats/SeriesColor.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QStaticText>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessellon::stats {

namespace {

constexpr double noticeFontSize = 14;
constexpr double noticeSymbol = 16;
constexpr double noticeGap = 12;
constexpr double noticeEdge = 18;
constexpr double noticeVertical = 16;
constexpr double closeSide = 30;
constexpr double closeEdge = 10;
// A tile's side padding: 16 cut "Focus blocks (25m+)" in the window's default width.
constexpr double tileSide = 12;

QColor tertiary(const QPalette& palette)
{
    return primaryColor(palette, 0.3);
}

// The panel of a card: the surface with the content padded inside, of a fixed height.
class CardPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintSurface(painter, QRectF(rect()), palette());
    }
};

} // namespace

QFont pageFont(double pixels, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(int(pixels + 0.5));
    font.setWeight(weight);
    return font;
}

QFont figureFont(double pixels, QFont::Weight weight)
{
    // WORKAROUND: Qt 6.4 cannot ask for tabular figures (font features came with 6.7); the
    // fallback face's digits are of one width already.
    return pageFont(pixels, weight);
}

QColor orangeTint()
{
    return QColor(0xff, 0x95, 0x00);
}

QColor blueTint()
{
    return QColor(0x00, 0x7a, 0xff);
}

void paintSurface(QPainter& painter, const QRectF& rect, const QPalette& palette)
{
    const QColor fill = primaryColor(palette, 0.05);
    const QRect whole = rect.toRect();
    const int corner = int(std::ceil(surfaceRadius));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.setRenderHint(QPainter::Antialiasing);
    if (QRectF(whole) != rect || whole.width() < 2 * corner || whole.height() < 2 * corner
        || painter.transform().type() > QTransform::TxTranslate) {
        painter.drawRoundedRect(rect, surfaceRadius, surfaceRadius);
        painter.restore();
        return;
    }
    // Qt's raster engine hands a translucent fill of a hundred rows or more to the shared thread
    // pool and waits for it, which costs a first paint more than the fill. Short bands stay on this
    // thread and give the same pixels: the straight parts are whole pixels, and each corner is a
    // small rounded square with the same corner, clipped to it (a shape as wide as the surface
    // costs its whole width to rasterise).
    constexpr int band = 40;
    const int middleEnd = whole.bottom() + 1 - corner;
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int y = whole.top() + corner; y < middleEnd; y += band)
        painter.fillRect(QRect(whole.left(), y, whole.width(), std::min(band, middleEnd - y)), fill);
    const int between = whole.width() - 2 * corner;
    for (const int y : {whole.top(), middleEnd})
        if (between > 0)
            painter.fillRect(QRect(whole.left() + corner, y, between, corner), fill);
    painter.setRenderHint(QPainter::Antialiasing);
    const int wide = std::min(whole.width(), 2 * corner + 2);
    const int high = std::min(whole.height(), 2 * corner + 2);
    for (const bool top : {true, false}) {
        const int y = top ? whole.top() : middleEnd;
        const int shapeTop = top ? whole.top() : whole.bottom() + 1 - high;
        for (const bool left : {true, false}) {
            const int x = left ? whole.left() : whole.right() + 1 - corner;
            const int shapeLeft = left ? whole.left() : whole.right() + 1 - wide;
            painter.save();
            painter.setClipRect(QRect(x, y, corner, corner), Qt::IntersectClip);
            painter.drawRoundedRect(QRectF(shapeLeft, shapeTop, wide, high), surfaceRadius, surfaceRadius);
            painter.restore();
        }
    }
    painter.restore();
}

namespace {

struct ShapedKey {
    QString font;
    QString text;
    double width; // to elide to; below 0 not elided

    friend bool operator==(const ShapedKey&, const ShapedKey&) = default;
};

size_t qHash(const ShapedKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.font, key.text, key.width);
}

struct Shaped {
    QStaticText text;
    QSizeF size; // the line's advance and height, the font's leading left out as drawText does
};

// What is kept for a font, a text and a width, made by `make` from the font's metrics the first time.
template <typename Value, typename Make>
const Value& keptFor(QHash<ShapedKey, Value>& kept, const QFont& font, const QString& text, double width, Make make)
{
    // Texts that change (times "ago", figures) would otherwise pile up.
    if (kept.size() > 4096)
        kept.clear();
    ShapedKey key{font.key(), text, width};
    auto found = kept.find(key);
    if (found == kept.end())
        found = kept.insert(std::move(key), make(QFontMetricsF(font)));
    return *found;
}

const Shaped& shapedText(const QFont& font, const QString& text, double elideWidth)
{
    static QHash<ShapedKey, Shaped> kept;
    return keptFor(kept, font, text, elideWidth, [&](const QFontMetricsF& metrics) {
        Shaped made{QStaticText(elideWidth >= 0 ? metrics.elidedText(text, Qt::ElideRight, elideWidth) : text), {}};
        made.text.setTextFormat(Qt::PlainText);
        made.text.prepare(QTransform(), font);
        made.size = QSizeF(made.text.size().width(), metrics.height());
        return made;
    });
}

// A text's advance (width below 0), or the text cut to a width.
struct Measured {
    double advance = 0;
    QString elided;
};

const Measured& measured(const QFont& font, const QString& text, double width)
{
    static QHash<ShapedKey, Measured> kept;
    return keptFor(kept, font, text, width, [&](const QFontMetricsF& metrics) {
        Measured made;
        if (width < 0)
            made.advance = metrics.horizontalAdvance(text);
        else
            made.elided = metrics.elidedText(text, Qt::ElideRight, width);
        return made;
    });
}

} // namespace

double shapedAdvance(const QFont& font, const QString& text)
{
    return measured(font, text, -1).advance;
}

QString shapedElided(const QFont& font, const QString& text, double width)
{
    return measured(font, text, std::max(0.0, width)).elided;
}

void drawShaped(QPainter& painter, const QRectF& rect, int flags, const QString& text, bool elide)
{
    if (text.isEmpty())
        return;
    const Shaped& shaped = shapedText(painter.font(), text, elide ? std::max(0.0, rect.width()) : -1);
    const QSizeF size = shaped.size;
    double x = rect.left();
    if (flags & Qt::AlignRight)
        x = rect.right() - size.width();
    else if (flags & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - size.width()) / 2;
    double y = rect.top();
    if (flags & Qt::AlignBottom)
        y = rect.bottom() - size.height();
    else if (flags & Qt::AlignVCenter)
        y = rect.top() + (rect.height() - size.height()) / 2;
    painter.drawStaticText(QPointF(x, y), shaped.text);
}

WrappedLines::WrappedLines(const QString& text, const QFont& font)
    : m_layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator), font)
    , m_leading(QFontMetricsF(font).leading())
{
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(QGuiApplication::layoutDirection());
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
}

double WrappedLines::layOut(double width)
{
    width = std::max(0.0, width);
    if (width == m_width)
        return m_height;
    // As drawText: each line starts on a whole pixel, its height unrounded.
    double height = -m_leading;
    double widest = 0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(width);
        height = std::ceil(height + m_leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        widest = std::max(widest, line.naturalTextWidth());
    }
    m_layout.endLayout();
    m_width = width;
    m_height = m_layout.lineCount() > 0 ? height : QFontMetricsF(m_layout.font()).height();
    m_widest = widest;
    return m_height;
}

void WrappedLines::draw(QPainter& painter, const QRectF& rect)
{
    layOut(rect.width());
    // drawText clips only what does not fit, a word wider than the rect or lines below it.
    const bool clip = !rect.contains(QRectF(rect.topLeft(), QSizeF(m_widest, m_height)));
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    for (int i = 0; i < m_layout.lineCount(); ++i)
        m_layout.lineAt(i).draw(&painter, rect.topLeft());
    if (clip)
        painter.restore();
}

void paintDivider(QPainter& painter, double left, double right, double top, const QPalette& palette)
{
    painter.fillRect(QRectF(left, top, right - left, 1), primaryColor(palette, 0.12));
}

void paintPlaceholder(QPainter& painter, const QRectF& rect, const QString& text, const QPalette& palette)
{
    painter.setFont(pageFont(13));
    painter.setPen(secondaryColor(palette));
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, text);
}

QString unreadableActivityText(const QString& error)
{
    return QStringLiteral("Tessellon can't read its activity database, so the figures here may be missing or out of date: ") + error;
}

QString pendingFigureText(bool failed)
{
    return failed ? QStringLiteral("\u2013") : QStringLiteral("\u2026");
}

void announceChange(QObject& object, QAccessible::Event change)
{
    QAccessibleEvent event(&object, change);
    QAccessible::updateAccessibility(&event);
}

void paintSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color)
{
    app::SymbolSet::standard().paint(painter, rect, symbol.toStdString(), color);
}

PageColumn::PageColumn(QWidget* parent)
    : QWidget(parent)
{
}

void PageColumn::seeThroughUntilPainted()
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PageColumn::paintEvent(QPaintEvent* event)
{
    // While see-through the window's background is already painted beneath: filling it again
    // only costs the page's largest paint a second pass over every pixel.
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().brush(backgroundRole()));
    }
    // Opaque from now on; setting the attribute asks for no paint.
    if (!testAttribute(Qt::WA_OpaquePaintEvent))
        setAttribute(Qt::WA_OpaquePaintEvent);
}

Spinner::Spinner(int side, const QString& accessibleName, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    setAccessibleName(accessibleName);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent*)
{
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(secondaryColor(palette()), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
}

HeaderButton::HeaderButton(const QString& title, std::optional<QString> detail, QWidget* parent)
    : QAbstractButton(parent)
    , m_detail(std::move(detail))
{
    setText(title);
    setAccessibleName(m_detail ? title + QStringLiteral(", ") + *m_detail : title);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize HeaderButton::sizeHint() const
{
    const QFontMetricsF title(pageFont(13, QFont::DemiBold));
    return {int(std::ceil(title.horizontalAdvance(text()))) + 80, int(std::ceil(title.height())) + 2};
}

void HeaderButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double x = 0;
    const double middle = height() / 2.0;
    const auto draw = [&](const QString& part, const QFont& font, const QColor& color) {
        const double advance = shapedAdvance(font, part);
        painter.setFont(font);
        painter.setPen(color);
        drawShaped(painter, QRectF(x, 0, advance + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, part);
        x += advance + 6;
    };
    draw(text(), pageFont(13, QFont::DemiBold), primaryColor(palette()));
    if (m_detail)
        draw(*m_detail, pageFont(13), secondaryColor(palette()));
    const QColor chevron = underMouse() ? secondaryColor(palette()) : tertiary(palette());
    paintSymbol(painter, QRectF(x, middle - 5, 10, 10), QStringLiteral("chevron.right"), chevron);
    if (hasFocus()) {
        painter.setPen(QPen(blueTint(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}

bool HeaderButton::event(QEvent* event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}

Tile::Tile(QString value, QString label, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFigure(std::move(value), std::move(label));
}

void Tile::setFigure(QString value, QString label)
{
    m_value = std::move(value);
    m_label = std::move(label);
    setAccessibleName(m_label + QStringLiteral(": ") + m_value);
    m_sizeHint.reset();
    updateGeometry();
    update();
}

QSize Tile::sizeHint() const
{
    if (!m_sizeHint) {
        const QFontMetricsF label(pageFont(12));
        const QFontMetricsF value(figureFont(24, QFont::DemiBold));
        const double width = std::max(label.horizontalAdvance(m_label), value.horizontalAdvance(m_value));
        m_sizeHint = QSize(int(std::ceil(width + 2 * tileSide)), int(std::ceil(label.height() + 4 + value.height())) + 32);
    }
    return *m_sizeHint;
}

void Tile::changeEvent(QEvent* event)
{
    // The fonts follow the application's.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        m_sizeHint.reset();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

QSize Tile::minimumSizeHint() const
{
    return {60, sizeHint().height()};
}

void Tile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), palette());
    const QFont labelFont = pageFont(12);
    const QFont valueFont = figureFont(24, QFont::DemiBold);
    const QFontMetricsF label(labelFont);
    const QFontMetricsF value(valueFont);
    const double inner = width() - 2 * tileSide;
    painter.setFont(labelFont);
    painter.setPen(secondaryColor(palette()));
    drawShaped(painter, QRectF(tileSide, 16, inner, label.height()), Qt::AlignLeft | Qt::AlignVCenter, m_label, true);
    painter.setFont(valueFont);
    painter.setPen(primaryColor(palette()));
    drawShaped(painter, QRectF(tileSide, 16 + label.height() + 4, inner, value.height()), Qt::AlignLeft | Qt::AlignVCenter, m_value, true);
}

Card::Card(const QString& title, std::optional<QString> detail, int height, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_header(new HeaderButton(title, std::move(detail), this))
    , m_content(content)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_header);
    auto* panel = new CardPanel(this);
    panel->setFixedHeight(height);
    auto* inside = new QVBoxLayout(panel);
    inside->setContentsMargins(padding, padding, padding, padding);
    inside->setSpacing(0);
    content->setParent(panel);
    inside->addWidget(content);
    column->addWidget(panel);
    connect(m_header, &QAbstractButton::clicked, this, &Card::opened);
}

// The notice's own button: it paints nothing, the notice paints the row under it.
class NoticeButton : public QAbstractButton {
public:
    explicit NoticeButton(Notice* notice)
        : QAbstractButton(notice)
    {
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(blueTint(), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), surfaceRadius - 1, surfaceRadius - 1);
    }
};

namespace {

class CloseButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    QSize sizeHint() const override { return {int(closeSide), int(closeSide)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, QRectF(rect()).adjusted(10, 10, -10, -10), QStringLiteral("xmark"), secondaryColor(palette()));
    }
};

} // namespace

Notice::Notice(const QString& symbol, QColor tint, const QString& text, std::optional<QString> action, bool colored,
    bool dismissible, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_tint(tint)
    , m_text(text)
    , m_action(std::move(action))
    , m_colored(colored)
    , m_button(new NoticeButton(this))
    , m_lines(text, pageFont(noticeFontSize))
{
    m_button->setAccessibleName(m_action ? text + QStringLiteral(" ") + *m_action : text);
    connect(m_button, &QAbstractButton::clicked, this, &Notice::performed);
    if (dismissible) {
        m_close = new CloseButton(this);
        m_close->setAccessibleName(QStringLiteral("Don't show this again"));
        m_close->setToolTip(QStringLiteral("Don't show this again"));
        m_close->setFocusPolicy(Qt::TabFocus);
        connect(m_close, &QAbstractButton::clicked, this, &Notice::dismissed);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

double Notice::textWidth(double width) const
{
    double used = noticeEdge + noticeSymbol + noticeGap + noticeGap;
    if (m_action) {
        if (m_actionWidth < 0)
            m_actionWidth = QFontMetricsF(pageFont(noticeFontSize)).horizontalAdvance(*m_action);
        used += m_actionWidth;
    } else {
        used += 10;
    }
    used += m_close ? closeEdge + closeSide + closeEdge : noticeEdge;
    return std::max(40.0, width - used);
}

double Notice::textHeight(int width) const
{
    // A layout settling asks the same few widths again and again, and each answer wraps the text.
    for (const auto& [known, height] : m_textHeights)
        if (known == width)
            return height;
    const double height = m_lines.layOut(textWidth(width));
    if (m_textHeights.size() >= 8)
        m_textHeights.erase(m_textHeights.begin());
    m_textHeights.emplace_back(width, height);
    return height;
}

int Notice::heightForWidth(int width) const
{
    return int(std::ceil(std::max(textHeight(width), noticeSymbol) + 2 * noticeVertical));
}

QSize Notice::sizeHint() const
{
    return {480, heightForWidth(480)};
}

void Notice::resizeEvent(QResizeEvent*)
{
    const int buttonWidth = m_close ? int(width() - closeEdge - closeSide) : width();
    m_button->setGeometry(0, 0, buttonWidth, height());
    if (m_close)
        m_close->setGeometry(int(width() - closeEdge - closeSide), int((height() - closeSide) / 2), int(closeSide), int(closeSide));
}

void Notice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_colored ? m_tint : primaryColor(palette());
    fill.setAlphaF(m_colored ? 0.14f : float(primaryColor(palette()).alphaF() * 0.05));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), surfaceRadius, surfaceRadius);

    const QFont font = pageFont(noticeFontSize);
    const double left = noticeEdge + noticeSymbol + noticeGap;
    const double wide = textWidth(width());
    const double high = textHeight(width());
    paintSymbol(painter, QRectF(noticeEdge, (height() - noticeSymbol) / 2, noticeSymbol, noticeSymbol), m_symbol, m_tint);
    painter.setFont(font);
    painter.setPen(primaryColor(palette()));
    m_lines.draw(painter, QRectF(left, (height() - high) / 2, wide, high + 1));
    const double end = m_close ? width() - closeEdge - closeSide - closeEdge : width() - noticeEdge;
    if (m_action) {
        painter.setPen(blueTint());
        painter.drawText(QRectF(0, 0, end, height()), Qt::AlignRight | Qt::AlignVCenter, *m_action);
    } else {
        paintSymbol(painter, QRectF(end - 10, (height() - 10) / 2, 10, 10), QStringLiteral("chevron.right"), tertiary(palette()));
    }
}

} // namespace tessellon::stats

#include "moc_PageBlocks.cpp"
