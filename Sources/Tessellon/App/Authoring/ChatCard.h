// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/AgentInfo.h"
#include "Tessellon/App/Authoring/AgentLogoStack.h"
#include "Tessellon/Widgets/Island/InputText.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tessellon::platform {
class Applications;
}

namespace tessellon::app {

class MessageField;
class MessageView;
class TessButton;
class WidgetChat;

// The column in which the user talks to the coding agent about one widget: a header with the
// agent's name and "New Chat", the messages, and the message field. Without an agent it shows the
// connect card instead: the agents' logos, a sentence asking to connect one and "Open Agent
// Settings"; a click anywhere on it emits connectAgent().
//
// The card keeps no conversation of its own: it shows the chat's, hands it the trimmed draft and
// starts over through it. Each change of the conversation scrolls the messages to their end once
// they are laid out; opening the card does not scroll. Main thread only.
class ChatCard : public QWidget {
    Q_OBJECT

public:
    // `verb` is capitalised ("Edit", "Build"); `opener` opens the links of agent text (may be null).
    ChatCard(WidgetChat& chat, const QString& placeholder, std::optional<agents::AgentInfo> agent,
        std::vector<AgentLogoStack::Logo> logos, const QString& verb, platform::Applications* opener,
        QWidget* parent = nullptr);

    void setAgent(std::optional<agents::AgentInfo> agent);
    const std::optional<agents::AgentInfo>& agent() const { return m_agent; }

    // What is being typed; it survives the switch to the connect card and back.
    InputText& draft() { return m_draft; }

    // Sends the draft, trimmed at both ends, and empties it. Nothing happens (and the draft stays
    // as typed) when it is blank or while the agent works.
    void send();

    // The pieces, for tests.
    QAbstractButton* connectCard() const { return m_connectCard; }
    QLabel* connectSentence() const { return m_connectSentence; }
    QWidget* chatPane() const { return m_chatPane; }
    QLabel* title() const { return m_title; }
    TessButton* newChatButton() const { return m_newChat; }
    QLabel* hint() const { return m_hint; }
    QScrollArea* messageList() const { return m_list; }
    MessageField* field() const { return m_field; }
    const std::vector<MessageView*>& rows() const { return m_rows; }

signals:
    void connectAgent();

private:
    void follow();
    void showRows();
    void refreshAgent();
    void scrollToEnd();

    WidgetChat& m_chat;
    std::optional<agents::AgentInfo> m_agent;
    QString m_verb;
    platform::Applications* m_opener;
    InputText m_draft;

    QAbstractButton* m_connectCard;
    QLabel* m_connectSentence;
    QWidget* m_chatPane;
    QLabel* m_title;
    TessButton* m_newChat;
    QScrollArea* m_list;
    QVBoxLayout* m_rowsLayout;
    QLabel* m_hint;
    MessageField* m_field;
    std::vector<MessageView*> m_rows;
    bool m_scrollPending = false; // the end is kept in view: the conversation changed since the user last scrolled
};

} // namespace tessellon::app
