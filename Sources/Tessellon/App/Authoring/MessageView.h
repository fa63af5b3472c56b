// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/Conversation.h"
#include "Tessellon/App/Authoring/ShapeCache.h"

#include <QRect>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QWidget>

class QLabel;

namespace tessellon::platform {
class Applications;
}

namespace tessellon::app {

class LogoGlyph;

// One message of a chat with the coding agent. The user's is a bubble of plain text at the right,
// as wide as its text needs; the agent's takes the full width: its text as inline Markdown, a
// working row with the animated logo and the running tool (or "Thinking…") while it works, and
// an orange warning with the error when it has one. Texts can be selected and copied.
//
// Agent text is outside text: it is escaped before its inline formatting is added, and its links
// open only on a click, only for http, https and mailto, through the platform's opener, with the
// address shown on hover. Main thread only.
class MessageView : public QWidget {
    Q_OBJECT

public:
    // `opener` may be null: links are then shown but open nothing.
    explicit MessageView(platform::Applications* opener, QWidget* parent = nullptr);

    const agents::Conversation::Message& message() const { return m_message; }
    void setMessage(const agents::Conversation::Message& message);

    // The pieces, for the card's layout and for tests; hidden ones are not shown.
    QLabel* text() const { return m_text; }
    QWidget* workingRow() const { return m_working; }
    QLabel* toolLabel() const { return m_tool; }
    QWidget* warning() const { return m_warning; }
    QLabel* warningLabel() const { return m_warningText; }

    // Opens a link of agent text: true when its address was allowed and handed to the opener.
    bool openLink(const QString& address);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isUser() const { return m_message.role == agents::Conversation::Message::Role::User; }
    double userTextWidth() const;
    QRect bubbleRect(int width) const;
    int textHeight(int width) const;
    int measuredHeight(int width) const;
    void place();

    platform::Applications* m_opener;
    agents::Conversation::Message m_message;
    // Sizes measured once per message and width: every paint and layout pass asks again while a
    // reply streams, and measuring lays the whole text out. Unset: -1.
    mutable double m_userTextWidth = -1;
    mutable int m_heightWidth = -1;
    mutable int m_height = 0;
    mutable int m_bubbleWidth = -1;
    mutable QRect m_bubble;
    mutable int m_textWidth = -1;
    mutable int m_textHeight = 0;
    // The agent's text laid out as the label lays it out, to measure it: asking the label lays
    // the whole reply out at the width and again at its own, for every update of a streaming reply.
    mutable QTextDocument m_agentText;
    ShapeCache m_bubbleShape;
    QLabel* m_text;
    QWidget* m_working;
    LogoGlyph* m_logo;
    QLabel* m_tool;
    QWidget* m_warning;
    QLabel* m_warningText;
};

} // namespace tessellon::app
