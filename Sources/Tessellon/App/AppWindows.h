// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace tessellon::platform {
class Defaults;
}
namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

class AppModel;
class MainPages;
class MainWindow;
class OnboardingFlow;
class PermissionWatch;
class UpdateModel;

// Ctrl+M minimises, as the Window menu of other desktops does.
void addMinimizeKey(QWidget& window);

// The main window: made when first asked for and kept (closing only hides it), showing the page
// the model names; while onboarding is not done, asking for it shows the onboarding instead.
// Main thread only; what it is given outlives it.
class AppWindows {
public:
    AppWindows(AppModel& app, widgets::WidgetController& widgets, UpdateModel& updates, MainPages& pages,
        OnboardingFlow& onboarding, PermissionWatch& permissions, platform::Defaults& defaults);
    ~AppWindows();

    // The main window, or the onboarding window while onboarding is not done. A page with nothing
    // to show (the editor, the import review, the draft page) gives way to the Widgets page.
    void show();
    QWidget* mainWindow() const;

    // The page the main window shows, and the widget the editor page edits.
    QString page() const;
    std::optional<QString> editingWidget() const;
    // A page name; a name that is no page changes nothing.
    void setPage(const QString& page);
    // The editor page at a widget, in the main window.
    void editWidget(const QString& id);

private:
    AppModel& m_app;
    widgets::WidgetController& m_widgets;
    UpdateModel& m_updates;
    MainPages& m_pages;
    OnboardingFlow& m_onboarding;
    PermissionWatch& m_permissions;
    platform::Defaults& m_defaults;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace tessellon::app
