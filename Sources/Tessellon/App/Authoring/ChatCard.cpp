// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/ChatCard.h"

#include "Tessellon/App/Authoring/MessageField.h"
#include "Tessellon/App/Authoring/MessageView.h"
#include "Tessellon/App/Authoring/TrailingIcon.h"
#include "Tessellon/App/Authoring/WidgetChat.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Widgets/Island/PaintBands.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

const QString hintText = QStringLiteral("Say what to change, like what it shows or when it appears.");

// The connect card: a plain button (no chrome) whose whole rectangle takes the click.
class ConnectCard : public QAbstractButton {
public:
    bool showsFocus() const { return m_keyboardFocus && hasFocus(); }

    explicit ConnectCard(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // A button's role would give its labels the button text colour, not the card's own.
        setBackgroundRole(QPalette::Window);
        setForegroundRole(QPalette::WindowText);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A ring only for focus that came from the keyboard.
        if (!showsFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusOutEvent(event);
        update();
    }

private:
    bool m_keyboardFocus = false;
};

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

} // namespace

ChatCard::ChatCard(WidgetChat& chat, const QString& placeholder, std::optional<agents::AgentInfo> agent,
    std::vector<AgentLogoStack::Logo> logos, const QString& verb, platform::Applications* opener, QWidget* parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_agent(std::move(agent))
    , m_verb(verb)
    , m_opener(opener)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 18, 18, 18);
    outer->setSpacing(12);

    // Connect card.
    m_connectCard = new ConnectCard(this);
    const QString sentence = QStringLiteral("Connect a coding agent to ") + verb.toLower() + QStringLiteral(" widgets");
    m_connectCard->setAccessibleName(sentence);
    m_connectCard->setAccessibleDescription(QStringLiteral("Open Agent Settings"));
    auto* connectColumn = new QVBoxLayout(m_connectCard);
    connectColumn->setSpacing(18);
    connectColumn->addStretch(1);
    auto* logosView = new AgentLogoStack(std::move(logos), true, m_connectCard);
    connectColumn->addWidget(logosView, 0, Qt::AlignHCenter);
    m_connectSentence = plainLabel(sentence, systemFont(13, QFont::DemiBold), m_connectCard);
    m_connectSentence->setAlignment(Qt::AlignHCenter);
    m_connectSentence->setWordWrap(true);
    connectColumn->addWidget(m_connectSentence);
    auto* settings = new TrailingIcon(QStringLiteral("Open Agent Settings"), QStringLiteral("arrow.right"), m_connectCard);
    settings->setFont(systemFont(12));
    settings->setColor(secondaryColor(this));
    connectColumn->addWidget(settings, 0, Qt::AlignHCenter);
    connectColumn->addStretch(1);
    for (QWidget* child : m_connectCard->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_connectCard, &QAbstractButton::clicked, this, &ChatCard::connectAgent);
    outer->addWidget(m_connectCard, 1);

    // Chat.
    m_chatPane = new QWidget(this);
    auto* column = new QVBoxLayout(m_chatPane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = plainLabel(QString(), systemFont(13, QFont::DemiBold), m_chatPane);
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    m_newChat = new TessButton(QStringLiteral("New Chat"), m_chatPane);
    m_newChat->setControlSize(TessButton::ControlSize::small);
    m_newChat->setAccessibleName(QStringLiteral("New Chat"));
    connect(m_newChat, &QAbstractButton::clicked, this, [this] { m_chat.reset(); });
    header->addWidget(m_newChat, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_list = new QScrollArea(m_chatPane);
    m_list->setAccessibleName(QStringLiteral("Messages"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar's room is kept from the start and the bar shown only when there is something to
    // scroll: its coming would narrow every row and lay the whole transcript out again.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Painted again at every frame while a reply streams: in short strips (PaintBands.h).
    m_list->verticalScrollBar()->setStyle(bandedScrollBarStyle());
    m_list->verticalScrollBar()->setVisible(false);
    m_list->setMinimumHeight(200);
    m_list->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(content);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(10);
    m_hint = plainLabel(hintText, systemFont(13), content);
    m_hint->setWordWrap(true);
    QPalette hintPalette = m_hint->palette();
    hintPalette.setColor(QPalette::WindowText, secondaryColor(this));
    m_hint->setPalette(hintPalette);
    m_rowsLayout->addWidget(m_hint);
    auto* end = new QWidget(content);
    end->setObjectName(QStringLiteral("end"));
    end->setFixedHeight(1);
    m_rowsLayout->addWidget(end);
    m_rowsLayout->addStretch(1);
    m_list->setWidget(content);
    column->addWidget(m_list, 1);
    // Rows settle over several layout passes (wrapping follows the width), so the end is kept in
    // view until the user scrolls.
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
        m_list->verticalScrollBar()->setVisible(maximum > minimum);
        if (m_scrollPending)
            m_list->verticalScrollBar()->setValue(maximum);
    });
    connect(m_list->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { m_scrollPending = false; });

    m_field = new MessageField(placeholder, m_draft, m_chatPane);
    connect(m_field, &MessageField::send, this, &ChatCard::send);
    column->addWidget(m_field);
    outer->addWidget(m_chatPane, 1);

    connect(&m_chat, &WidgetChat::conversationChanged, this, &ChatCard::follow);
    showRows();
    refreshAgent();
}

void ChatCard::setAgent(std::optional<agents::AgentInfo> agent)
{
    m_agent = std::move(agent);
    refreshAgent();
}

void ChatCard::refreshAgent()
{
    // Hiding the focused field would pass focus on as if by Tab, ringing the connect card.
    if (!m_agent && m_chatPane->isAncestorOf(QApplication::focusWidget()))
        m_connectCard->setFocus(Qt::OtherFocusReason);
    m_connectCard->setVisible(!m_agent);
    m_chatPane->setVisible(m_agent.has_value());
    if (m_agent)
        m_title->setText(m_verb + QStringLiteral(" with ") + QString::fromStdString(m_agent->name));
}

void ChatCard::send()
{
    // While the agent works the chat would drop the text: it stays in the field instead.
    if (m_chat.conversation().isWorking())
        return;
    const QString text = m_draft.value().trimmed();
    if (text.isEmpty())
        return;
    m_draft.setValue(QString());
    m_chat.send(text.toStdString());
}

void ChatCard::follow()
{
    showRows();
    // The end comes into view once the changed rows are laid out.
    m_scrollPending = true;
    QMetaObject::invokeMethod(this, &ChatCard::scrollToEnd, Qt::QueuedConnection);
}

void ChatCard::scrollToEnd()
{
    QScrollBar* bar = m_list->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ChatCard::showRows()
{
    const auto& messages = m_chat.conversation().messages;
    // Rows are kept by position, so the last one stays itself while a reply streams into it.
    while (m_rows.size() > messages.size()) {
        delete m_rows.back();
        m_rows.pop_back();
    }
    QWidget* content = m_list->widget();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i == m_rows.size()) {
            auto* row = new MessageView(m_opener, content);
            // After the hint and the rows before it; the end anchor stays last.
            m_rowsLayout->insertWidget(static_cast<int>(i) + 1, row);
            m_rows.push_back(row);
        }
        m_rows[i]->setMessage(messages[i]);
    }
    m_hint->setVisible(messages.empty());
    m_newChat->setVisible(!messages.empty());
    m_field->setWorking(m_chat.conversation().isWorking());
}

} // namespace tessellon::app

#include "moc_ChatCard.cpp"
