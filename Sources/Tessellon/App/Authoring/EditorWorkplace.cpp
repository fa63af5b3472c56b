// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/EditorWorkplace.h"

#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include <stdexcept>
#include <system_error>

namespace tessellon::app {

EditorWorkplace::EditorWorkplace(std::string id, spec::WidgetFolders folders, widgets::WidgetRuntime& runtime)
    : m_id(std::move(id))
    , m_folders(std::move(folders))
    , m_runtime(&runtime)
{
}

std::filesystem::path EditorWorkplace::find()
{
    std::error_code existing;
    const bool had = std::filesystem::is_directory(m_folders.user / m_id, existing);
    const std::filesystem::path folder = m_folders.editable(m_id);
    // With no folder the agent would start in the home folder and edit whatever it finds there.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw std::runtime_error("The widget\xE2\x80\x99s folder isn\xE2\x80\x99t there any more.");
    m_made = !had;
    return folder;
}

void EditorWorkplace::found()
{
    // A folder that was there already is loaded: reading every widget again here would stall
    // the window each time a chat starts its agent.
    if (m_made.exchange(false) && m_runtime)
        m_runtime->reloadIfChanged(true);
}

} // namespace tessellon::app
