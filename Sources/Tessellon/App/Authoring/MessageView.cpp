// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/MessageView.h"

#include "IslandSpec/InlineMarkdown.h"
#include "Platform/Applications.h"
#include "Tessellon/App/Authoring/LogoGlyph.h"
#include "Tessellon/App/MainWindow/SidebarModel.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tessellon::app {

namespace {

using Message = agents::Conversation::Message;

constexpr int bubblePaddingX = 12;
constexpr int bubblePaddingY = 8;
constexpr int spacing = 6;
constexpr int logoSide = 16;
constexpr int warningSymbol = 14;

const QString thinking = QStringLiteral("Thinking\u2026");

QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

class WarningSymbol : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, QRectF(rect()), QStringLiteral("exclamationmark.triangle"), tintColor(Tint::orange));
    }
};

// The label of a message's text. An agent's reply is drawn from the document the view measured
// it in, already laid out at the label's width: the label's own would be filled and laid out
// again at every paint of a streaming reply. Selecting, the keyboard's cursor and links stay the
// label's, which fills its own document when they are first used.
class ReplyLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Null for text the label draws itself.
    void setLaidOut(QTextDocument* document)
    {
        m_laidOut = document;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!m_laidOut || hasFocus() || hasSelectedText()) {
            QLabel::paintEvent(event);
            return;
        }
        // Measuring at another width (a size hint) leaves the document laid out there.
        if (m_laidOut->textWidth() != width())
            m_laidOut->setTextWidth(width());
        QPainter painter(this);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
        context.clip = QRectF(event->rect());
        painter.setClipRect(event->rect());
        m_laidOut->documentLayout()->draw(&painter, context);
    }

private:
    QTextDocument* m_laidOut = nullptr;
};

} // namespace

MessageView::MessageView(platform::Applications* opener, QWidget* parent)
    : QWidget(parent)
    , m_opener(opener)
    , m_text(new ReplyLabel(this))
    , m_working(new QWidget(this))
    , m_logo(new LogoGlyph(m_working))
    , m_tool(new QLabel(m_working))
    , m_warning(new QWidget(this))
    , m_warningText(new QLabel(m_warning))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_text->setFont(systemFont(13));
    m_text->setWordWrap(true);
    m_agentText.setDefaultFont(m_text->font());
    m_agentText.setDocumentMargin(0);
    m_agentText.setUndoRedoEnabled(false);
    QTextOption wrapping = m_agentText.defaultTextOption();
    wrapping.setWrapMode(QTextOption::WordWrap);
    m_agentText.setDefaultTextOption(wrapping);
    m_text->setOpenExternalLinks(false);
    connect(m_text, &QLabel::linkActivated, this, [this](const QString& address) { openLink(address); });
    connect(m_text, &QLabel::linkHovered, this, [this](const QString& address) {
        // The address a click would open, never hidden behind its text.
        m_text->setToolTip(address);
        if (address.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(QCursor::pos(), address, m_text);
    });

    m_logo->move(0, 0);
    m_tool->setFont(systemFont(12));
    m_tool->setTextFormat(Qt::PlainText);
    setTextColor(m_tool, secondaryColor(this));

    auto* symbol = new WarningSymbol(m_warning);
    symbol->setGeometry(0, 1, warningSymbol, warningSymbol);
    symbol->setAccessibleName(QStringLiteral("Warning"));
    m_warningText->setFont(systemFont(12));
    m_warningText->setTextFormat(Qt::PlainText);
    m_warningText->setWordWrap(true);
    m_warningText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(m_warningText, tintColor(Tint::orange));

    setMessage(Message{});
}

void MessageView::setMessage(const Message& message)
{
    const bool first = m_text->text().isNull();
    if (!first && message == m_message)
        return;
    m_message = message;
    m_userTextWidth = -1;
    m_heightWidth = -1;
    m_bubbleWidth = -1;
    m_textWidth = -1;
    if (isUser()) {
        // Exactly as typed.
        m_text->setTextFormat(Qt::PlainText);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_text->setText(qs(message.text));
        static_cast<ReplyLabel*>(m_text)->setLaidOut(nullptr);
        m_text->setAccessibleName(qs(message.text));
        m_text->setVisible(true);
        m_working->setVisible(false);
        m_warning->setVisible(false);
    } else {
        QString shown;
        for (const auto& run : spec::parseInlineMarkdown(message.text))
            shown += qs(run.text);
        m_text->setTextFormat(Qt::RichText);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
            | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        const QString html = qs(spec::inlineMarkdownHTML(message.text));
        m_text->setText(html);
        m_agentText.setHtml(html);
        static_cast<ReplyLabel*>(m_text)->setLaidOut(&m_agentText);
        m_text->setAccessibleName(shown);
        m_text->setVisible(!message.text.empty());
        const bool working = message.status == Message::Status::Working;
        const QString tool = message.tool ? qs(*message.tool) : thinking;
        m_tool->setAccessibleName(tool);
        m_tool->setToolTip(tool);
        m_working->setVisible(working);
        m_warning->setVisible(message.error.has_value());
        m_warningText->setText(message.error ? qs(*message.error) : QString());
        m_warningText->setAccessibleName(m_warningText->text());
    }
    setAccessibleName(isUser() ? QStringLiteral("You") : QStringLiteral("Agent"));
    updateGeometry();
    place();
    update();
}

bool MessageView::openLink(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || !spec::isOpenableAddress(address.toStdString())
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return false;
    if (!m_opener)
        return false;
    return m_opener->openUrl(url);
}

double MessageView::userTextWidth() const
{
    if (m_userTextWidth >= 0)
        return m_userTextWidth;
    const QFontMetricsF metrics(m_text->font());
    double widest = 0;
    for (const QString& line : m_text->text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    m_userTextWidth = std::ceil(widest) + 1;
    return m_userTextWidth;
}

QRect MessageView::bubbleRect(int width) const
{
    if (width == m_bubbleWidth)
        return m_bubble;
    const int textWidth = std::max(1, std::min(static_cast<int>(userTextWidth()), width - 2 * bubblePaddingX));
    const int textHeight = m_text->heightForWidth(textWidth);
    const int bubbleWidth = textWidth + 2 * bubblePaddingX;
    m_bubbleWidth = width;
    m_bubble = QRect(width - bubbleWidth, 0, bubbleWidth, textHeight + 2 * bubblePaddingY);
    return m_bubble;
}

int MessageView::heightForWidth(int width) const
{
    if (isUser())
        return bubbleRect(width).height();
    if (width == m_heightWidth)
        return m_height;
    m_heightWidth = width;
    m_height = measuredHeight(width);
    return m_height;
}

int MessageView::textHeight(int width) const
{
    if (width != m_textWidth) {
        m_textWidth = width;
        m_agentText.setTextWidth(width);
        m_textHeight = static_cast<int>(std::ceil(m_agentText.size().height()));
    }
    return m_textHeight;
}

int MessageView::measuredHeight(int width) const
{
    int y = 0;
    int pieces = 0;
    if (!m_text->isHidden()) {
        y += textHeight(width);
        ++pieces;
    }
    if (!m_working->isHidden()) {
        y += std::max(logoSide, m_tool->sizeHint().height());
        ++pieces;
    }
    if (!m_warning->isHidden()) {
        y += std::max(warningSymbol + 2, m_warningText->heightForWidth(std::max(1, width - warningSymbol - 6)));
        ++pieces;
    }
    return y + std::max(0, pieces - 1) * spacing;
}

QSize MessageView::sizeHint() const
{
    // Once laid out, at its own width: the list asks for the hint at every change of a streaming
    // reply, and measuring at another width would lay the whole reply out twice.
    const int width = testAttribute(Qt::WA_Resized) && this->width() > 0 ? this->width() : 340;
    return {width, heightForWidth(width)};
}

QSize MessageView::minimumSizeHint() const
{
    return {60, 0};
}

void MessageView::resizeEvent(QResizeEvent* event)
{
    place();
    // The hint follows the width; the list keeps the one it was given until told.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

void MessageView::place()
{
    const int width = this->width();
    if (isUser()) {
        const QRect bubble = bubbleRect(width);
        m_text->setGeometry(bubble.adjusted(bubblePaddingX, bubblePaddingY, -bubblePaddingX, -bubblePaddingY));
        return;
    }
    int y = 0;
    if (!m_text->isHidden()) {
        const int height = textHeight(width);
        m_text->setGeometry(0, y, width, height);
        y += height + spacing;
    }
    if (!m_working->isHidden()) {
        const int height = std::max(logoSide, m_tool->sizeHint().height());
        m_working->setGeometry(0, y, width, height);
        m_logo->move(0, (height - logoSide) / 2);
        const int toolWidth = std::max(0, width - logoSide - spacing);
        // One line, cut short.
        m_tool->setText(m_tool->fontMetrics().elidedText(m_tool->accessibleName(), Qt::ElideRight, toolWidth));
        m_tool->setGeometry(logoSide + spacing, 0, toolWidth, height);
        y += height + spacing;
    }
    if (!m_warning->isHidden()) {
        const int textWidth = std::max(1, width - warningSymbol - spacing);
        const int height = std::max(warningSymbol + 2, m_warningText->heightForWidth(textWidth));
        m_warning->setGeometry(0, y, width, height);
        m_warningText->setGeometry(warningSymbol + spacing, 0, textWidth, height);
    }
}

void MessageView::paintEvent(QPaintEvent*)
{
    if (!isUser())
        return;
    // Drawn again at each frame of a streaming reply, as the list scrolls to its end.
    QPainter painter(this);
    const QColor fill = primaryColor(this, 0.08);
    m_bubbleShape.draw(painter, bubbleRect(width()), {static_cast<double>(fill.rgba())},
        [&](QPainter& onImage, const QRectF& area) {
            onImage.setRenderHint(QPainter::Antialiasing);
            QPainterPath bubble;
            bubble.addRoundedRect(area, 10, 10);
            onImage.fillPath(bubble, fill);
        });
}

} // namespace tessellon::app

#include "moc_MessageView.cpp"
