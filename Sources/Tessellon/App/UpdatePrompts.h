// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

namespace tessellon::platform {
class Defaults;
}
namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class AppModel;
class AppWindows;
class UpdateModel;

// What the application shows of updates: a ready update in the island and as the General page's
// mark, the greeting after an update, and the updates section when it is asked for. Main thread
// only; what it is given outlives it.
class UpdatePrompts : public QObject {
    Q_OBJECT

public:
    UpdatePrompts(UpdateModel& updates, AppModel& app, widgets::WidgetController& widgets, AppWindows& windows,
        const platform::Defaults& defaults, QObject* parent = nullptr);
    ~UpdatePrompts() override;

    // Two seconds after the first launch of a new version, the update widget greets a user who is
    // past onboarding.
    void greetAfterUpdate();
    // The updates section on the General page ("Check for Updates…", an update address), checking
    // for updates first when `check`.
    void showSection(bool check);
    // Dismisses a ready update.
    void dismiss();
    // How often the updates section was asked for.
    int shown() const { return m_shown; }

private:
    UpdateModel& m_updates;
    AppModel& m_app;
    widgets::WidgetController& m_widgets;
    AppWindows& m_windows;
    const platform::Defaults& m_defaults;
    int m_shown = 0;
};

} // namespace tessellon::app
