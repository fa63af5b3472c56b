// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <map>
#include <memory>
#include <string>

namespace tessellon::platform {
class Defaults;
}
namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class AgentSettings;
class WidgetChat;

// The editor chats of the process, one per widget, made when a widget's editor first asks: a
// transcript outlives the editor page that shows it. A widget installed from someone else's zip
// that the user has not edited since gets a chat whose agent is told that the files are untrusted
// and whose permission requests are refused; once the user has edited it, the next editor of it
// gets an ordinary chat (a chat at work is kept until its turn ends). Main thread only.
class EditorChats : public QObject {
    Q_OBJECT

public:
    // All must outlive the chats.
    EditorChats(widgets::WidgetController& widgets, AgentSettings& agents, platform::Defaults& defaults,
        QObject* parent = nullptr);
    ~EditorChats() override;

    WidgetChat& chat(const std::string& id);

private:
    widgets::WidgetController& m_widgets;
    AgentSettings& m_agents;
    platform::Defaults& m_defaults;
    std::map<std::string, std::unique_ptr<WidgetChat>> m_chats;
};

} // namespace tessellon::app
