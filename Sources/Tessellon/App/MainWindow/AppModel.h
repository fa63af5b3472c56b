// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QThreadPool;

namespace tessellon::platform {
class Applications;
class Defaults;
}
namespace tessellon::widgets {
class WidgetController;
}

namespace tessellon::app {

struct FeedbackRequest;
class SuggestionsModel;

// What the main window asks of the recorder. The shell hands in an adapter of the real one.
class RecorderLink {
public:
    virtual ~RecorderLink() = default;
    virtual bool isOn() const = 0;
    // Records the pause or resume event; nothing for an unchanged value.
    virtual void setOn(bool on) = 0;
    virtual void setPrivateBundles(const std::set<std::string>& ids) = 0;
    virtual void setPrivateSites(const std::vector<std::string>& hosts) = 0;
    // The description of the last failed store write; none once a write succeeded again.
    virtual std::optional<QString> lastWriteError() const = 0;
    virtual std::int64_t eventsThisSession() const = 0;

    // Called by the link when the recorder was switched from elsewhere (the launch applying the
    // stored setting); the model sets it.
    std::function<void()> switched;
};

// The main window's model: the page shown and what it works on, the permission snapshot, the
// privacy lists and the recording switch. The permission members are filled by the shell's
// permission checks (through the setters and the hooks below); this model only keeps and
// publishes them. Every change signal is emitted after the value is stored. Main thread only.
//
//     AppModel app(defaults, recorderLink, widgetController, defaultPrivateApps);
//     app.refreshPermissions = [&] { app.setPermissions(...); app.setAppPermissions(...); };
//     app.changeLoginItem = ...; app.readLoginItem = ...; app.sendFeedback = ...;
//     app.refresh(); // once the hooks are in place, then every 3 s while a window shows
class AppModel : public QObject {
    Q_OBJECT

public:
    enum class Page { today, widgets, developer, general, island, agent, privacy, trend, hours, apps, sessions, widget, importReview, draft };
    static constexpr int pageCount = 14;

    // Exactly the case names, case-sensitive; none for anything else.
    static std::optional<Page> pageNamed(const QString& name);
    static QString name(Page page);
    // The detail pages of the activity overview.
    static bool isTodayDetail(Page page);

    // The three system permissions as the shell found them, each missing one with the shell's
    // explanation of what the user can do about it on this desktop (an X11 session, the
    // accessibility bus), shown in place of the original platform's privacy settings.
    struct Permissions {
        bool accessibility = false;
        bool inputMonitoring = false;
        bool screenRecording = false;
        QString accessibilityHint;
        QString inputMonitoringHint;
        QString screenRecordingHint;
        // A Wayland session, where the hints say that nothing can be granted but an X11 session.
        bool wayland = false;

        int missing() const { return int(!accessibility) + int(!inputMonitoring) + int(!screenRecording); }
        friend bool operator==(const Permissions&, const Permissions&) = default;
    };

    // One per-application permission row. On Linux the only rows are the browsers whose address
    // bar is read over the accessibility bus.
    struct AppPermission {
        enum class Status { granted, denied, notAsked, notOpen, unknown };
        std::string id; // the application id
        QString name;
        QString usedFor;
        bool recordsWebsites = false;
        Status status = Status::unknown;
        QString hint; // how to let the application answer, while it doesn't
        friend bool operator==(const AppPermission&, const AppPermission&) = default;
    };

    struct Draft {
        QString run;
        QString idea;
        friend bool operator==(const Draft&, const Draft&) = default;
    };

    // Reads the privacy lists from `defaults`; a value under "privateApps" that is missing or
    // not a list of texts gives `defaultPrivateApps` (so recording never loses its private
    // applications to a damaged file), one under "privateSites" gives an empty list.
    AppModel(platform::Defaults& defaults, RecorderLink& recorder, widgets::WidgetController& widgets,
             QStringList defaultPrivateApps, QObject* parent = nullptr);
    ~AppModel() override;

    widgets::WidgetController& widgets() const { return m_widgets; }
    platform::Defaults& defaults() const { return m_defaults; }
    RecorderLink& recorder() const { return m_recorder; }

    Page page() const { return m_page; }
    void setPage(Page page);
    const std::optional<QString>& editingWidget() const { return m_editingWidget; }
    void setEditingWidget(std::optional<QString> id);
    const std::optional<Draft>& openDraft() const { return m_openDraft; }
    void setOpenDraft(std::optional<Draft> draft);

    const Permissions& permissions() const { return m_permissions; }
    const std::vector<AppPermission>& appPermissions() const { return m_appPermissions; }
    // The browser rows whose access was refused: their websites are not recorded.
    std::vector<AppPermission> deniedBrowsers() const;
    const std::optional<QString>& writeError() const { return m_writeError; }
    bool loginItem() const { return m_loginItem; }
    // Fed by the shell's checks; each publishes only a change.
    void setPermissions(const Permissions& permissions);
    void setAppPermissions(std::vector<AppPermission> rows);
    void setWriteError(std::optional<QString> error);
    void setLoginItem(bool on);

    // Reads the permissions again through `refreshPermissions`, and the login item on a worker.
    void refresh();
    bool startsAtLogin() const { return m_loginItem; }
    // Registers or unregisters the login item through `changeLoginItem` on a worker; the login
    // item is told (loginItemChanged) once it is read again, also when it sprang back.
    void setStartsAtLogin(bool on);

    const QStringList& privateApps() const { return m_privateApps; }
    void setPrivateApps(const QStringList& ids);
    // Lets the user pick applications (through `pickApplications`) and appends the new ones.
    void addPrivateApp();
    // False when the text is not a site; true when it is listed now (also when it was already).
    bool addPrivateSite(const QString& typed);
    const QStringList& privateSites() const { return m_privateSites; }
    void setPrivateSites(const QStringList& hosts);
    bool recordsActivity() const { return m_recordsActivity; }
    void setRecordsActivity(bool on);

    // Open widget ideas, for the Widgets badge; fed by the ideas model.
    int openIdeas() const { return m_openIdeas; }
    void setOpenIdeas(int count);
    // An update has been downloaded and waits to be installed; fed by the update model.
    bool updateReady() const { return m_updateReady; }
    void setUpdateReady(bool ready);

    // The stored "developerMode" switch (absent reads as false).
    bool developerMode() const;
    // Stores the switch and has the widgets reloaded at once.
    void setDeveloperMode(bool on);

    // Filled by the shell.
    std::function<void(const FeedbackRequest&)> sendFeedback = [](const FeedbackRequest&) {};
    // Reads the system and application permissions again and calls the setters above.
    std::function<void()> refreshPermissions = [] {};
    // Registers (true) or unregisters the login item. False, with a sentence in `error`, when the
    // change failed. The model reads `readLoginItem` afterwards either way. Both touch files: they
    // run on a worker thread, one call at a time, in the order asked.
    std::function<bool(bool on, QString* error)> changeLoginItem = [](bool, QString*) { return false; };
    std::function<bool()> readLoginItem = [] { return false; };
    // Shows a failure to the user (a modal alert in the window).
    std::function<void(const QString& text)> alert;
    // The application ids the user picked; empty when cancelled.
    std::function<QStringList()> pickApplications;
    // Writes out the recorder's buffer, then calls `done` on the main thread once it is stored.
    std::function<void(std::function<void()> done)> flushRecorder = [](std::function<void()> done) { done(); };
    // The installed applications, for their icons; none where the desktop has no applications.
    platform::Applications* applications = nullptr;
    // The one ideas model of the process, made by the shell at launch; none in tests without it.
    SuggestionsModel* suggestions = nullptr;

signals:
    void pageChanged();
    void editingWidgetChanged();
    void openDraftChanged();
    void permissionsChanged();
    void appPermissionsChanged();
    void writeErrorChanged();
    void loginItemChanged();
    void privateAppsChanged();
    void privateSitesChanged();
    void recordsActivityChanged();
    void openIdeasChanged();
    void updateReadyChanged();
    void developerModeChanged();

private:
    void followRecorder();
    // Runs `work` on the login item's worker (it sets the failure of a change it made); its answer
    // is applied on this thread while no later question was asked.
    void askLoginItem(std::function<bool(std::optional<QString>* failure)> work);
    void loginItemRead(quint64 question, bool on, const std::optional<QString>& failure);

    platform::Defaults& m_defaults;
    RecorderLink& m_recorder;
    widgets::WidgetController& m_widgets;

    Page m_page = Page::today;
    std::optional<QString> m_editingWidget;
    std::optional<Draft> m_openDraft;
    Permissions m_permissions;
    std::vector<AppPermission> m_appPermissions;
    std::optional<QString> m_writeError;
    bool m_loginItem = false;
    // What the switch shows after a click, until the login item is read again.
    std::optional<bool> m_loginClicked;
    quint64 m_loginQuestions = 0;
    QStringList m_privateApps;
    QStringList m_privateSites;
    bool m_recordsActivity = false;
    int m_openIdeas = 0;
    bool m_updateReady = false;
    // Last, so it has finished before anything its answers use is gone.
    std::unique_ptr<QThreadPool> m_loginWork;
};

} // namespace tessellon::app
