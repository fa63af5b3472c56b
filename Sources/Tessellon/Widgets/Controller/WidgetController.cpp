// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Controller/WidgetController.h"

#include "Agents/AgentConnection.h"
#include "IslandSpec/ShortcutClash.h"
#include "Tessellon/Base/HandOff.h"
#include "Tessellon/Widgets/Controller/DesktopShortcuts.h"
#include "Platform/Defaults.h"
#include "Platform/SyntheticMarker.h"
#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/Widgets/Controller/IslandPanel.h"
#include "Tessellon/Widgets/Controller/OnboardingRows.h"
#include "Tessellon/Widgets/Controller/WidgetEditing.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Runtime/SharedWidgets.h"
#include "Tessellon/Widgets/Runtime/TodayActivity.h"
#include "TessellonCore/DataPaths.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QPointer>
#include <QUrl>

#include <algorithm>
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
    std::function<DesktopKeys()> desktopKeysReader() override { return DesktopShortcuts::keys; }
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
    , m_keyRouting(*this, *this, *m_runtime, panel.model(), m_settings, m_shortcuts)
{
    connect(&m_settings, &WidgetSettings::willChange, this, &WidgetController::willChange);
    connect(&m_shortcuts, &WidgetShortcuts::willChange, this, &WidgetController::willChange);
    connect(&m_shortcuts, &WidgetShortcuts::changed, &m_keyRouting, &KeyRouting::updateGrabs);
    connect(&m_shortcuts, &WidgetShortcuts::recordingChanged, this, [this] {
        m_keyRouting.publishInterest();
        m_keyRouting.updateActingGrabs();
        emit recordingShortcutChanged();
    });
    // Checked once the change is whole: a hand-off gives the next widget the keyboard first.
    const auto checkKeyboard = [this] {
        if (!m_keyboardFor || std::exchange(m_keyboardCheck, true))
            return;
        QMetaObject::invokeMethod(this, &WidgetController::keyboardFollowsState, Qt::QueuedConnection);
    };
    connect(m_runtime.get(), &WidgetRuntime::stateChanged, this, checkKeyboard);
    connect(m_runtime.get(), &WidgetRuntime::entered, this, checkKeyboard);
    QPointer<KeyRouting> routing(&m_keyRouting);
    m_panel.watchKeyboard([routing] {
        if (routing)
            routing->updateActingGrabs();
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
    m_activitySoon.setSingleShot(true);
    m_activitySoon.setInterval(std::chrono::seconds(3));
    m_activitySoon.setTimerType(Qt::CoarseTimer);
    connect(&m_activitySoon, &QTimer::timeout, this, &WidgetController::refreshActivity);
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
    m_keyRouting.publishInterest();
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
    m_activitySoon.stop();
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
    takeKeyboardForShown();
}

namespace {

bool holdsField(const std::vector<spec::Component>& components)
{
    for (const auto& component : components) {
        if (std::holds_alternative<spec::Component::Input>(component.payload))
            return true;
        if (const auto* row = std::get_if<spec::Component::Row>(&component.payload); row && holdsField(row->children))
            return true;
        if (const auto* stack = std::get_if<spec::Component::Stack>(&component.payload); stack && holdsField(stack->children))
            return true;
    }
    return false;
}

bool showsField(const spec::StateSpec& state)
{
    return state.expanded && holdsField(state.expanded->blocks);
}

} // namespace

// Whether a state the entry actions lead to from `name` (one after another, however many steps)
// shows a field: while they run, the widget is loading toward it.
bool WidgetController::fieldAhead(const std::string& id, const std::string& name) const
{
    const auto widget = m_runtime->widgets().find(id);
    if (widget == m_runtime->widgets().end())
        return false;
    const auto& states = widget->second.spec.states;
    std::vector<std::string> pending{name};
    std::set<std::string> seen{name};
    while (!pending.empty()) {
        const auto found = states.find(pending.back());
        pending.pop_back();
        if (found == states.end() || !found->second.onEnter)
            continue;
        for (const auto& action : *found->second.onEnter) {
            for (const auto& target : action.targets()) {
                if (!seen.insert(target.state).second)
                    continue;
                const auto next = states.find(target.state);
                if (next != states.end() && showsField(next->second))
                    return true;
                pending.push_back(target.state);
            }
        }
    }
    return false;
}

// What the shown widget needs the keyboard for: a field it shows, or a field it loads toward (a
// state its running entry actions lead to, however many steps on).
WidgetController::KeyboardNeed WidgetController::keyboardNeed() const
{
    const auto& active = m_runtime->active();
    if (!active)
        return KeyboardNeed::none;
    const auto widget = m_runtime->widgets().find(active->id);
    if (widget != m_runtime->widgets().end()) {
        const auto state = widget->second.spec.states.find(active->state);
        if (state != widget->second.spec.states.end()
            && (showsField(state->second) || (m_runtime->entering() && fieldAhead(active->id, active->state))))
            return KeyboardNeed::field;
    }
    return KeyboardNeed::none;
}

// The user opened the shown widget. Its field takes the keyboard, also one still to come: while
// the widget loads toward it the island takes the keyboard now, and keys typed before the field
// has it are kept for it, never lost to the window behind. A state without a field leaves the
// keyboard where it is (a command's keep of it, or a field's hold before, ends here): its plain
// keys act with the pointer over the island, and every key typed elsewhere is that window's.
void WidgetController::takeKeyboardForShown()
{
    const bool heldBefore = std::exchange(m_keyboardFor, std::nullopt).has_value();
    m_keyboardNeed = keyboardNeed();
    if (m_keyboardNeed == KeyboardNeed::none) {
        if (heldBefore)
            m_panel.settleKeyboard();
        m_panel.takeKeyboardIfNeeded();
        m_keyRouting.updateActingGrabs();
        return;
    }
    m_keyboardFor = m_runtime->active()->id;
    m_panel.takeKeyboardAhead();
}

// After each change of the shown state and the end of its entry actions, once the change is
// whole (a hand-off opens the next widget and gives it the keyboard first): the widget the island
// took the keyboard for settles when it goes, or comes to a state that needs it no more.
void WidgetController::keyboardFollowsState()
{
    m_keyboardCheck = false;
    if (!m_keyboardFor)
        return;
    const auto& active = m_runtime->active();
    // Its command still runs (a script, toward the state it ends in): decided when it ends.
    if (m_commandFor && active && active->id == *m_commandFor)
        return;
    const auto need = active && active->id == *m_keyboardFor ? keyboardNeed() : KeyboardNeed::none;
    m_keyboardNeed = need;
    if (need == KeyboardNeed::field)
        return;
    m_keyboardFor.reset();
    m_panel.settleKeyboard();
}

// Context -------------------------------------------------------------------------------------

const WidgetRuntime::Values& WidgetController::context() const
{
    auto& values = m_context;
    // In place: asked at every switch, a value that stayed the same is not made again.
    const auto set = [&values](const char* key, const std::optional<std::string>& value) {
        const auto found = values.find(std::string_view(key));
        if (!value) {
            if (found != values.end())
                values.erase(found);
        } else if (found == values.end()) {
            values.emplace(key, JSONValue(*value));
        } else if (const auto* text = found->second.string(); !text || *text != *value) {
            found->second = JSONValue(*value);
        }
    };
    set("url", m_url);
    set("app", m_app);
    const auto agent = m_agents ? m_agents->selected() : std::nullopt;
    set("agent_name", agent ? std::optional(agent->name) : std::nullopt);
    set("agent_logo", agent ? std::optional("logos/" + agent->id + ".svg") : std::nullopt);
    set("agent_color", agent ? agent->color : std::nullopt);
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
    m_runtime->contextChanged();
    // A new application often means new figures; not more than once every few seconds, however
    // many switches come while a refresh is due.
    if (!sameApp && m_today && !m_activitySoon.isActive() && std::chrono::steady_clock::now() - m_activityAt > std::chrono::seconds(5))
        m_activitySoon.start();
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
        if (!figures || *figures == self->activity())
            return;
        self->m_context.insert_or_assign("activity", JSONValue(*figures));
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

const WidgetRuntime::Values& WidgetController::widgetContext()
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
    return m_settings.priorityOrder();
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
    m_keyRouting.updateGrabs();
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
    return m_keyRouting.pressCanBeWithheld();
}

bool WidgetController::islandHasKeyboard()
{
    // Its window has the input focus, nothing else: a key typed into another window is that
    // window's, whatever the island shows.
    return m_panel.hasKeyboard();
}

bool WidgetController::islandFieldHasText()
{
    return m_panel.hasKeyboard() && !m_panel.focusedFieldText().isEmpty();
}

void WidgetController::giveIslandKeyboard()
{
    takeKeyboardForShown();
}

// A task the user starts from the launcher is theirs as a widget they open is: the island keeps the
// keyboard while its command runs, and once it ends the keyboard stays only for a field.
void WidgetController::userCommandRuns(const std::string& id, bool runs)
{
    if (runs) {
        m_commandFor = id;
        m_keyboardFor = id;
        m_keyboardNeed = KeyboardNeed::none;
        m_panel.keepKeyboard();
        return;
    }
    if (m_commandFor != id)
        return;
    m_commandFor.reset();
    const auto& active = m_runtime->active();
    if (active && active->id == id) {
        takeKeyboardForShown();
    } else if (std::exchange(m_keyboardFor, std::nullopt)) {
        m_keyboardNeed = KeyboardNeed::none;
        m_panel.settleKeyboard();
    }
}

void WidgetController::islandLeftByClick()
{
    endKeyboardHolds();
}

void WidgetController::endKeyboardHolds()
{
    // A command still running ends as one the user left: it takes nothing back when it ends.
    m_commandFor.reset();
    m_keyboardNeed = KeyboardNeed::none;
    if (std::exchange(m_keyboardFor, std::nullopt))
        m_panel.dropKeyboard();
    m_keyRouting.updateActingGrabs();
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

app::IslandModel& WidgetController::island()
{
    return m_panel.model();
}

WidgetController::~WidgetController()
{
    m_runtime->setHost(nullptr);
    m_panel.watchKeyboard({});
    if (m_panel.model().launcherHost() == this)
        m_panel.model().setLauncherHost(nullptr);
    m_keyRouting.detach();
}

void WidgetController::setTestingStates(bool on)
{
    emit willChange();
    m_testingStates = on;
    m_keyRouting.publishInterest();
    if (!on)
        m_runtime->hide();
}

void WidgetController::standAsideFor(platform::SyntheticMarker& marker)
{
    // Direct: the routing has let go before the marker confirms the mark to its sender.
    connect(&marker, &platform::SyntheticMarker::holdsChanged, &m_keyRouting, &KeyRouting::standAside, Qt::DirectConnection);
    m_keyRouting.standAside(marker.holds());
}

// What the key routing asks (see KeyRoutingHost) ----------------------------------------------------

bool WidgetController::isOwnKeyPress(const platform::KeyPress& press)
{
    return m_host->isOwnKeyPress(press);
}

// A shortcut's press puts away only what the user opened; over a widget that showed itself (the
// clipboard's "Copied") it opens the widget for the user.
bool WidgetController::pressDismisses(const std::string& id) const
{
    return m_runtime->active() && m_runtime->active()->id == id && m_runtime->summoned();
}

// Mirrors what opening it does (openForUser): the state it opens at shows a field or loads
// toward one.
quint64 WidgetController::keyboardWindowFor(const std::string& id)
{
    if (pressDismisses(id))
        return 0;
    const auto widget = m_runtime->widgets().find(id);
    if (widget == m_runtime->widgets().end())
        return 0;
    const auto& spec = widget->second.spec;
    const auto state = spec.states.find(spec.opensAt);
    if (state == spec.states.end())
        return 0;
    // Plain keys a state binds are held where the keyboard is: only a field moves it.
    const bool needs = showsField(state->second) || (state->second.onEnter && fieldAhead(id, spec.opensAt));
    return needs ? m_panel.keyboardWindow() : 0;
}

void WidgetController::shortcutPressed(const std::string& id)
{
    if (id == launcherID) {
        ++m_launcherPresses;
        emit launcherPressesChanged();
    }
    if (pressDismisses(id))
        m_runtime->dismiss("shortcut");
    else
        openForUser(id);
}

bool WidgetController::testsStates()
{
    return m_testingStates;
}

bool WidgetController::testStateKey(const spec::KeyCombo& combo)
{
    if (!m_testingStates || combo.modifiers != std::set<spec::KeyCombo::Modifier>{spec::KeyCombo::Modifier::command})
        return false;
    const auto digit = WidgetEditing::testDigit(combo.keyCode);
    if (!digit)
        return false;
    WidgetEditing(*this).showTestState(*digit);
    return true;
}

void WidgetController::keysGrabbed()
{
    const auto launcher = shortcut(launcherID);
    m_launcherHeldElsewhere.reset();
    for (const auto& combo : m_keyRouting.heldElsewhere())
        if (launcher && combo == *launcher)
            m_launcherHeldElsewhere = combo;
}

quint64 WidgetController::islandWindow()
{
    return m_panel.keyboardWindow();
}

void WidgetController::readDesktopShortcuts()
{
    if (m_readingDesktopKeys) {
        m_readDesktopKeysAgain = true;
        return;
    }
    m_readingDesktopKeys = true;
    app::handOff(QtConcurrent::run(m_host->desktopKeysReader()), this, [this](QFuture<ControllerHost::DesktopKeys>& done) {
        m_readingDesktopKeys = false;
        const auto before = launcherClash();
        if (!done.isCanceled())
            m_desktopKeys = done.result();
        // Asked again while this read ran: the answer may be older than the question.
        if (std::exchange(m_readDesktopKeysAgain, false))
            readDesktopShortcuts();
        if (launcherClash() != before)
            emit launcherClashChanged();
    });
}

std::optional<std::string> WidgetController::launcherClash() const
{
    const auto combo = shortcut(launcherID);
    if (!combo)
        return std::nullopt;
    std::optional<std::string> desktop;
    if (const char* current = std::getenv("XDG_CURRENT_DESKTOP"))
        desktop = current;
    if (auto owner = spec::ShortcutClash::owner(*combo, m_desktopKeys.bindings, m_desktopKeys.ulauncher, desktop))
        return owner;
    if (m_launcherHeldElsewhere && *m_launcherHeldElsewhere == *combo)
        return std::string("another program");
    return std::nullopt;
}

std::optional<spec::ShortcutClash::OwnClash> WidgetController::ownClash(const std::string& name) const
{
    const auto shortcutOf = m_shortcuts.table();
    const auto combo = shortcutOf(name);
    if (!combo)
        return std::nullopt;
    // In the order a press tries them (KeyRouting): a widget's shortcut before the switching keys.
    std::vector<spec::ShortcutClash::Own> acting;
    const auto on = m_settings.switchRule();
    for (const auto& [id, widget] : m_runtime->widgets())
        if (const auto bound = shortcutOf(id); bound && on(id))
            acting.push_back({id, *bound});
    for (const char* key : {"switch.previous", "switch.next"})
        if (const auto bound = shortcutOf(key))
            acting.push_back({key, *bound});
    return spec::ShortcutClash::ownClash(name, *combo, acting);
}

std::string WidgetController::shortcutTitle(const std::string& name) const
{
    if (name == launcherID)
        return "Tessellon";
    if (name == "switch.previous")
        return "Previous widget";
    if (name == "switch.next")
        return "Next widget";
    const auto found = m_runtime->widgets().find(name);
    return found != m_runtime->widgets().end() && found->second.spec.name ? *found->second.spec.name : name;
}

} // namespace tessellon::widgets

#include "moc_WidgetController.cpp"
