// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Rendered.h"
#include "IslandSpec/WidgetSpec.h"
#include "Tessellon/Widgets/Model/IslandContent.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace tessellon::widgets {
class WidgetRuntime;
}

namespace tessellon::app {

// Renders an idea's sketch or draft for a preview outside the island. What the agent wrote is
// outside input, so such a preview shows only pictures that are local files inside the idea's own
// folder: a reference to a web address, an application icon, or a file whose real path (links
// resolved) lies outside that folder is emptied before the island's views see it, and so is never
// loaded. Main thread only.
class IdeaPreview {
public:
    // The state rendered against the runtime's current context with the definition's preview data laid
    // over it, resolved against `folder`, keyed "<id>.<state>", with only local pictures inside
    // `folder` kept; none when the state does not render.
    static std::optional<IslandContent> render(const widgets::WidgetRuntime& runtime, const spec::WidgetSpec& spec,
                                               const std::filesystem::path& folder, const std::string& state);

    // Whether the picture reference names an existing file whose canonical path is inside the
    // canonical `folder`.
    static bool isInside(const QString& reference, const QString& folder);
    // Empties every picture reference of the rendering that isInside() refuses.
    static void keepLocalPictures(spec::Rendered& rendered, const QString& folder);
};

} // namespace tessellon::app
