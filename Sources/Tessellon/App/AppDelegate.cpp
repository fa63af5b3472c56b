// SPDX-License-Identifier: MIT
#include "Tessellon/App/AppDelegate.h"

#include "Agents/AgentConnection.h"
#include "Platform/Accessibility.h"
#include "Platform/Applications.h"
#include "Platform/Clipboard.h"
#include "Platform/Defaults.h"
#include "Platform/FolderWatcher.h"
#include "Platform/KeyTap.h"
#include "Platform/ScreenCapture.h"
#include "Platform/Screens.h"
#include "Platform/SyntheticMarker.h"
#include "Platform/WindowTracker.h"
#include "Screen/Screen.h"
#include "Tessellon/App/AgentSettings.h"
#include "Tessellon/App/LaunchOptions.h"
#include "Tessellon/App/PlatformBundle.h"
#include "Tessellon/App/PrivateApps.h"
#include "Tessellon/App/StatusItem.h"
#include "Tessellon/App/Timers.h"
#include "Tessellon/App/UrlScheme.h"
#include "Tessellon/Widgets/Controller/IslandPanel.h"
#include "Tessellon/Widgets/Controller/ToolRequests.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Island/GlyphWidths.h"
#include "Tessellon/Widgets/Island/ImageStore.h"
#include "Tessellon/Widgets/Island/IslandModel.h"
#include "Tessellon/Widgets/Island/QtTextMeasurer.h"
#include "Tessellon/Widgets/Island/SymbolSet.h"
#include "Tessellon/Widgets/Runtime/Calendar.h"
#include "Tessellon/Widgets/Runtime/PlatformServices.h"
#include "Tessellon/Widgets/Runtime/TodayActivity.h"
#include "Tessellon/Widgets/Runtime/WatchSources.h"
#include "TessellonCore/DataPaths.h"
#include "TessellonCore/EventStore.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

Q_LOGGING_CATEGORY(lcShell, "sh.tessellon.app.shell")

namespace tessellon::app {

namespace {

const QString onboardedKey = QStringLiteral("onboarded");
const QString relaunchingKey = QStringLiteral("relaunchingAfterUpdate");
const QString mainFrameKey = QStringLiteral("mainWindowFrame");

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

void saveFrame(const QWidget& window, platform::Defaults& defaults)
{
    defaults.setString(mainFrameKey, QString::fromLatin1(window.saveGeometry().toBase64()));
}

bool isTextField(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// The main window's own events: a click outside the field being edited ends the editing, and
// the frame is kept across launches.
class MainWindowEvents final : public QObject {
public:
    MainWindowEvents(QWidget& window, platform::Defaults& defaults)
        : QObject(&window)
        , m_window(window)
        , m_defaults(defaults)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && (event->type() == QEvent::Close || event->type() == QEvent::Hide))
            saveFrame(m_window, m_defaults);
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        auto* target = qobject_cast<QWidget*>(watched);
        if (!target || target->window() != &m_window || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        QWidget* editing = m_window.focusWidget();
        if (!editing || !isTextField(editing))
            return false;
        if (target == editing || editing->isAncestorOf(target) || target->isAncestorOf(editing))
            return false;
        // Buttons and lists take the focus themselves; only clicks on empty space end the editing.
        if (target->focusPolicy() & Qt::ClickFocus)
            return false;
        editing->clearFocus();
        return false;
    }

private:
    QWidget& m_window;
    platform::Defaults& m_defaults;
};

void centre(QWidget& window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window.size());
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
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
        box.setInformativeText(detail);
        box.exec();
    };
    quit = [] { QCoreApplication::exit(1); };
}

AppDelegate::~AppDelegate()
{
    willTerminate();
    for (QWidget* window : {m_feedbackWindow.data(), m_onboardingWindow.data(), m_window.data()})
        delete window;
}

bool AppDelegate::onboarded() const
{
    return m_platform.defaults->boolValue(onboardedKey, false);
}

void AppDelegate::willFinishLaunching()
{
    auto& defaults = *m_platform.defaults;
    const bool relaunching = defaults.boolValue(relaunchingKey, false);
    if (defaults.contains(relaunchingKey))
        defaults.remove(relaunchingKey);
    m_launchedQuietly = LaunchOptions::isQuiet(relaunching, m_arguments);
}

bool AppDelegate::didFinishLaunching()
{
    auto& defaults = *m_platform.defaults;

    // 1. The data folder and the activity database.
    try {
        if (m_platform.database.empty()) {
            core::DataPaths::prepare();
            m_store = std::make_unique<core::EventStore>(core::DataPaths::database());
        } else {
            core::DataPaths::prepare(m_platform.database.parent_path());
            m_store = std::make_unique<core::EventStore>(m_platform.database);
        }
    } catch (const core::StoreError& error) {
        alert(QStringLiteral("Tessellon can't open its database"), QString::fromStdString(error.description));
        quit();
        return false;
    } catch (const std::exception& error) {
        alert(QStringLiteral("Tessellon can't open its database"), QString::fromLocal8Bit(error.what()));
        quit();
        return false;
    }

    // 8. The agent settings, and the search for installed agents in the background.
    m_agents = std::make_unique<AgentSettings>(defaults);
    m_agents->detect();

    // 9–10. The widget side, paused until onboarding is done.
    wireWidgets();

    // 13. The island runs once onboarding is done.
    updatePause();

    // 18. The permission check.
    startTimers();

    // 19. The tray item.
    setUpStatusItem();

    // 20–23. What the command line asks for, then the first window.
    handleCommandLine();
    qCInfo(lcShell) << "launched";
    emit launched();
    return true;
}

void AppDelegate::wireWidgets()
{
    auto& defaults = *m_platform.defaults;
    m_measurer = std::make_unique<QtTextMeasurer>([](std::string_view name) { return SymbolSet::standard().contains(name); });
    m_widths = std::make_unique<GlyphWidths>(*m_measurer);
    m_islandModel = std::make_unique<IslandModel>(&defaults, *m_widths);
    m_images = std::make_unique<ImageStore>();

    QSet<QString> privateApps;
    for (const auto& id : PrivateApps::read(defaults))
        privateApps.insert(id);
    if (m_platform.windows && m_platform.screens && m_platform.capture)
        m_screen = std::make_unique<screen::Screen>(
            screen::Screen::Facilities{*m_platform.windows, *m_platform.screens, *m_platform.capture,
                m_platform.applications.get(), m_platform.accessibility.get(), m_platform.input.get()},
            privateApps);

    m_panel = m_platform.makeIslandPanel ? m_platform.makeIslandPanel(*m_islandModel, *m_images)
                                         : std::make_unique<ModelOnlyPanel>(*m_islandModel);

    widgets::WatchFacilities facilities;
    facilities.notifications = m_platform.notifications.get();
    facilities.session = m_platform.session.get();
    facilities.power = m_platform.power.get();
    facilities.idle = m_platform.idle.get();
    facilities.clipboard = m_platform.clipboard.get();
    facilities.windows = m_platform.windows.get();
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
    runtime->services = widgets::platformServices({m_platform.clipboard.get(), m_platform.input.get(),
        m_platform.windows.get(), m_platform.applications.get(), m_images.get()});
    runtime->makeFolderWatcher = m_platform.makeFolderWatcher;

    const auto database = m_platform.database.empty() ? core::DataPaths::database() : m_platform.database;
    m_widgets = std::make_unique<widgets::WidgetController>(*m_panel, defaults, m_platform.shippedWidgets, m_agents.get(),
        nullptr, std::make_unique<widgets::TodayActivity>(database), std::move(runtime));

    QPointer<AppDelegate> self(this);
    if (auto* applications = m_platform.applications.get())
        m_widgets->applicationName = [applications](const std::string& id) -> std::optional<std::string> {
            const auto found = applications->find(QString::fromStdString(id));
            if (!found || found->name.isEmpty())
                return std::nullopt;
            return found->name.toStdString();
        };
    if (m_screen)
        m_widgets->captureFrontWindow = [self]() -> std::optional<QByteArray> {
            if (!self)
                return std::nullopt;
            try {
                self->m_screen->setPrivateApps([&] {
                    QSet<QString> ids;
                    for (const auto& id : PrivateApps::read(*self->m_platform.defaults))
                        ids.insert(id);
                    return ids;
                }());
                return self->m_screen->screenshot(false).png;
            } catch (const std::exception& error) {
                qCInfo(lcShell) << "no picture of the front window:" << error.what();
                return std::nullopt;
            }
        };
    if (auto* marker = m_platform.marker.get())
        m_widgets->isOwnInput = [marker](const platform::KeyPress& press) { return marker->isOurs(press.time, press.isSynthetic); };

    m_islandModel->onOpenApp = [self] {
        if (self)
            self->showWindow();
    };
    m_islandModel->onOpenIdeas = [self] {
        if (!self)
            return;
        self->setPage(QStringLiteral("widgets"));
        self->showWindow();
    };
    m_widgets->onEditWidget = [self](const std::string& id) {
        if (!self)
            return;
        self->m_editingWidget = QString::fromStdString(id);
        self->setPage(QStringLiteral("widget"));
        self->showWindow();
    };

    m_widgets->setPaused(!onboarded());
    m_widgets->start(m_arguments);
    m_widgets->attachKeyTap(m_platform.keys.get());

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

    m_permissionCheck.titlesReadable = [self] { return self && self->m_platform.windows && self->m_platform.windows->isSupported(); };
    m_permissionCheck.accessibilityBus = [self] {
        return self && self->m_platform.accessibility && self->m_platform.accessibility->isSupported();
    };
    m_permissionCheck.keyTapRuns = [self] { return self && self->m_platform.keys && self->m_platform.keys->isSupported(); };
    m_permissionCheck.captureWorks = [self] { return self && self->m_platform.capture && self->m_platform.capture->isSupported(); };
}

void AppDelegate::startTimers()
{
    QPointer<AppDelegate> self(this);
    m_timers.push_back(onMain(this, std::chrono::seconds(3), true, [self] {
        if (!self)
            return;
        const auto shows = [](const QWidget* window) { return window && window->isVisible() && !window->isMinimized(); };
        if (shows(self->m_window) || shows(self->m_onboardingWindow))
            self->refreshPermissions();
    }));
}

void AppDelegate::setUpStatusItem()
{
    m_statusItem = std::make_unique<StatusItem>();
    QPointer<AppDelegate> self(this);
    m_statusItem->onOpen = [self] {
        if (self)
            self->showWindow();
    };
    m_statusItem->onCheckForUpdates = [self] {
        if (self)
            self->showUpdates();
    };
    m_statusItem->onSendFeedback = [self] {
        if (self)
            self->showFeedback(defaultFeedbackRequest());
    };
    m_statusItem->onQuit = [] { QCoreApplication::quit(); };
    m_statusItem->show();
}

void AppDelegate::handleCommandLine()
{
    if (const auto show = LaunchOptions::showRequest(m_arguments)) {
        if (show->page)
            setPage(*show->page);
        if (m_page == u"widget")
            m_editingWidget = show->widget;
        showWindow();
    }
    if (!onboarded())
        showOnboarding();
    else if (!m_launchedQuietly && !LaunchOptions::hasOption(m_arguments))
        showWindow();
    if (m_arguments.contains(LaunchOptions::feedback))
        showFeedback(defaultFeedbackRequest());
    if (m_arguments.contains(LaunchOptions::celebrate)) {
        QPointer<AppDelegate> self(this);
        QTimer::singleShot(std::chrono::seconds(1), this, [self] {
            if (self)
                self->celebrate();
        });
    }
    if (const auto addresses = LaunchOptions::addresses(m_arguments); !addresses.isEmpty())
        openUrls(addresses);
}

void AppDelegate::handleLaunch(const QStringList& arguments)
{
    const auto addresses = LaunchOptions::addresses(arguments);
    if (!addresses.isEmpty())
        openUrls(addresses);
    if (const auto show = LaunchOptions::showRequest(arguments)) {
        if (show->page)
            setPage(*show->page);
        if (m_page == u"widget")
            m_editingWidget = show->widget;
        showWindow();
    }
    if (arguments.contains(LaunchOptions::feedback))
        showFeedback(defaultFeedbackRequest());
    if (arguments.contains(LaunchOptions::celebrate))
        celebrate();
    // Opened again with nothing to do: the desktop may show no tray, so this is how the user
    // gets to the window.
    if (addresses.isEmpty() && !LaunchOptions::hasOption(arguments))
        showWindow();
}

void AppDelegate::openUrls(const QStringList& addresses)
{
    const UrlAction action = UrlScheme::route(addresses);
    switch (action.kind) {
    case UrlAction::Kind::none:
        return;
    case UrlAction::Kind::feedback:
        showFeedback(defaultFeedbackRequest(action.prefill));
        return;
    case UrlAction::Kind::updateDismiss:
        // Nothing waits for an answer until the update model is part of the application.
        return;
    case UrlAction::Kind::showWindow:
        if (action.page == u"general" && (addresses.first().contains(u"://update")))
            ++m_updatesShown;
        if (action.page)
            setPage(*action.page);
        showWindow();
        return;
    }
}

void AppDelegate::showUpdates()
{
    ++m_updatesShown;
    setPage(QStringLiteral("general"));
    showWindow();
}

void AppDelegate::setPage(const QString& page)
{
    if (page == m_page)
        return;
    m_page = page;
    emit pageChanged();
}

QWidget* AppDelegate::makeWindow(const QString& title, QSize size)
{
    auto* window = new QWidget;
    window->setWindowTitle(title);
    window->resize(size);
    // Ctrl+W and Ctrl+M act on the window, Ctrl+Q ends the application; closing the last window
    // leaves the application running in the tray.
    auto* close = new QAction(window);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(close, &QAction::triggered, window, &QWidget::close);
    auto* minimize = new QAction(window);
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(minimize, &QAction::triggered, window, &QWidget::showMinimized);
    auto* quitAction = new QAction(window);
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quitAction, &QAction::triggered, this, [] { QCoreApplication::quit(); });
    window->addActions({close, minimize, quitAction});
    return window;
}

void AppDelegate::bringForward(QWidget* window, bool later)
{
    const auto raise = [window = QPointer<QWidget>(window)] {
        if (!window)
            return;
        if (window->isMinimized())
            window->showNormal();
        else
            window->show();
        window->raise();
        window->activateWindow();
        // No field holds the focus when the window comes up.
        if (QWidget* focused = window->focusWidget())
            focused->clearFocus();
    };
    if (later)
        QTimer::singleShot(0, this, raise);
    else
        raise();
}

void AppDelegate::showWindow()
{
    if (!onboarded()) {
        showOnboarding();
        return;
    }
    if (!m_window) {
        m_window = makeWindow(QStringLiteral("Tessellon"), QSize(1100, 760));
        m_window->setMinimumSize(800, 560);
        const auto saved = m_platform.defaults->string(mainFrameKey);
        if (!saved || !m_window->restoreGeometry(QByteArray::fromBase64(saved->toLatin1())))
            centre(*m_window);
        new MainWindowEvents(*m_window, *m_platform.defaults);
    }
    refreshPermissions();
    bringForward(m_window, true);
}

void AppDelegate::showOnboarding()
{
    if (!m_onboardingWindow) {
        m_onboardingWindow = makeWindow(QStringLiteral("Welcome to Tessellon"), QSize(600, 620));
        m_onboardingWindow->setFixedSize(600, 620);
        centre(*m_onboardingWindow);
    }
    refreshPermissions();
    bringForward(m_onboardingWindow, true);
}

void AppDelegate::finishOnboarding()
{
    if (m_onboardingWindow) {
        m_onboardingWindow->close();
        m_onboardingWindow->deleteLater();
        m_onboardingWindow = nullptr;
    }
    updatePause();
    celebrate();
}

void AppDelegate::celebrate()
{
    if (!m_widgets)
        return;
    m_widgets->runtime().open("welcome", widgets::WidgetRuntime::Opening{});
    m_panel->takeKeyboardIfNeeded();
}

FeedbackRequest AppDelegate::defaultFeedbackRequest(const QString& prefill)
{
    FeedbackRequest request;
    request.title = QStringLiteral("Send feedback");
    request.detail = QStringLiteral("Something broken, missing or great? It goes straight to the team.");
    request.placeholder = QStringLiteral("What happened?");
    request.prefill = prefill;
    request.emailPrompt = QStringLiteral("Your email, if you'd like an answer");
    request.requiresEmail = false;
    return request;
}

void AppDelegate::showFeedback(const FeedbackRequest& request)
{
    if (m_feedbackWindow) {
        if (m_feedbackRequest == request) {
            bringForward(m_feedbackWindow, false);
            return;
        }
        m_feedbackWindow->close();
        m_feedbackWindow->deleteLater();
        m_feedbackWindow = nullptr;
    }
    m_feedbackRequest = request;
    QWidget* window = makeWindow(QStringLiteral("Send Feedback"), QSize(480, 420));
    // Closing forgets the window and what was typed into it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    centre(*window);
    m_feedbackWindow = window;
    bringForward(window, false);
}

void AppDelegate::updatePause()
{
    if (m_widgets)
        m_widgets->setPaused(!onboarded());
}

void AppDelegate::refreshPermissions()
{
    const Permissions now = m_permissionCheck.read();
    if (now == m_permissions)
        return;
    m_permissions = now;
    emit permissionsChanged();
}

void AppDelegate::closeAgentConnections()
{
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
    if (m_window)
        saveFrame(*m_window, *m_platform.defaults);
    closeAgentConnections();
    m_platform.defaults->sync();
    qCInfo(lcShell) << "ended";
}

} // namespace tessellon::app
