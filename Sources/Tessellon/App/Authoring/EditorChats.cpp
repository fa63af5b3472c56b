// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/EditorChats.h"

#include "Tessellon/App/Authoring/EditorWorkplace.h"
#include "Tessellon/App/Authoring/WidgetChat.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"

namespace tessellon::app {

EditorChats::EditorChats(widgets::WidgetController& widgets, AgentSettings& agents, QObject* parent)
    : QObject(parent)
    , m_widgets(widgets)
    , m_agents(agents)
{
}

EditorChats::~EditorChats() = default;

WidgetChat& EditorChats::chat(const std::string& id)
{
    auto& slot = m_chats[id];
    if (!slot)
        slot = std::make_unique<WidgetChat>(id,
            std::make_unique<EditorWorkplace>(id, m_widgets.folders(), m_widgets.runtime()), m_agents,
            WidgetChat::editorContext());
    return *slot;
}

} // namespace tessellon::app
