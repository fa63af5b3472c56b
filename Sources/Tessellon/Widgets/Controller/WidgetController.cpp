// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Controller/WidgetController.h"

#include "Agents/AgentConnection.h"
#include "IslandSpec/ShortcutClash.h"
#include "Tessellon/Widgets/Controller/DesktopShortcuts.h"
#include "Platform/Defaults.h"
#include "Platform/KeyTap.h"
#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/Widgets/Controller/IslandPanel.h"
#include "Tessellon/Widgets/Controller/OnboardingRows.h"
#include "Tessellon/Widgets/Controller/WidgetEditing.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Runtime/SharedWidgets.h"
#include "Tessellon/Widgets/Runtime/TodayActivity.h"
#include "TessellonCore/DataPaths.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

namespace tessellon::widgets {

namespace {

using core::JSONValue;

// The answers while no application is attached: nothing known of the front window, the desktop's
// own shortcuts read from it.
class NoHost final : public ControllerHost {
public:
    std::optional<std::string> installedAppName(const std::string&) override { return std::nullopt; }
    void editWidget(const std::string&) override {}
    std::optional<std::string> frontWindowDescription() override { return std::nullopt; }
    bool frontWindowShowsSecrets() override { return false; }
    std::optional<QByteArray> frontWindowPicture() override { return std::nullopt; }
    std::vector<std::string> desktopKeyBindings() override { return DesktopShortcuts::read(); }
    std::optional<std::string> ulauncherShortcut() override { return DesktopShortcuts::ulauncherHotkey(); }
    bool isOwnKeyPress(const platform::KeyPress&) override { return false; }
};

NoHost noHost;

} // namespace

WidgetController::WidgetController(IslandPanel& panel, platform::Defaults& defaults, std::filesystem::path shipped,
                                   app::AgentSettings* agents, Log log, std::unique_ptr<TodayActivity> today,
                                   std::unique_ptr<WidgetRuntime> runtime, QObject* parent)
    : QObject(parent)
    , m_panel(panel)
    , m_defaults(defaults)
    , m_agents(agents)
    , m_host(&noHost)
    , m_today(std::move(today))
    , m_log(std::move(log))
    , m_runtime(runtime ? std::move(runtime) : std::make_unique<WidgetRuntime>(panel.model()))
    , m_settings(defaults, std::move(shipped), *m_runtime)
    , m_shortcuts(defaults, *m_runtime)
{
    connect(&m_settings, &WidgetSettings::willChange, this, &WidgetController::willChange);
    connect(&m_shortcuts, &WidgetShortcuts::willChange, this, &WidgetController::willChange);
    connect(&m_shortcuts, &WidgetShortcuts::changed, this, &WidgetController::updateGrabs);
    connect(&m_shortcuts, &WidgetShortcuts::recordingChanged, this, [this] {
        publishKeyInterest();
        emit recordingShortcutChanged();
    });
    m_panel.setShownInCaptures(showsInRecordings());
    QPointer<WidgetController> self(this);
    m_panel.model().setLauncherHost(this);
    m_runtime->setHost(this);
    if (m_agents)
        m_agents->setOnChange([self] {
            if (self)
                self->m_runtime->dropWarmAgents();
        });
    m_runtime->launcher = launcherID;

    m_activityTimer.setInterval(std::chrono::seconds(30));
    m_activityTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_activityTimer, &QTimer::timeout, this, &WidgetController::refreshActivity);
}

void WidgetController::setHost(ControllerHost* host)
{
    m_host = host ? host : &noHost;
}

ControllerHost* WidgetController::host() const
{
    return m_host == &noHost ? nullptr : m_host;
}

void WidgetController::onEditWidget(const std::string& id)
{
    m_host->editWidget(id);
}

void WidgetController::start(const QStringList& arguments)
{
    std::error_code ignored;
    std::filesystem::create_directories(core::DataPaths::widgets(), ignored);
    m_runtime->reloadIfChanged(false);
    if (m_today) {
        refreshActivity();
        m_activityTimer.start();
    }
    m_testingStates = arguments.contains(QStringLiteral("--states"));
    publishKeyInterest();
    const auto preview = arguments.indexOf(QStringLiteral("--preview"));
    if (preview >= 0 && preview + 1 < arguments.size()) {
        const std::string id = arguments[preview + 1].toStdString();
        std::optional<std::string> state;
        if (preview + 2 < arguments.size())
            state = arguments[preview + 2].toStdString();
        QPointer<WidgetController> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, id, state] {
                if (!self)
                    return;
                self->m_previewID = id;
                WidgetRuntime::Opening how;
                how.state = state;
                how.preview = true;
                how.asTask = false;
                self->m_runtime->open(id, how);
            },
            Qt::QueuedConnection);
    }
}

void WidgetController::stop(std::chrono::milliseconds deadline)
{
    m_activityTimer.stop();
    m_runtime->stop(deadline);
}

void WidgetController::showUpdate(const core::Changelog::Release& release, bool installed)
{
    WidgetRuntime::Opening how;
    how.state = installed ? "updated" : "ready";
    how.data = {{"version", JSONValue(release.version)}};
    if (!release.notes.empty())
        how.data.insert_or_assign("highlight", JSONValue(release.notes.front()));
    m_runtime->open("update", how);
}

void WidgetController::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    m_runtime->reloadIfChanged(true);
}

void WidgetController::openForUser(const std::string& id)
{
    m_runtime->open(id);
    m_panel.takeKeyboardIfNeeded();
}

// Context -------------------------------------------------------------------------------------

WidgetRuntime::Values WidgetController::context() const
{
    WidgetRuntime::Values values{{"activity", JSONValue(m_activity)}};
    if (m_url)
        values["url"] = JSONValue(*m_url);
    if (m_app)
        values["app"] = JSONValue(*m_app);
    if (m_agents) {
        if (const auto agent = m_agents->selected()) {
            values["agent_name"] = JSONValue(agent->name);
            values["agent_logo"] = JSONValue("logos/" + agent->id + ".svg");
            if (agent->color)
                values["agent_color"] = JSONValue(*agent->color);
        }
    }
    return values;
}

void WidgetController::contextChanged(const std::optional<std::string>& url, const std::optional<std::string>& app)
{
    const bool sameApp = app == m_app;
    m_url.reset();
    if (url) {
        const QUrl parsed(QString::fromStdString(*url), QUrl::StrictMode);
        if (parsed.isValid() && !parsed.scheme().isEmpty())
            m_url = parsed.toString().toStdString();
    }
    m_app = app;
    m_runtime->evaluate();
    // A new application often means new figures; not more than once every few seconds.
    if (!sameApp && m_today && std::chrono::steady_clock::now() - m_activityAt > std::chrono::seconds(5)) {
        QPointer<WidgetController> self(this);
        QTimer::singleShot(std::chrono::seconds(3), Qt::CoarseTimer, this, [self] {
            if (self)
                self->refreshActivity();
        });
    }
}

std::vector<WidgetController::OnboardingRow> WidgetController::onboardingList() const
{
    return OnboardingRows(m_settings, *m_runtime, *m_host).list();
}

std::vector<WidgetController::PermissionWidget> WidgetController::forPermissions() const
{
    return OnboardingRows(m_settings, *m_runtime, *m_host).forPermissions();
}

std::optional<std::filesystem::path> WidgetController::agentLogo(const std::string& id) const
{
    return OnboardingRows(m_settings, *m_runtime, *m_host).agentLogo(id);
}

std::vector<WidgetController::AgentLogo> WidgetController::agentLogos() const
{
    return OnboardingRows(m_settings, *m_runtime, *m_host).agentLogos();
}

void WidgetController::setNewIdeas(int count)
{
    if (m_panel.model().newIdeas() != count)
        m_panel.model().setNewIdeas(count);
}

void WidgetController::refreshActivity()
{
    if (!m_today)
        return;
    m_activityAt = std::chrono::steady_clock::now();
    QPointer<WidgetController> self(this);
    auto* watcher = new QFutureWatcher<std::optional<JSONValue::Object>>(this);
    connect(watcher, &QFutureWatcher<std::optional<JSONValue::Object>>::finished, this, [self, watcher] {
        watcher->deleteLater();
        if (!self)
            return;
        const auto figures = watcher->result();
        if (!figures || *figures == self->m_activity)
            return;
        self->m_activity = *figures;
        self->m_runtime->evaluate();
    });
    watcher->setFuture(m_today->activity());
}

std::vector<std::filesystem::path> WidgetController::widgetRoots()
{
    auto roots = folders().readOnly;
    roots.push_back(core::DataPaths::widgets());
    return roots;
}

QString WidgetController::keycapText(const std::optional<spec::KeyCombo>& combo) const
{
    return combo ? QString::fromStdString(combo->symbol()) : QString();
}

} // namespace tessellon::widgets

namespace tessellon::widgets {

// Keys ----------------------------------------------------------------------------------------------

struct WidgetController::KeyInterest {
    std::mutex mutex;
    bool everyKey = true;
    bool decidingKeys = false; // modifiers with a named key, as a recording takes them
    std::vector<spec::KeyCombo> combos;
    // The controller while it lives; heard keys are posted to it only under the lock, so none is
    // posted once its destructor has begun.
    QObject* target = nullptr;

    // Posts `call` to the controller when the key can act; the tap's thread calls it.
    template <typename Call>
    void post(const spec::KeyCombo& combo, Call&& call)
    {
        std::lock_guard lock(mutex);
        const bool deciding = decidingKeys && !combo.modifiers.empty() && combo.isNamed();
        if (!target || !(everyKey || deciding || std::find(combos.begin(), combos.end(), combo) != combos.end()))
            return;
        QMetaObject::invokeMethod(target, std::forward<Call>(call), Qt::QueuedConnection);
    }
};

std::vector<app::IslandModel::WidgetEntry> WidgetController::islandWidgetList()
{
    std::vector<WidgetEntry> rows;
    const auto on = m_settings.switchRule();
    for (const auto& row : allWidgets())
        if (on(row.id))
            rows.push_back({row.id, row.name});
    return rows;
}

void WidgetController::islandOpenWidget(const std::string& id)
{
    openForUser(id);
}

void WidgetController::islandOpenLauncher()
{
    openForUser(launcherID);
}

bool WidgetController::islandCanAsk()
{
    return m_agents && m_agents->selected().has_value();
}

std::optional<QString> WidgetController::islandSearchHint()
{
    if (m_runtime->active() && m_runtime->active()->id == launcherID)
        return std::nullopt;
    const auto combo = shortcut(launcherID);
    if (!combo)
        return std::nullopt;
    return keycapText(combo);
}

QString WidgetController::islandSwitchHint()
{
    QStringList parts;
    for (const char* name : {"switch.previous", "switch.next"})
        if (const auto combo = shortcut(name))
            parts << keycapText(combo);
    return parts.join(QLatin1Char(' '));
}

// What the runtime asks (see RuntimeHost) ---------------------------------------------------------

WidgetRuntime::Values WidgetController::widgetContext()
{
    return context();
}

bool WidgetController::widgetEnabled(const std::string& id)
{
    return !m_paused && isOn(id);
}

bool WidgetController::widgetTrusted(const std::string& id)
{
    return SharedWidgets::isTrusted(m_defaults, id, isOn(id));
}

std::function<bool(const std::string& id)> WidgetController::widgetEnabledRule()
{
    if (m_paused)
        return [](const std::string&) { return false; };
    return m_settings.switchRule();
}

spec::WidgetChooser::Fallback WidgetController::fallbackWidget()
{
    return fallbackSetting();
}

std::vector<std::string> WidgetController::widgetOrder()
{
    return m_settings.storedOrder();
}

std::set<std::string> WidgetController::switchableWidgets()
{
    return m_settings.switchableWidgets();
}

std::pair<std::optional<spec::KeyCombo>, std::optional<spec::KeyCombo>> WidgetController::switchingKeys()
{
    return {shortcut("switch.previous"), shortcut("switch.next")};
}

void WidgetController::widgetsReloaded()
{
    ++m_reloads;
    m_settings.reloadLibraryIfChanged();
    updateGrabs();
    emit willChange();
}

void WidgetController::openWidgetSettings(const std::string& id)
{
    const auto rows = allWidgets();
    if (std::any_of(rows.begin(), rows.end(), [&](const Row& row) { return row.id == id; }))
        onEditWidget(id);
    else
        m_panel.model().openApp();
}

void WidgetController::logWidgetUsage(const std::string& id, const std::string& event, const std::map<std::string, std::string>& fields)
{
    if (!m_log)
        return;
    // The usage log names the widget that logs "widget"; a field of that name (the widget a
    // search picked) keeps its value under "picked" instead of being overwritten.
    const auto named = fields.find("widget");
    if (named == fields.end() || named->second == id) {
        m_log(id, event, fields);
        return;
    }
    auto renamed = fields;
    renamed.erase("widget");
    renamed.insert_or_assign("picked", named->second);
    m_log(id, event, renamed);
}

bool WidgetController::pressCanBeWithheld()
{
    return m_pressSwallowable;
}

bool WidgetController::islandHasKeyboard()
{
    return m_panel.hasKeyboard();
}

bool WidgetController::islandFieldHasText()
{
    return m_panel.hasKeyboard() && !m_panel.focusedFieldText().isEmpty();
}

void WidgetController::giveIslandKeyboard()
{
    m_panel.takeKeyboardIfNeeded();
}

std::shared_ptr<agents::AgentConnection> WidgetController::connectAgent(const std::string& id)
{
    if (!m_agents)
        return nullptr;
    return std::shared_ptr<agents::AgentConnection>(m_agents->connect(std::nullopt, std::nullopt, id));
}

QCoro::Task<ScreenContext> WidgetController::describeScreen(bool wantsImage)
{
    ScreenContext answer;
    const auto description = m_host->frontWindowDescription();
    if (!description)
        co_return answer;
    if (wantsImage && m_agents && m_agents->sendsScreenshot() && !m_host->frontWindowShowsSecrets())
        answer.image = m_host->frontWindowPicture();
    answer.note = "[Screen] The user is in " + *description + ".";
    co_return answer;
}

WidgetController::~WidgetController()
{
    m_runtime->setHost(nullptr);
    if (m_panel.model().launcherHost() == this)
        m_panel.model().setLauncherHost(nullptr);
    // Keys heard on the tap's thread from now on reach nothing (a call may be under way there
    // while the tap lets go of us); then the tap lets go of us and our shortcuts.
    if (m_keyInterest) {
        std::lock_guard lock(m_keyInterest->mutex);
        m_keyInterest->target = nullptr;
    }
    attachKeyTap(nullptr);
}

void WidgetController::setTestingStates(bool on)
{
    emit willChange();
    m_testingStates = on;
    publishKeyInterest();
    if (!on)
        m_runtime->hide();
}

void WidgetController::publishKeyInterest()
{
    if (!m_keyInterest)
        return;
    std::lock_guard lock(m_keyInterest->mutex);
    m_keyInterest->everyKey = m_testingStates || m_runtime->active();
    // A recording hears the keys that would decide it: those another program holds never reach
    // our window.
    m_keyInterest->decidingKeys = m_shortcuts.recording().has_value();
    m_keyInterest->combos = m_unheld;
}

void WidgetController::attachKeyTap(platform::KeyTap* keys)
{
    if (m_keys) {
        for (const auto& combo : m_grabbed)
            m_keys->ungrab(combo);
        m_keys->setListener({});
        m_keys->setDecider({});
    }
    m_grabbed.clear();
    m_unheld.clear();
    m_keys = keys;
    if (!m_keys)
        return;
    QPointer<WidgetController> self(this);
    // Shortcuts we hold: decided here, withheld when used.
    m_keys->setDecider([self](const platform::KeyPress& press) {
        if (!self || !press.isKnown || self->m_host->isOwnKeyPress(press))
            return false;
        return self->keyPressed(press.combo, true);
    });
    // Everything else is heard, never withheld; it arrives on the tap's thread.
    if (!m_keyInterest) {
        m_keyInterest = std::make_shared<KeyInterest>();
        m_keyInterest->target = this;
        connect(m_runtime.get(), &WidgetRuntime::activeChanged, this, &WidgetController::publishKeyInterest);
    }
    m_keys->setListener([self, interest = m_keyInterest](const platform::KeyPress& press) {
        if (!press.isKnown || press.isRepeat)
            return;
        interest->post(press.combo, [self, press] {
            if (!self || self->m_host->isOwnKeyPress(press))
                return;
            if (std::find(self->m_grabbed.begin(), self->m_grabbed.end(), press.combo) != self->m_grabbed.end())
                return;
            // A grab that failed because another program holds the keys: they are that program's.
            const auto& elsewhere = self->m_heldElsewhere;
            if (!self->m_shortcuts.recording() && std::find(elsewhere.begin(), elsewhere.end(), press.combo) != elsewhere.end())
                return;
            self->keyPressed(press.combo, false);
        });
    });
    updateGrabs();
}

void WidgetController::updateGrabs()
{
    if (!m_keys)
        return;
    std::vector<spec::KeyCombo> wanted;
    auto want = [&](const std::optional<spec::KeyCombo>& combo) {
        if (combo && std::find(wanted.begin(), wanted.end(), *combo) == wanted.end())
            wanted.push_back(*combo);
    };
    const auto shortcutOf = m_shortcuts.table();
    const auto on = m_settings.switchRule();
    for (const auto& [id, widget] : m_runtime->widgets())
        if (on(id))
            want(shortcutOf(id));
    want(shortcutOf("switch.previous"));
    want(shortcutOf("switch.next"));
    for (const auto& combo : m_grabbed)
        if (std::find(wanted.begin(), wanted.end(), combo) == wanted.end())
            m_keys->ungrab(combo);
    std::vector<spec::KeyCombo> grabbed;
    const auto launcher = shortcutOf(launcherID);
    m_launcherHeldElsewhere.reset();
    m_heldElsewhere.clear();
    for (const auto& combo : wanted) {
        if (std::find(m_grabbed.begin(), m_grabbed.end(), combo) != m_grabbed.end()) {
            grabbed.push_back(combo);
            continue;
        }
        const auto result = m_keys->grab(combo);
        if (result == platform::GrabResult::grabbed)
            grabbed.push_back(combo);
        else if (result == platform::GrabResult::heldByAnotherProgram) {
            m_heldElsewhere.push_back(combo);
            if (launcher && combo == *launcher)
                m_launcherHeldElsewhere = combo;
        }
    }
    m_unheld.clear();
    for (const auto& combo : wanted)
        if (std::find(grabbed.begin(), grabbed.end(), combo) == grabbed.end()
            && std::find(m_heldElsewhere.begin(), m_heldElsewhere.end(), combo) == m_heldElsewhere.end())
            m_unheld.push_back(combo);
    m_grabbed = std::move(grabbed);
    publishKeyInterest();
}

bool WidgetController::holdsKeys() const
{
    return m_keys && m_keys->isSupported();
}

bool WidgetController::keyPressed(const spec::KeyCombo& combo, bool canSwallow)
{
    // A press may come inside another (an action that runs an event loop): each restores the last.
    struct Swallowable {
        bool& flag;
        bool was;
        Swallowable(bool& f, bool now) : flag(f), was(std::exchange(f, now)) {}
        ~Swallowable() { flag = was; }
    } swallowable(m_pressSwallowable, canSwallow);
    // A recording takes keys from the main window while it has the focus; of the tap's presses
    // only the combinations we hold are kept from that window, so only those are recorded here.
    if (m_shortcuts.recording()) {
        if (!canSwallow)
            refuseIfHeldElsewhere(combo);
        return canSwallow && m_shortcuts.record(combo);
    }
    const auto shortcutOf = m_shortcuts.table();
    const auto on = m_settings.switchRule();
    for (const auto& [id, widget] : m_runtime->widgets()) { // ascending ids
        const auto bound = shortcutOf(id);
        if (!bound || !(*bound == combo))
            continue;
        if (!on(id))
            continue;
        if (id == launcherID) {
            ++m_launcherPresses;
            emit launcherPressesChanged();
        }
        if (m_runtime->active() && m_runtime->active()->id == id)
            m_runtime->dismiss("shortcut");
        else
            openForUser(id);
        return canSwallow;
    }
    if (m_testingStates && combo.modifiers == std::set<spec::KeyCombo::Modifier>{spec::KeyCombo::Modifier::command}) {
        if (const auto digit = WidgetEditing::testDigit(combo.keyCode)) {
            WidgetEditing(*this).showTestState(*digit);
            return true;
        }
    }
    const bool used = m_runtime->handle(combo);
    return used && canSwallow;
}

// A deciding combination heard while recording but never delivered to us: when another program
// holds it, the recording says so instead of waiting for keys that cannot come.
void WidgetController::refuseIfHeldElsewhere(const spec::KeyCombo& combo)
{
    if (!m_keys || combo.modifiers.empty() || !combo.isNamed())
        return;
    if (std::find(m_grabbed.begin(), m_grabbed.end(), combo) != m_grabbed.end())
        return;
    const auto result = m_keys->grab(combo);
    if (result == platform::GrabResult::grabbed) {
        m_keys->ungrab(combo); // free after all: the window's own key press records it
        return;
    }
    if (result != platform::GrabResult::heldByAnotherProgram)
        return;
    m_shortcuts.refuse(combo);
}

std::optional<std::string> WidgetController::launcherClash() const
{
    const auto combo = shortcut(launcherID);
    if (!combo)
        return std::nullopt;
    std::optional<std::string> desktop;
    if (const char* current = std::getenv("XDG_CURRENT_DESKTOP"))
        desktop = current;
    if (auto owner = spec::ShortcutClash::owner(*combo, m_host->desktopKeyBindings(), m_host->ulauncherShortcut(), desktop))
        return owner;
    if (m_launcherHeldElsewhere && *m_launcherHeldElsewhere == *combo)
        return std::string("another program");
    return std::nullopt;
}

} // namespace tessellon::widgets

#include "moc_WidgetController.cpp"
