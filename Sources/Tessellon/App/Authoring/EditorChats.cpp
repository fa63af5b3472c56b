// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/EditorChats.h"

#include "Platform/Defaults.h"
#include "Tessellon/App/Authoring/EditorWorkplace.h"
#include "Tessellon/App/Authoring/WidgetChat.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Runtime/SharedWidgets.h"

namespace tessellon::app {

EditorChats::EditorChats(widgets::WidgetController& widgets, AgentSettings& agents, platform::Defaults& defaults,
    QObject* parent)
    : QObject(parent)
    , m_widgets(widgets)
    , m_agents(agents)
    , m_defaults(defaults)
{
}

EditorChats::~EditorChats() = default;

WidgetChat& EditorChats::chat(const std::string& id)
{
    const bool trusted = !widgets::SharedWidgets::isImported(m_defaults, id);
    auto& slot = m_chats[id];
    if (slot && (slot->approvesPermissions() == trusted || slot->conversation().isWorking()))
        return *slot;
    if (slot) {
        // Its connection ends with it; a new one starts with the new trust.
        slot->reset();
        slot.release()->deleteLater();
    }
    const std::string context =
        trusted ? WidgetChat::editorContext() : WidgetChat::editorContext() + " " + WidgetChat::untrustedClause();
    slot = std::make_unique<WidgetChat>(id,
        std::make_unique<EditorWorkplace>(id, m_widgets.folders(), m_widgets.runtime()), m_agents, context);
    slot->setApprovesPermissions(trusted);
    return *slot;
}

} // namespace tessellon::app

#include "moc_EditorChats.cpp"
