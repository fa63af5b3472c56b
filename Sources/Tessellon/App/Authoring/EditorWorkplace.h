// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/WidgetFolders.h"
#include "Tessellon/App/Authoring/WidgetChat.h"

#include <QPointer>

#include <atomic>
#include <string>

namespace tessellon::widgets {
class WidgetRuntime;
}

namespace tessellon::app {

// Where an editor chat's agent works: the widget's own folder among the user's widgets. A
// built-in widget is copied there first, and the runtime then loads the widgets again at once so
// that the copy is the widget in use; the agent never works in a shipped folder. A folder that
// was there already is not read again.
class EditorWorkplace final : public WidgetChat::Workplace {
public:
    // `runtime` may go away first; nothing is reloaded then.
    EditorWorkplace(std::string id, spec::WidgetFolders folders, widgets::WidgetRuntime& runtime);

    // Worker thread: the folders are a value and the copy touches only the file system.
    std::filesystem::path find() override;
    // Main thread.
    void found() override;

private:
    const std::string m_id;
    const spec::WidgetFolders m_folders;
    QPointer<widgets::WidgetRuntime> m_runtime;
    std::atomic<bool> m_made = false; // set by find(), taken by found()
};

} // namespace tessellon::app
