// SPDX-License-Identifier: MIT
#include "Tessellon/App/AppDelegate.h"

#include "Agents/AgentConnection.h"
#include "Platform/Accessibility.h"
#include "Platform/AccessibilityBus.h"
#include "Platform/ApplicationSet.h"
#include "Platform/Applications.h"
#include "Platform/Autostart.h"
#include "Platform/Clipboard.h"
#include "Platform/Defaults.h"
#include "Platform/FolderWatcher.h"
#include "Platform/IdleTime.h"
#include "Platform/KeyTap.h"
#include "Platform/KeyboardGrab.h"
#include "Platform/PointerWatch.h"
#include "Platform/ReplyFiles.h"
#include "Platform/ScreenCapture.h"
#include "Platform/Screens.h"
#include "Platform/Session.h"
#include "Platform/SyntheticMarker.h"
#include "Platform/WindowTracker.h"
#include "Recorder/ActivityRecording.h"
#include "Recorder/BrowserSource.h"
#include "Screen/Screen.h"
#include "Screen/ScreenTextSource.h"
#include "Screen/TextRecognizer.h"
#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/AppWindows.h"
#include "Tessellon/App/FeedbackForm.h"
#include "Tessellon/App/Ideas/SuggestionsModel.h"
#include "Tessellon/App/LaunchOptions.h"
#include "Tessellon/App/LaunchRouter.h"
#include "Tessellon/App/MainPages.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/OnboardingFlow.h"
#include "Tessellon/App/PermissionWatch.h"
#include "Tessellon/App/PlatformBundle.h"
#include "Tessellon/App/PrivateApps.h"
#include "Tessellon/App/Settings/ApplicationPicker.h"
#include "Tessellon/App/Settings/DesktopPicture.h"
#include "Tessellon/App/Settings/WidgetsPage.h"
#include "Tessellon/App/StatusItem.h"
#include "Tessellon/App/UpdatePrompts.h"
#include "Tessellon/App/WriteFailureNotice.h"
#include "Tessellon/App/Updates/UpdateModel.h"
#include "Tessellon/App/Updates/Updater.h"
#include "Tessellon/Stats/ActivityPage.h"
#include "Tessellon/Stats/PageReadAhead.h"
#include "Tessellon/Widgets/Controller/DesktopShortcuts.h"
#include "Tessellon/Widgets/Controller/IslandPanel.h"
#include "Tessellon/Widgets/Controller/ToolRequests.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Model/GlyphWidths.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "Tessellon/Widgets/Runtime/Calendar.h"
#include "Tessellon/Widgets/Runtime/PlatformServices.h"
#include "Tessellon/Widgets/Runtime/TodayActivity.h"
#include "Tessellon/Widgets/Runtime/WatchSources.h"
#include "Tessellon/Widgets/Window/IslandSettings.h"
#include "Tessellon/Widgets/Window/IslandWindow.h"
#include "TessellonCore/DataPaths.h"
#include "TessellonCore/EventStore.h"

#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>

Q_LOGGING_CATEGORY(lcShell, "sh.tessellon.app.shell")

namespace tessellon::app {

namespace {

const QString relaunchingKey = QStringLiteral("relaunchingAfterUpdate");
const QString recordsActivityKey = QStringLiteral("recordsActivity");
const QString onboardingStepKey = QStringLiteral("onboardingStep");

// The island's model with nothing on screen: the widget side runs, and a window can be put on
// the model later.
class ModelOnlyPanel final : public widgets::IslandPanel {
public:
    explicit ModelOnlyPanel(IslandModel& model) : m_model(model) {}
    IslandModel& model() override { return m_model; }
    void takeKeyboardIfNeeded() override {}
    bool hasKeyboard() const override { return false; }
    QString focusedFieldText() const override { return {}; }
    void setShownInCaptures(bool) override {}

private:
    IslandModel& m_model;
};

// The main window's view of the recorder.
class RecordingLink final : public RecorderLink {
public:
    RecordingLink(recorder::Recorder& recorder, const platform::ApplicationIds* ids)
        : m_recorder(recorder)
        , m_ids(ids)
        , m_switched(QObject::connect(&m_recorder, &recorder::Recorder::switched, &m_recorder, [this] {
            if (switched)
                switched();
        }))
    {
    }
    ~RecordingLink() override { QObject::disconnect(m_switched); }
    bool isOn() const override { return m_recorder.isOn(); }
    void setOn(bool on) override { m_recorder.setOn(on); }
    void setPrivateBundles(const std::set<std::string>& ids) override
    {
        QStringList listed;
        for (const auto& id : ids)
            listed << QString::fromStdString(id);
        m_recorder.privateBundles = platform::ApplicationSet(listed, m_ids);
    }
    void setPrivateSites(const std::vector<std::string>& hosts) override { m_recorder.privateSites = hosts; }
    std::optional<QString> lastWriteError() const override
    {
        const auto& error = m_recorder.lastWriteError();
        return error ? std::optional(QString::fromStdString(*error)) : std::nullopt;
    }
    std::int64_t eventsThisSession() const override { return m_recorder.eventsThisSession(); }

private:
    recorder::Recorder& m_recorder;
    const platform::ApplicationIds* m_ids;
    QMetaObject::Connection m_switched;
};

// Where the desktop offers nothing to record from: the switch is kept, nothing is recorded.
class SwitchOnlyRecorder final : public RecorderLink {
public:
    explicit SwitchOnlyRecorder(bool on) : m_on(on) {}
    bool isOn() const override { return m_on; }
    void setOn(bool on) override { m_on = on; }
    void setPrivateBundles(const std::set<std::string>&) override {}
    void setPrivateSites(const std::vector<std::string>&) override {}
    std::optional<QString> lastWriteError() const override { return std::nullopt; }
    std::int64_t eventsThisSession() const override { return 0; }

private:
    bool m_on;
};

QString executablePath()
{
    return QString::fromStdString(AgentSettings::ownExecutable().value_or(std::string()));
}

} // namespace

AppDelegate::AppDelegate(PlatformBundle& platform, QStringList arguments, QObject* parent)
    : QObject(parent)
    , m_platform(platform)
    , m_arguments(std::move(arguments))
{
    alert = [](const QString& message, const QString& detail) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Tessellon"), message);
        box.setTextFormat(Qt::PlainText);
        // The error's text (a path, the database's own message) is shown as it stands.
        box.setInformativeText(QStringLiteral("<p>%1</p>").arg(detail.toHtmlEscaped()));
        box.exec();
    };
    quit = [] { QCoreApplication::exit(1); };
}

AppDelegate::~AppDelegate()
{
    willTerminate();
    // Before the GUI application ends, which takes the font database the read-ahead reads.
    stats::finishPreparingForPages();
    if (m_islandModel)
        m_islandModel->setAppHost(nullptr);
    if (m_widgets)
        m_widgets->setHost(nullptr);
}

void AppDelegate::islandOpenApp()
{
    showWindow();
}

void AppDelegate::islandOpenIdeas()
{
    setPage(QStringLiteral("widgets"));
    showWindow();
}

std::optional<std::string> AppDelegate::installedAppName(const std::string& app)
{
    if (!m_platform.applications)
        return std::nullopt;
    const auto found = m_platform.applications->find(QString::fromStdString(app));
    if (!found || found->name.isEmpty())
        return std::nullopt;
    return found->name.toStdString();
}

void AppDelegate::editWidget(const std::string& id)
{
    if (m_windows)
        m_windows->editWidget(QString::fromStdString(id));
}

std::optional<std::string> AppDelegate::frontWindowDescription()
{
    return m_recording ? m_recording->frontDescription() : std::nullopt;
}

bool AppDelegate::frontWindowShowsSecrets()
{
    return m_recording && m_recording->frontShowsSecrets();
}

std::optional<QByteArray> AppDelegate::frontWindowPicture()
{
    if (!m_screen)
        return std::nullopt;
    try {
        return m_screen->screenshot(false).png;
    } catch (const std::exception& error) {
        qCInfo(lcShell) << "no picture of the front window:" << error.what();
        return std::nullopt;
    }
}

std::function<widgets::ControllerHost::DesktopKeys()> AppDelegate::desktopKeysReader()
{
    return widgets::DesktopShortcuts::keys;
}

bool AppDelegate::isOwnKeyPress(const platform::KeyPress& press)
{
    return m_platform.marker && m_platform.marker->isOurs(press.time, press.serverTime, press.isSynthetic);
}

QWidget* AppDelegate::mainWindow() const
{
    return m_windows ? m_windows->mainWindow() : nullptr;
}

QWidget* AppDelegate::onboardingWindow() const
{
    return m_onboarding ? m_onboarding->window() : nullptr;
}

QWidget* AppDelegate::feedbackWindow() const
{
    return m_feedback ? m_feedback->window() : nullptr;
}

const std::optional<FeedbackRequest>& AppDelegate::feedbackRequest() const
{
    static const std::optional<FeedbackRequest> none;
    return m_feedback ? m_feedback->request() : none;
}

int AppDelegate::updatesShown() const
{
    return m_updatePrompts ? m_updatePrompts->shown() : 0;
}

bool AppDelegate::onboarded() const
{
    return OnboardingFlow::done(*m_platform.defaults);
}

void AppDelegate::willFinishLaunching()
{
    auto& defaults = *m_platform.defaults;
    const bool relaunching = defaults.boolValue(relaunchingKey, false);
    if (defaults.contains(relaunchingKey))
        defaults.remove(relaunchingKey);
    m_launchedQuietly = LaunchOptions::isQuiet(relaunching, m_arguments);
}

void AppDelegate::nextLaunchStep()
{
    if (betweenLaunchSteps)
        betweenLaunchSteps();
}

bool AppDelegate::didFinishLaunching()
{
    auto& defaults = *m_platform.defaults;

    // Connecting to the accessibility bus takes a while too; the recording and the permission
    // rows ask whether it answers, and would wait for it on this thread.
    if (m_platform.accessibility)
        m_platform.accessibility->prepare();
    // The Activity page is the main window's first: what its first build reads is read ahead once
    // the launch is done, not while the island is being put up.
    QTimer::singleShot(0, this, [] { stats::prepareForPages(); });

    // 1–7. The data folder, the activity database and the recording over it.
    try {
        openRecording();
    } catch (const core::StoreError& error) {
        withdrawIsland();
        alert(QStringLiteral("Tessellon can't open its database"), QString::fromStdString(error.description));
        quit();
        return false;
    } catch (const std::exception& error) {
        withdrawIsland();
        alert(QStringLiteral("Tessellon can't open its database"), QString::fromLocal8Bit(error.what()));
        quit();
        return false;
    }

    nextLaunchStep();

    // 8. The agent settings, and the search for installed agents in the background. The search
    // starts a login shell: it begins once the launch is done, not while the island is being
    // put up.
    m_agents = std::make_unique<AgentSettings>(defaults);
    QTimer::singleShot(0, m_agents.get(), [agents = m_agents.get()] { agents->detect(); });

    // 9–10. The widget side, paused until onboarding is done.
    wireWidgets();

    nextLaunchStep();

    // 11–12. The main window's model and the update checks.
    makeMainWindowModel();
    // Shared widgets are unpacked where only we can read; what an earlier run left there goes now.
    if (const auto root = platform::privateRuntimeFolder())
        new ImportFlow(*root, m_app.get());

    // 13. The island runs once onboarding is done.
    updatePause();

    nextLaunchStep();

    // 14–17. The recording starts: the front application, "recorder.start", the heartbeat, the
    // retention pass and the screen text. Not before the user has seen, in onboarding, what is
    // recorded and what is never kept: until then it waits for onboarding to move past that step.
    if (recordingAllowed()) {
        startRecording();
    } else if (m_recording) {
        connect(&defaults, &platform::Defaults::changed, this, [this](const QString& key) {
            if ((key == u"onboarded" || key == onboardingStepKey) && recordingAllowed())
                startRecording();
        });
    }

    nextLaunchStep();

    // 19. The tray item.
    setUpStatusItem();
    nextLaunchStep();

    // 20–23. What the command line asks for, then the first window.
    m_router->handleCommandLine(m_arguments, m_launchedQuietly);
    qCInfo(lcShell) << "launched";
    emit launched();
    return true;
}

void AppDelegate::openRecording()
{
    auto& defaults = *m_platform.defaults;
    const auto database = m_platform.database.empty() ? core::DataPaths::database() : m_platform.database;
    if (m_platform.database.empty())
        core::DataPaths::prepare();
    else
        core::DataPaths::prepare(database.parent_path());

    auto& p = m_platform;
    if (!p.keys || !p.pointer || !p.idle || !p.clipboard || !p.windows || !p.session) {
        // Nothing to record from; the database is still checked.
        qCWarning(lcShell) << "this desktop offers no input, windows or session to record";
        core::EventStore check(database);
        return;
    }
    m_recording = std::make_unique<recorder::ActivityRecording>(
        recorder::RecordingPlatform{*p.keys, *p.pointer, *p.idle, *p.clipboard, *p.windows, *p.session, p.applications.get(),
            p.marker.get(), p.makeAccessibility, p.applicationIds.get()},
        defaults, database);

    if (p.makeTextRecognizer && p.capture) {
        m_screenText = std::make_unique<screen::ScreenTextSource>(
            screen::ScreenTextSource::Facilities{*p.windows, *p.capture, p.accessibility.get(), p.keyboardGrab.get()},
            p.makeTextRecognizer());
        recorder::ActivityRecording* recording = m_recording.get();
        m_screenText->setAllowedContext([recording]() -> std::optional<screen::ScreenTextSource::Context> {
            const auto context = recording->allowedContext();
            if (!context || !context->bundle)
                return std::nullopt;
            return screen::ScreenTextSource::Context{*context->bundle, context->pid.value_or(0), context->window, context->url,
                context->privateWindow};
        });
        m_screenText->setSink([recording](core::Event event) {
            const auto text = [&](const char* key) {
                const auto found = event.payload.find(key);
                const std::string* value = found == event.payload.end() ? nullptr : found->second.string();
                return value ? *value : std::string();
            };
            recorder::Context context;
            context.bundle = event.appBundle;
            context.pid = event.pid;
            context.window = event.window;
            context.url = event.url;
            recording->recordShot(event.ts, context, text("reason"), text("ocr_text"));
        });
        screen::ScreenTextSource* source = m_screenText.get();
        const auto privacy = [source, &defaults, ids = p.applicationIds.get()] {
            screen::ScreenTextSource::Privacy rules;
            rules.apps = platform::ApplicationSet(PrivateApps::read(defaults), ids);
            for (const auto& site : defaults.stringList(QStringLiteral("privateSites")).value_or(QStringList()))
                rules.sites.push_back(site.toStdString());
            source->setPrivacy(std::move(rules));
        };
        privacy();
        connect(&defaults, &platform::Defaults::changed, m_screenText.get(), [privacy](const QString& key) {
            if (key == PrivateApps::key || key == u"privateSites")
                privacy();
        });
        m_recording->onContextChanged = [source](const std::string& reason) { source->contextChanged(QString::fromStdString(reason)); };
    }
}

bool AppDelegate::recordingAllowed() const
{
    if (onboarded())
        return true;
    // The onboarding keeps its step in the settings; any step after "recording" means that step
    // was passed (a relaunch resumes there).
    static const QStringList pastRecording{QStringLiteral("agent"), QStringLiteral("widgets"), QStringLiteral("fallback"),
        QStringLiteral("shortcut"), QStringLiteral("done")};
    const auto step = m_platform.defaults->string(onboardingStepKey);
    return step && pastRecording.contains(*step);
}

bool AppDelegate::recordingStarted() const
{
    return m_recordingStarted;
}

void AppDelegate::startRecording()
{
    if (!m_recording || m_recordingStarted)
        return;
    m_recordingStarted = true;
    m_permissionWatch->followRecording();
    const QString version = UpdateModel::buildVersion();
    m_recording->start(version.isEmpty() ? std::string("dev") : version.toStdString(),
        m_platform.windows && m_platform.windows->isSupported());
    if (m_screenText)
        m_screenText->start(core::DataPaths::shots().string());
}

void AppDelegate::showIsland()
{
    if (m_panel)
        return;
    auto& defaults = *m_platform.defaults;
    m_measurer = std::make_unique<QtTextMeasurer>([](std::string_view name) { return SymbolSet::standard().contains(name); });
    m_widths = std::make_unique<GlyphWidths>(*m_measurer);
    m_islandModel = std::make_unique<IslandModel>(&defaults, *m_widths);
    m_images = std::make_unique<ImageStore>(ImageStore::Limits{}, nullptr, m_platform.applications.get());
    m_panel = m_platform.makeIslandPanel ? m_platform.makeIslandPanel(*m_islandModel, *m_images)
                                         : std::make_unique<ModelOnlyPanel>(*m_islandModel);
    if (auto* window = dynamic_cast<widgets::IslandWindow*>(m_panel.get()); window && m_platform.screens)
        m_islandSettings = std::make_unique<widgets::IslandSettings>(*window, *m_platform.screens, defaults);
}

void AppDelegate::withdrawIsland()
{
    if (m_recording)
        m_recording->setTypingInOwnPanel(std::nullopt);
    m_islandSettings.reset();
    m_panel.reset();
}

void AppDelegate::wireWidgets()
{
    auto& defaults = *m_platform.defaults;
    showIsland();

    if (m_platform.windows && m_platform.screens && m_platform.capture) {
        const auto privateApps = [settings = &defaults] {
            QSet<QString> ids;
            for (const auto& id : PrivateApps::read(*settings))
                ids.insert(id);
            return ids;
        };
        m_screen = std::make_unique<screen::Screen>(
            screen::Screen::Facilities{*m_platform.windows, *m_platform.screens, *m_platform.capture,
                m_platform.applications.get(), m_platform.accessibility.get(), m_platform.input.get(),
                m_platform.applicationIds.get()},
            privateApps());
        screen::Screen* screen = m_screen.get();
        connect(&defaults, &platform::Defaults::changed, this, [screen, privateApps](const QString& key) {
            if (key == PrivateApps::key)
                screen->setPrivateApps(privateApps());
        });
    }

    m_desktopPicture = std::make_unique<DesktopPicture>(m_platform.desktopPicture.get(), m_platform.screens.get());

    widgets::WatchFacilities facilities;
    facilities.notifications = m_platform.notifications.get();
    facilities.session = m_platform.session.get();
    facilities.power = m_platform.power.get();
    facilities.idle = m_platform.idle.get();
    facilities.clipboard = m_platform.clipboard.get();
    facilities.windows = m_platform.windows.get();
    // The recording judges each copy by who made it; until it runs, or without it, the clipboard
    // watches read no copy.
    recorder::ActivityRecording* judge = m_recording.get();
    if (judge)
        facilities.clipboardMayBeRead = [judge](std::uint64_t changeCount) { return judge->copyMayBeRead(changeCount); };
    facilities.makeFolderWatcher = m_platform.makeFolderWatcher;
    auto makeWatcher = m_platform.makeFolderWatcher;
    platform::Defaults* settings = &defaults;
    facilities.makeCalendar = [settings, makeWatcher](std::function<void(core::JSONValue::Object)> onChange) {
        std::vector<std::filesystem::path> folders;
        if (const auto named = settings->stringList(QString::fromLatin1(widgets::CalendarSource::foldersKey)))
            for (const auto& folder : *named)
                folders.emplace_back(folder.toStdString());
        else
            folders = widgets::CalendarSource::defaultFolders();
        return std::shared_ptr<QObject>(std::make_shared<widgets::CalendarSource>(
            std::move(folders), std::move(onChange), makeWatcher ? makeWatcher() : nullptr));
    };
    auto runtime = std::make_unique<widgets::WidgetRuntime>(
        *m_islandModel, nullptr, std::make_unique<widgets::WatchSources>(std::move(facilities)));
    if (judge) {
        widgets::WatchSources* sources = &runtime->sources();
        connect(judge, &recorder::ActivityRecording::copyJudged, sources, [sources](quint64 changeCount) { sources->clipboardJudged(changeCount); });
    }
    widgets::PlatformParts parts;
    parts.clipboard = m_platform.clipboard.get();
    parts.input = m_platform.input.get();
    parts.windows = m_platform.windows.get();
    parts.applications = m_platform.applications.get();
    parts.images = m_images.get();
    // Widgets' tessellon:// addresses are ours: routed here, whether or not the desktop knows the scheme.
    parts.openOwnURL = [self = QPointer<AppDelegate>(this)](const std::string& url) {
        if (!self)
            return false;
        self->openUrls({QString::fromStdString(url)});
        return true;
    };
    parts.makeFolderWatcher = m_platform.makeFolderWatcher;
    runtime->setServices(widgets::platformServices(std::move(parts)));

    const auto database = m_platform.database.empty() ? core::DataPaths::database() : m_platform.database;
    widgets::WidgetController::Log log;
    // The controller lives inside the delegate, so `this` outlives its log.
    if (m_recording)
        log = [this](const std::string& id, const std::string& event, const std::map<std::string, std::string>& fields) {
            if (m_recordingStarted)
                m_recording->logWidgetUsage(id, event, fields);
        };
    m_widgets = std::make_unique<widgets::WidgetController>(*m_panel, defaults, m_platform.shippedWidgets, m_agents.get(),
        std::move(log), std::make_unique<widgets::TodayActivity>(database), std::move(runtime));
    m_widgets->setHost(this);
    if (auto* recording = m_recording.get()) {
        widgets::WidgetController* controller = m_widgets.get();
        recording->onWidgetContext = [this, controller](const std::optional<std::string>& url, const std::optional<std::string>& app) {
            // An address in the context was read from that browser's address field: it answers.
            if (url && app && recorder::BrowserSource::supports(app) && m_permissionWatch)
                m_permissionWatch->browserRead(*app);
            controller->contextChanged(url, app);
        };
    }

    if (auto* window = dynamic_cast<widgets::IslandWindow*>(m_panel.get()); window && m_recording) {
        // The window manager never names the island as the front window: what is typed into it
        // is told to the recording by the island itself.
        recorder::ActivityRecording* recording = m_recording.get();
        QPointer<platform::KeyTap> keys(m_platform.keys.get());
        connect(window, &widgets::IslandWindow::typingGoesHereChanged, recording, [window, recording, keys](bool here) {
            recording->setTypingInOwnPanel(here ? std::optional(window->windowInfo()) : std::nullopt);
            // Keys typed since a shortcut gave the island the keyboard are counted for it now.
            if (keys)
                keys->resumeListening();
        });
    }

    QPointer<AppDelegate> self(this);
    m_islandModel->setAppHost(this);

    m_widgets->setPaused(!onboarded());
    m_widgets->start(m_arguments);
    m_widgets->attachKeyTap(m_platform.keys.get());
    if (m_platform.marker)
        m_widgets->standAsideFor(*m_platform.marker);

    if (m_platform.notifications) {
        m_toolRequests = std::make_unique<widgets::ToolRequests>(*m_widgets, *m_platform.notifications);
        if (m_screen)
            m_toolRequests->captureIsland = [self]() -> std::optional<QByteArray> {
                if (!self)
                    return std::nullopt;
                try {
                    return self->m_screen->islandShot();
                } catch (const std::exception& error) {
                    qCInfo(lcShell) << "no picture of the island:" << error.what();
                    return std::nullopt;
                }
            };
        m_toolRequests->start();
    }
}

void AppDelegate::makeMainWindowModel()
{
    auto& defaults = *m_platform.defaults;
    QPointer<AppDelegate> self(this);
    if (m_recording)
        m_recorderLink = std::make_unique<RecordingLink>(m_recording->recorder(), m_platform.applicationIds.get());
    else
        m_recorderLink = std::make_unique<SwitchOnlyRecorder>(defaults.boolValue(recordsActivityKey, true));

    const QString executable = executablePath();
    const QString version = UpdateModel::buildVersion();
    m_updates = std::make_unique<UpdateModel>(defaults, version, UpdateModel::shippedReleases(executable),
        makeUpdater(executable, version));

    m_app = std::make_unique<AppModel>(defaults, *m_recorderLink, *m_widgets, PrivateApps::defaults());
    m_app->sendFeedback = [self](const FeedbackRequest& request) {
        if (self)
            self->showFeedback(request);
    };
    if (auto* autostart = m_platform.autostart.get()) {
        m_app->changeLoginItem = [autostart](bool on, QString* error) { return autostart->setEnabled(on, error); };
        m_app->readLoginItem = [autostart] { return autostart->isEnabled(); };
    }
    m_app->alert = [self](const QString& text) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Tessellon"), text, QMessageBox::Ok,
            self ? self->mainWindow() : nullptr);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    // A statistics page loads what the recorder holds too: the open typing and scrolling bursts
    // are closed and the buffer written before it reads.
    if (m_recording)
        m_app->flushRecorder = [self](std::function<void()> done) {
            if (!self || !self->m_recording) {
                done();
                return;
            }
            if (self->m_recordingStarted)
                self->m_recording->input().finishBursts();
            self->m_recording->recorder().flushThen(std::move(done));
        };
    if (auto* applications = m_platform.applications.get()) {
        m_app->applications = applications;
        m_app->pickApplications = [self, applications] {
            return ApplicationPicker::pick(*applications, self ? self->mainWindow() : nullptr);
        };
    }
    // The permission check, fed to the model whenever it refreshes.
    m_permissionWatch = std::make_unique<PermissionWatch>(m_platform, m_recording.get(), *m_app);
    connect(m_permissionWatch.get(), &PermissionWatch::changed, this, &AppDelegate::permissionsChanged);

    makeSuggestions();
    makeWindows();

    m_updates->start();
    m_updatePrompts->greetAfterUpdate();
}

void AppDelegate::makeSuggestions()
{
    SuggestionsModel::Host host;
    host.database = m_platform.database.empty() ? core::DataPaths::database() : m_platform.database;
    host.session = m_platform.session.get();
    host.inhibitor = m_platform.idleInhibitor.get();
    m_suggestions = std::make_unique<SuggestionsModel>(
        spec::Suggestions(core::DataPaths::suggestions()), *m_agents, *m_platform.defaults, host);
    m_app->suggestions = m_suggestions.get();
    SuggestionsModel* suggestions = m_suggestions.get();
    const auto feed = [this, suggestions] {
        m_app->setOpenIdeas(suggestions->undraftedIdeas());
        m_widgets->setNewIdeas(suggestions->newIdeas());
    };
    connect(suggestions, &SuggestionsModel::runsChanged, m_app.get(), feed);
    connect(suggestions, &SuggestionsModel::newIdeasChanged, m_app.get(), feed);
    feed();
    suggestions->lookByItself(*m_agents);
}

void AppDelegate::makeWindows()
{
    auto& defaults = *m_platform.defaults;
    m_feedback = std::make_unique<FeedbackForm>(defaults);
    m_onboarding = std::make_unique<OnboardingFlow>(
        OnboardingParts{*m_app, *m_widgets, *m_agents, *m_desktopPicture, *m_images, *m_widths, defaults}, *m_panel, m_platform,
        *m_permissionWatch);
    m_pages = std::make_unique<MainPages>(MainPages::Parts{*m_app, *m_widgets, *m_agents, *m_islandModel, m_islandSettings.get(),
        *m_desktopPicture, *m_images, *m_widths, m_suggestions.get(), *m_feedback, m_platform});
    m_windows = std::make_unique<AppWindows>(*m_app, *m_widgets, *m_updates, *m_pages, *m_onboarding, *m_permissionWatch, defaults);
    m_updatePrompts = std::make_unique<UpdatePrompts>(*m_updates, *m_app, *m_widgets, *m_windows, defaults);
    m_router = std::make_unique<LaunchRouter>(*m_app, *m_windows, *m_onboarding, *m_feedback, *m_updatePrompts);
}

const Permissions& AppDelegate::permissions() const
{
    static const Permissions none;
    return m_permissionWatch ? m_permissionWatch->permissions() : none;
}

const PermissionCheck& AppDelegate::permissionCheck() const
{
    static const PermissionCheck none;
    return m_permissionWatch ? m_permissionWatch->check() : none;
}

bool AppDelegate::refreshesPermissions() const
{
    return m_permissionWatch && m_permissionWatch->refreshes();
}

void AppDelegate::setUpStatusItem()
{
    m_statusItem = std::make_unique<StatusItem>();
    QPointer<AppDelegate> self(this);
    m_statusItem->writeError = [self]() -> std::optional<QString> {
        if (!self || !self->m_recording)
            return std::nullopt;
        const auto& error = self->m_recording->recorder().lastWriteError();
        return error ? std::optional(QString::fromStdString(*error)) : std::nullopt;
    };
    m_statusItem->onOpen = [self] {
        if (self)
            self->showWindow();
    };
    m_statusItem->onCheckForUpdates = [self] {
        if (self && self->m_updatePrompts)
            self->m_updatePrompts->showSection(true);
    };
    m_statusItem->onSendFeedback = [self] {
        if (self)
            self->showFeedback(FeedbackForm::defaultRequest());
    };
    m_statusItem->onQuit = [] { QCoreApplication::quit(); };
    m_statusItem->show();
    if (m_recording) {
        m_writeFailureNotice = std::make_unique<WriteFailureNotice>(m_recording->recorder(), m_platform.desktopNotifications.get());
        m_writeFailureNotice->fallback = [self](const QString& title, const QString& body) {
            if (self && self->m_statusItem)
                self->m_statusItem->showMessage(title, body);
        };
    }
}

void AppDelegate::handleLaunch(const QStringList& arguments)
{
    if (m_router)
        m_router->handleLaunch(arguments);
}

void AppDelegate::openUrls(const QStringList& addresses)
{
    if (m_router)
        m_router->openUrls(addresses);
}

QString AppDelegate::page() const
{
    return m_windows ? m_windows->page() : AppModel::name(AppModel::Page::today);
}

std::optional<QString> AppDelegate::editingWidget() const
{
    return m_windows ? m_windows->editingWidget() : std::nullopt;
}

void AppDelegate::setPage(const QString& page)
{
    if (m_windows)
        m_windows->setPage(page);
}

void AppDelegate::showWindow()
{
    if (m_windows)
        m_windows->show();
}

void AppDelegate::showOnboarding()
{
    if (m_onboarding)
        m_onboarding->show();
}

void AppDelegate::finishOnboarding()
{
    if (m_onboarding)
        m_onboarding->finish();
}

FeedbackRequest AppDelegate::defaultFeedbackRequest(const QString& prefill)
{
    return FeedbackForm::defaultRequest(prefill);
}

void AppDelegate::showFeedback(const FeedbackRequest& request)
{
    if (m_feedback)
        m_feedback->show(request);
}

void AppDelegate::updatePause()
{
    if (m_onboarding)
        m_onboarding->updatePause();
}

void AppDelegate::refreshPermissions()
{
    if (m_permissionWatch)
        m_permissionWatch->refresh();
}

void AppDelegate::closeAgentConnections()
{
    if (m_suggestions)
        m_suggestions->stop();
    if (!m_widgets)
        return;
    for (const auto& [id, connection] : m_widgets->runtime().conversations())
        if (connection)
            connection->close();
}

void AppDelegate::willTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // Long store work on workers (retention, the rewrite of stored text, reads ahead) ends now:
    // the process ends once this returns, without waiting for workers. The recorder's last
    // writes go on.
    core::EventStore::interruptWork();
    // Widget scripts end first, their process groups with them: nothing waits for them.
    if (m_widgets)
        m_widgets->stop(std::chrono::milliseconds(300));
    // "recorder.stop" and everything buffered are written before this returns.
    if (m_recording)
        m_recording->stop();
    closeAgentConnections();
    // A ready update goes in now, as its section promises.
    if (m_updates)
        m_updates->quitting();
    m_platform.defaults->sync();
    qCInfo(lcShell) << "ended";
}

} // namespace tessellon::app

#include "moc_AppDelegate.cpp"
