// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <map>
#include <memory>
#include <string>

namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class AgentSettings;
class WidgetChat;

// The editor chats of the process, one per widget, made when a widget's editor first asks: a
// transcript outlives the editor page that shows it. Main thread only.
class EditorChats : public QObject {
    Q_OBJECT

public:
    // Both must outlive the chats.
    EditorChats(widgets::WidgetController& widgets, AgentSettings& agents, QObject* parent = nullptr);
    ~EditorChats() override;

    WidgetChat& chat(const std::string& id);

private:
    widgets::WidgetController& m_widgets;
    AgentSettings& m_agents;
    std::map<std::string, std::unique_ptr<WidgetChat>> m_chats;
};

} // namespace tessellon::app
