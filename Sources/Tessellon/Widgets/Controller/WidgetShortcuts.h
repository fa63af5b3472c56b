// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/KeyCombo.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace tessellon::platform {
class Defaults;
}

namespace tessellon::widgets {

class WidgetRuntime;

// The widgets' keyboard shortcuts: the combinations stored in the settings (the user's, else the
// switching defaults, else the widget's own) and the recording of a new one from the settings
// pages. Which keys are held from other programs is the key routing's (KeyRouting), which follows
// `changed`. The widget controller owns it. Main thread only.
class WidgetShortcuts : public QObject {
    Q_OBJECT

public:
    using Table = std::function<std::optional<spec::KeyCombo>(const std::string& name)>;

    WidgetShortcuts(platform::Defaults& defaults, const WidgetRuntime& runtime, QObject* parent = nullptr);

    // The table as the settings hold it now, read once for a whole walk over the widgets. Keyed by
    // a widget id or "switch.previous"/"switch.next".
    Table table() const;
    std::optional<spec::KeyCombo> shortcut(const std::string& name) const;
    // Stores the user's shortcut for the name; none stores the removal.
    void setShortcut(const std::optional<spec::KeyCombo>& combo, const std::string& name);

    // The name whose shortcut is being recorded.
    const std::optional<std::string>& recording() const { return m_recording; }
    void setRecording(std::optional<std::string> name);
    // During a recording, the last combination pressed that another program holds. Cleared when
    // a recording starts or ends.
    const std::optional<spec::KeyCombo>& refused() const { return m_refused; }
    void refuse(const spec::KeyCombo& combo);
    // A press from the main window during a recording: escape ends it, delete removes the
    // shortcut, modifiers with a named key store it. False, and nothing changes, for every other
    // key and while nothing is recorded.
    bool recordKey(const spec::KeyCombo& combo);
    // A press of a combination we hold, during a recording: used whatever it is; it ends the
    // recording as recordKey does.
    bool record(const spec::KeyCombo& combo);

signals:
    // Before a stored shortcut or the recording changes, so pages bound to them recompute.
    void willChange();
    // After a stored shortcut changed.
    void changed();
    // A recording started or ended, or a combination was refused.
    void recordingChanged();

private:
    platform::Defaults& m_defaults;
    const WidgetRuntime& m_runtime;
    std::optional<std::string> m_recording;
    std::optional<spec::KeyCombo> m_refused;
};

} // namespace tessellon::widgets
