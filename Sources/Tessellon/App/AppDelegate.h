// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Base/FeedbackRequest.h"
#include "Tessellon/App/Permissions.h"
#include "Tessellon/Widgets/Controller/ControllerHost.h"
#include "Tessellon/Widgets/Model/IslandHosts.h"

#include <QObject>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::recorder {
class ActivityRecording;
}
namespace tessellon::screen {
class Screen;
class ScreenTextSource;
}
namespace tessellon::widgets {
class IslandPanel;
class IslandSettings;
class ToolRequests;
class WidgetController;
} // namespace tessellon::widgets

namespace tessellon::app {

class AgentSettings;
class AppModel;
class AppWindows;
class DesktopPicture;
class FeedbackForm;
class GlyphWidths;
class ImageStore;
class IslandModel;
class LaunchRouter;
class MainPages;
class OnboardingFlow;
class PermissionWatch;
class QtTextMeasurer;
class RecorderLink;
class StatusItem;
class WriteFailureNotice;
class SuggestionsModel;
class UpdateModel;
class UpdatePrompts;
struct PlatformBundle;

// The application's composition root: builds every long-lived part at launch in a fixed order,
// holds them for the life of the process (members in dependency order, so they end in reverse),
// wires them to each other, and ends them in one ordered sequence on termination. The windows,
// the onboarding, the feedback form, the update prompts, the permissions and what launches and
// addresses ask for each have a class of their own; the delegate answers for them until they
// exist. Main thread only.
class AppDelegate : public QObject, private IslandAppHost, private widgets::ControllerHost {
    Q_OBJECT

public:
    // `platform` outlives the delegate. `arguments` are the process's without the program path.
    AppDelegate(PlatformBundle& platform, QStringList arguments, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Decides whether this launch stays quiet; reads and removes "relaunchingAfterUpdate".
    void willFinishLaunching();
    // The island's window, before the rest of the launch, which it does not wait for. Needs only
    // the platform's defaults, applications and island panel; the launch makes it if this did not.
    void showIsland();
    // The launch sequence. False when the activity database cannot be opened: the user has been
    // told, and the application should end.
    bool didFinishLaunching();
    // Records the end and closes agent connections; runs once, whatever asks first (the
    // application quitting, SIGTERM, the session ending).
    void willTerminate();

    // A later launch's arguments, forwarded by the single instance: addresses, options, or
    // nothing (the user opened the application again, which shows its window).
    void handleLaunch(const QStringList& arguments);
    // tessellon:// addresses; the first of that scheme decides.
    void openUrls(const QStringList& addresses);

    // The main window, or the onboarding window while onboarding is not done.
    void showWindow();
    void showOnboarding();
    void showFeedback(const FeedbackRequest& request);
    // Keeps the island paused until onboarding is done.
    void updatePause();
    // Reads the permissions again and follows a change of the accessibility; called every 3 s
    // while a window shows and whenever the accessibility bus changes.
    void refreshPermissions();

    // The default feedback request, as the menu, the command line and the addresses send it.
    static FeedbackRequest defaultFeedbackRequest(const QString& prefill = {});
    // Ends onboarding: the island runs and the "welcome" widget opens.
    void finishOnboarding();

    // Shows the database failure; replaced by tests. Runs modally by default.
    std::function<void(const QString& message, const QString& detail)> alert;
    // Ends the application; replaced by tests.
    std::function<void()> quit;
    // Run between the launch's steps: a quit asked meanwhile (a signal) may end the process there,
    // as it cannot wait for the whole launch on a busy machine. Need not return.
    std::function<void()> betweenLaunchSteps;

    // For tests and the benchmark.
    bool launchedQuietly() const { return m_launchedQuietly; }
    bool terminated() const { return m_terminated; }
    widgets::WidgetController* widgets() const { return m_widgets.get(); }
    screen::Screen* screen() const { return m_screen.get(); }
    widgets::IslandPanel* islandPanel() const { return m_panel.get(); }
    DesktopPicture* desktopPicture() const { return m_desktopPicture.get(); }
    StatusItem* statusItem() const { return m_statusItem.get(); }
    WriteFailureNotice* writeFailureNotice() const { return m_writeFailureNotice.get(); }
    QWidget* mainWindow() const;
    QWidget* onboardingWindow() const;
    AppModel* appModel() const { return m_app.get(); }
    SuggestionsModel* suggestions() const { return m_suggestions.get(); }
    recorder::ActivityRecording* recording() const { return m_recording.get(); }
    UpdateModel* updates() const { return m_updates.get(); }
    QWidget* feedbackWindow() const;
    const std::optional<FeedbackRequest>& feedbackRequest() const;
    const Permissions& permissions() const;
    const PermissionCheck& permissionCheck() const;
    // The page the main window shows, and the widget the editor page edits.
    QString page() const;
    std::optional<QString> editingWidget() const;
    // A page name; a name that is no page changes nothing.
    void setPage(const QString& page);
    // How often the updates section was asked for (an update address, "Check for Updates…").
    int updatesShown() const;
    // Whether the permissions are read again every few seconds (only while a window shows).
    bool refreshesPermissions() const;
    // Whether the recording runs. It starts at launch once onboarding is done, else when the
    // onboarding moves past its recording step: "onboarded" set, or "onboardingStep" past
    // "recording" (the onboarding stores each step as the user moves on).
    bool recordingStarted() const;

signals:
    void permissionsChanged();
    // The launch sequence is through; the island and the tray are up.
    void launched();

private:
    void islandOpenApp() override;
    void islandOpenIdeas() override;
    // What the widget controller asks (see widgets::ControllerHost).
    std::optional<std::string> installedAppName(const std::string& app) override;
    void editWidget(const std::string& id) override;
    std::optional<std::string> frontWindowDescription() override;
    bool frontWindowShowsSecrets() override;
    std::optional<QByteArray> frontWindowPicture() override;
    std::function<DesktopKeys()> desktopKeysReader() override;
    bool isOwnKeyPress(const platform::KeyPress& press) override;

    void openRecording();
    // Puts the island's window away when the launch fails before it is through.
    void withdrawIsland();
    bool recordingAllowed() const;
    void startRecording();
    void wireWidgets();
    void setUpStatusItem();
    void nextLaunchStep();
    void makeMainWindowModel();
    void makeSuggestions();
    void makeWindows();
    void closeAgentConnections();
    bool onboarded() const;

    PlatformBundle& m_platform;
    QStringList m_arguments;
    bool m_launchedQuietly = false;
    bool m_terminated = false;
    bool m_recordingStarted = false;

    // In dependency order: each may hold the ones above it.
    std::unique_ptr<recorder::ActivityRecording> m_recording;
    std::unique_ptr<screen::ScreenTextSource> m_screenText;
    std::unique_ptr<AgentSettings> m_agents;
    std::unique_ptr<QtTextMeasurer> m_measurer;
    std::unique_ptr<GlyphWidths> m_widths;
    std::unique_ptr<IslandModel> m_islandModel;
    std::unique_ptr<ImageStore> m_images;
    std::unique_ptr<screen::Screen> m_screen;
    std::unique_ptr<widgets::IslandPanel> m_panel;
    std::unique_ptr<widgets::IslandSettings> m_islandSettings; // only over the island's own window
    std::unique_ptr<DesktopPicture> m_desktopPicture;
    std::unique_ptr<widgets::WidgetController> m_widgets;
    std::unique_ptr<widgets::ToolRequests> m_toolRequests;
    std::unique_ptr<RecorderLink> m_recorderLink;
    std::unique_ptr<UpdateModel> m_updates;
    std::unique_ptr<AppModel> m_app;
    std::unique_ptr<PermissionWatch> m_permissionWatch;
    std::unique_ptr<SuggestionsModel> m_suggestions;
    std::unique_ptr<FeedbackForm> m_feedback;
    std::unique_ptr<OnboardingFlow> m_onboarding;
    std::unique_ptr<MainPages> m_pages;
    std::unique_ptr<AppWindows> m_windows;
    std::unique_ptr<UpdatePrompts> m_updatePrompts;
    std::unique_ptr<LaunchRouter> m_router;
    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<WriteFailureNotice> m_writeFailureNotice;
};

} // namespace tessellon::app
