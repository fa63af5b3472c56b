// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include "Agents/AgentConnection.h"
#include "IslandSpec/Lookup.h"
#include "IslandSpec/Rendering.h"
#include "IslandSpec/WidgetFile.h"
#include "IslandSpec/WatchPlan.h"
#include "Platform/FolderWatcher.h"
#include "Tessellon/Widgets/Model/IslandModel.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(runtimeLog, "sh.tessellon.app.widgets.runtime")

namespace tessellon::widgets {

namespace {

using core::JSONValue;

// Everything below a folder as "path@mtime", links and all, without following links.
void walk(int parent, const std::string& path, std::vector<std::string>& items)
{
    DIR* folder = ::fdopendir(parent);
    if (!folder) {
        ::close(parent);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        std::string child = path + '/' + name;
        struct stat info {};
        double seconds = -6.3113904e10; // the distant past: the time could not be read
        const bool known = ::fstatat(::dirfd(folder), name, &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (known)
            seconds = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, seconds);
        std::string item = child;
        item += '@';
        item.append(text, written.ptr);
        items.push_back(std::move(item));
        if (known && S_ISDIR(info.st_mode)) {
            const int fd = ::openat(::dirfd(folder), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0)
                walk(fd, child, items);
        }
    }
    ::closedir(folder);
}

std::vector<std::string> fingerprint(const std::vector<std::filesystem::path>& roots)
{
    std::vector<std::string> stamps;
    for (const auto& root : roots) {
        std::vector<std::string> items;
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            walk(fd, root.string(), items);
        std::sort(items.begin(), items.end());
        std::string stamp;
        for (const auto& item : items) {
            if (!stamp.empty())
                stamp += '|';
            stamp += item;
        }
        stamps.push_back(std::move(stamp));
    }
    return stamps;
}

// Lays `over` on `base`: a key in both takes the later value.
void layOver(WidgetRuntime::Values& base, const WidgetRuntime::Values& over)
{
    // A value already there is left alone: today's figures are large and seldom change.
    for (const auto& [key, value] : over) {
        if (const auto found = base.find(key); found == base.end())
            base.emplace(key, value);
        else if (found->second != value)
            found->second = value;
    }
}

JSONValue objectOf(WidgetRuntime::Values values)
{
    return JSONValue(std::move(values));
}

// The answers while no host is attached: nothing set up, every widget on.
class NoHost final : public RuntimeHost {
public:
    std::vector<std::filesystem::path> widgetRoots() override { return {}; }
    const Values& widgetContext() override
    {
        static const Values none;
        return none;
    }
    bool widgetEnabled(const std::string&) override { return true; }
    std::function<bool(const std::string&)> widgetEnabledRule() override
    {
        return [](const std::string&) { return true; };
    }
    bool widgetTrusted(const std::string&) override { return true; }
    spec::WidgetChooser::Fallback fallbackWidget() override { return spec::WidgetChooser::Fallback::automatic(); }
    std::vector<std::string> widgetOrder() override { return {}; }
    std::set<std::string> switchableWidgets() override { return {}; }
    std::pair<std::optional<spec::KeyCombo>, std::optional<spec::KeyCombo>> switchingKeys() override { return {}; }
    void widgetsReloaded() override {}
    void openWidgetSettings(const std::string&) override {}
    void logWidgetUsage(const std::string&, const std::string&, const std::map<std::string, std::string>&) override {}
    bool pressCanBeWithheld() override { return false; }
    bool islandHasKeyboard() override { return false; }
    bool islandFieldHasText() override { return false; }
    void giveIslandKeyboard() override {}
    std::shared_ptr<agents::AgentConnection> connectAgent(const std::string&) override { return nullptr; }
    QCoro::Task<ScreenContext> describeScreen(bool) override { co_return ScreenContext{}; }
};

NoHost noHost;

// Services until the real ones are set: every action fails.
class NoServices final : public RuntimeServices {
public:
    bool setClipboardText(const std::string&) override { return false; }
    bool setClipboardImage(const QByteArray&) override { return false; }
    std::uint64_t clipboardChanges() override { return 0; }
    app::ImageStore* images() override { return nullptr; }
    bool activateApp(const std::string&) override { return false; }
    void pasteInto(const std::string&) override {}
    bool openAddress(const std::string&, std::string*) override { return false; }
    bool openOwnAddress(const std::string&, std::string*) override { return false; }
    std::vector<spec::AppEntry> installedApplications() override { return {}; }
    bool launchApp(const std::string&) override { return false; }
    std::unique_ptr<platform::FolderWatcher> newFolderWatcher() override { return nullptr; }
};

} // namespace

WidgetRuntime::WidgetRuntime(app::IslandModel& model, std::unique_ptr<Scheduler> scheduler,
                             std::unique_ptr<WatchSources> sources, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_host(&noHost)
    , m_services(std::make_shared<NoServices>())
    , m_scheduler(scheduler ? std::move(scheduler) : std::make_unique<QtScheduler>())
    , m_sources(sources ? std::move(sources) : std::make_unique<WatchSources>())
{
    QPointer<WidgetRuntime> self(this);
    connect(this, &WidgetRuntime::cancelFill, &m_model, &app::IslandModel::cancelFill);
    m_sources->onChange = [self] {
        if (self)
            self->evaluate();
    };
    m_model.setWidgetHost(this);
}

WidgetRuntime::~WidgetRuntime()
{
    if (m_model.widgetHost() == this)
        m_model.setWidgetHost(nullptr);
    cancelDismissal();
    while (!m_hides.empty())
        cancelHides(m_hides.begin()->first);
}

void WidgetRuntime::setHost(RuntimeHost* host)
{
    m_host = host ? host : &noHost;
    // Another host's context is not compared with this one's.
    m_evaluatedContext.reset();
}

RuntimeHost* WidgetRuntime::host() const
{
    return m_host == &noHost ? nullptr : m_host;
}

void WidgetRuntime::setServices(std::shared_ptr<RuntimeServices> services)
{
    m_services = services ? std::move(services) : std::make_shared<NoServices>();
}

bool WidgetRuntime::isEnabled(const std::string& id) const
{
    return m_host->widgetEnabled(id);
}

void WidgetRuntime::takeKeyboard()
{
    m_host->giveIslandKeyboard();
}

void WidgetRuntime::islandClicked(const std::vector<spec::Action>& actions, const Values& item)
{
    perform(actions, item);
}

void WidgetRuntime::islandClosed()
{
    dismiss("close");
}

void WidgetRuntime::islandClickedOutside()
{
    m_host->islandLeftByClick();
    if (m_active) {
        const auto* state = stateOf(m_active->id, m_active->state);
        if (state && state->staysOnClickOutside()) {
            m_model.setExpanded(false);
            m_model.openedByHover = false;
            return;
        }
    }
    if (showingTask()) {
        dismiss("click_outside");
        return;
    }
    if (m_model.isExpanded()) {
        m_model.setExpanded(false);
        m_model.openedByHover = false;
    }
}

void WidgetRuntime::islandSwitched(int step)
{
    if (step != 0)
        switchWidget(step);
}

void WidgetRuntime::islandExpanded()
{
    if (!m_active || m_previewing)
        return;
    if (const auto* widget = loaded(m_active->id))
        warmAgent(widget->spec);
}

QString WidgetRuntime::islandAskLabel()
{
    const auto& values = m_host->widgetContext();
    const auto found = values.find("agent_name");
    if (found != values.end() && found->second.string())
        return QStringLiteral("Ask ") + QString::fromStdString(*found->second.string());
    return QStringLiteral("Ask your agent");
}

std::vector<spec::WidgetMatch> WidgetRuntime::islandSearch(const QString& text)
{
    return searchWidgets(text.toStdString());
}

void WidgetRuntime::islandRunMatch(const spec::WidgetMatch& match)
{
    runMatch(match);
}

std::optional<QString> WidgetRuntime::islandCheckMatch(const spec::WidgetMatch& match)
{
    const auto problem = checkMatch(match);
    return problem ? std::optional(QString::fromStdString(*problem)) : std::nullopt;
}

void WidgetRuntime::stop(std::chrono::milliseconds deadline)
{
    cancelDismissal();
    while (!m_hides.empty())
        cancelHides(m_hides.begin()->first);
    m_sources->stop(deadline);
}

void WidgetRuntime::cancelHides(const std::string& id)
{
    const auto pending = m_hides.find(id);
    if (pending == m_hides.end())
        return;
    for (const auto handle : pending->second)
        m_scheduler->cancel(handle);
    m_hides.erase(pending);
}

const WidgetRuntime::Loaded* WidgetRuntime::loaded(const std::string& id) const
{
    const auto found = m_widgets.find(id);
    return found == m_widgets.end() ? nullptr : &found->second;
}

const spec::StateSpec* WidgetRuntime::stateOf(const std::string& id, const std::string& state) const
{
    const auto* widget = loaded(id);
    if (!widget)
        return nullptr;
    const auto found = widget->spec.states.find(state);
    return found == widget->spec.states.end() ? nullptr : &found->second;
}

bool WidgetRuntime::showingTask() const
{
    if (!m_active)
        return false;
    if (m_summoned)
        return true;
    const auto* state = stateOf(m_active->id, m_active->state);
    return state && state->task.value_or(false);
}

WidgetRuntime::Values WidgetRuntime::fullContext() const
{
    Values values = m_host->widgetContext();
    layOver(values, m_sources->values());
    return values;
}

// Loading ---------------------------------------------------------------------------------

struct WidgetRuntime::Reading {
    std::vector<std::filesystem::path> roots; // resolved
    Stamps stamp;
    bool changed = false; // false: nothing below the roots changed, and nothing else was read
    // Every widget.json read, by folder in reading order: with the stamp, all a load depends on.
    std::vector<std::pair<std::filesystem::path, std::string>> texts;
    std::map<std::string, Loaded> widgets;
    std::vector<std::string> errors;
};

WidgetRuntime::Reading WidgetRuntime::readRoots(const std::vector<std::filesystem::path>& roots, const Stamps& known, bool force)
{
    WidgetRuntime::Reading reading;
    for (const auto& root : roots) {
        std::error_code error;
        auto canonical = std::filesystem::weakly_canonical(root, error);
        reading.roots.push_back(error ? root : canonical);
    }
    reading.stamp = fingerprint(reading.roots);
    reading.changed = force || reading.stamp != known;
    if (!reading.changed)
        return reading;

    std::vector<std::filesystem::path> candidates;
    for (const auto& root : reading.roots) {
        std::vector<std::filesystem::path> entries;
        std::error_code error;
        for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
            entries.push_back(it->path());
        std::sort(entries.begin(), entries.end());
        candidates.insert(candidates.end(), entries.begin(), entries.end());
    }

    for (const auto& candidate : candidates) {
        std::string bytes;
        try {
            bytes = spec::readWidgetFile(candidate / "widget.json");
        } catch (const std::filesystem::filesystem_error&) {
            continue;
        }
        reading.texts.emplace_back(candidate, bytes);
        try {
            auto widget = spec::WidgetSpec::fromJSON(bytes);
            std::string id = widget.id;
            // A later root's widget takes the place of an earlier one's: the user's copy of a
            // shipped widget, the application's own included, replaces it.
            reading.widgets.insert_or_assign(std::move(id), Loaded{std::move(widget), candidate});
        } catch (const spec::SpecError& error) {
            reading.errors.push_back(candidate.filename().string() + ": " + error.description());
        } catch (const std::exception& error) {
            reading.errors.push_back(candidate.filename().string() + ": " + error.what());
        }
    }
    std::vector<spec::WidgetSpec> specs;
    specs.reserve(reading.widgets.size());
    for (const auto& [id, widget] : reading.widgets)
        specs.push_back(widget.spec);
    for (const auto& problem : spec::checkHandOffs(specs))
        reading.errors.push_back(problem.description());
    return reading;
}

void WidgetRuntime::reloadIfChanged(bool force)
{
    // This load is newer than any background read under way, and covers the changes reported
    // so far.
    ++m_loads;
    m_readAgain = false;
    apply(readRoots(m_host->widgetRoots(), m_stamp, force));
}

void WidgetRuntime::reloadInBackground()
{
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    m_readAgain = false;
    const std::uint64_t load = ++m_loads;
    QPointer<WidgetRuntime> self(this);
    // A report is read whatever the fingerprint says: two writes within one tick of the file
    // clock leave the same modification time, and the second would never be seen.
    m_scheduler->inBackground([self, load, roots = m_host->widgetRoots()]() -> Scheduler::Finish {
        auto reading = std::make_shared<Reading>(readRoots(roots, {}, true));
        return [self, load, reading] {
            if (!self)
                return;
            self->m_reading = false;
            // A report of what is loaded already (one write reported twice) publishes nothing.
            if (load == self->m_loads && (reading->stamp != self->m_stamp || reading->texts != self->m_texts))
                self->apply(std::move(*reading));
            if (self && self->m_readAgain && !self->m_reading)
                self->reloadInBackground();
        };
    });
}

void WidgetRuntime::watchRoots(const std::vector<std::filesystem::path>& roots)
{
    QStringList paths;
    for (const auto& root : roots)
        paths << QString::fromStdString(root.string());
    paths.sort();
    if (m_folderWatch && m_folderWatch->folders() == paths)
        return;
    m_folderWatch = m_services->newFolderWatcher();
    if (m_folderWatch) {
        QPointer<WidgetRuntime> self(this);
        connect(m_folderWatch.get(), &platform::FolderWatcher::changed, this, [self] {
            if (self)
                self->reloadInBackground();
        });
        m_folderWatch->watch(paths);
    }
}

void WidgetRuntime::apply(Reading reading)
{
    watchRoots(reading.roots);
    if (!reading.changed)
        return;
    m_stamp = std::move(reading.stamp);
    m_texts = std::move(reading.texts);
    m_widgets = std::move(reading.widgets);
    noteConditionKeys();
    m_errors = std::move(reading.errors);
    for (const auto& line : m_errors)
        qCCritical(runtimeLog, "%s", line.c_str());
    qCInfo(runtimeLog, "loaded %ld widgets", static_cast<long>(m_widgets.size()));

    WatchSources::Watches watches;
    for (const auto& [id, widget] : m_widgets) {
        if (!isEnabled(id))
            continue;
        for (const auto& watch : widget.spec.watch)
            watches.emplace(watch, widget.dir);
    }
    m_sources->update(std::move(watches));

    if (m_active) {
        if (stateOf(m_active->id, m_active->state))
            render();
        else
            hide();
    }
    evaluate();
    m_host->widgetsReloaded();
    emit reloaded();
}

void WidgetRuntime::updateNeededScripts(const std::optional<JSONValue>& data)
{
    std::vector<const spec::WidgetSpec*> specs;
    const auto enabled = m_host->widgetEnabledRule();
    for (const auto& [id, widget] : m_widgets) // ordered by id
        if (enabled(id))
            specs.push_back(&widget.spec);
    std::optional<JSONValue> context;
    if (!data)
        context = objectOf(fullContext());
    std::optional<std::string> showing;
    if (m_active)
        showing = m_active->id;
    m_sources->setNeeded(spec::neededScripts(specs, data ? *data : *context, showing));
}

void WidgetRuntime::setActive(std::optional<Active> active)
{
    const bool widgetChanged = (m_active ? std::optional(m_active->id) : std::nullopt)
                               != (active ? std::optional(active->id) : std::nullopt);
    const bool changed = m_active != active;
    m_active = std::move(active);
    // Whatever was entering before, the state shown now enters only by go().
    m_entering = false;
    ++m_entries;
    if (widgetChanged) {
        updateNeededScripts(std::nullopt);
        emit activeChanged();
    }
    if (changed)
        emit stateChanged();
}

// Choosing, opening and leaving -------------------------------------------------------------

void WidgetRuntime::evaluate()
{
    m_evaluatedContext = m_host->widgetContext();
    Values values = *m_evaluatedContext;
    layOver(values, m_sources->values());
    const JSONValue contextObject = objectOf(std::move(values));
    for (auto it = m_dismissed.begin(); it != m_dismissed.end();) {
        const auto* widget = loaded(it->first);
        if (widget && inputs(widget->spec, contextObject) == it->second)
            ++it;
        else
            it = m_dismissed.erase(it);
    }
    const auto fallbackChoice = m_host->fallbackWidget();
    std::vector<const spec::WidgetSpec*> candidates;
    const auto enabled = m_host->widgetEnabledRule();
    for (const auto& [id, widget] : m_widgets) {
        if (!enabled(id))
            continue;
        const auto& spec = widget.spec;
        const bool isFallback = fallbackChoice.kind == spec::WidgetChooser::Fallback::Kind::widget && fallbackChoice.id == id;
        if (spec.showWhen || spec.ambient || !spec.triggers.empty() || isFallback)
            candidates.push_back(&spec);
    }
    std::set<std::string> dismissedIDs;
    for (const auto& [id, stamp] : m_dismissed)
        dismissedIDs.insert(id);
    const auto decision = m_chooser.update(candidates, contextObject, dismissedIDs, fallbackChoice, m_host->widgetOrder());
    m_evaluatedAmbient = decision.ambient;

    for (const auto& start : decision.started) {
        if (!m_active || m_active->id != start.id) {
            Opening how;
            how.state = start.state;
            open(start.id, how);
        } else {
            go(start.id, start.state, true, true);
        }
        if (m_active && m_active->id == start.id)
            m_summoned = true;
    }

    bool refresh = showingTask();
    if (!showingTask()) {
        if (!decision.ambient) {
            if (m_active) {
                putAway(m_active->id);
                clear();
            }
        } else if (!m_active || m_active->id != *decision.ambient) {
            Opening how;
            how.asTask = false;
            const auto* widget = loaded(*decision.ambient);
            how.opensCard = widget && widget->spec.showWhen.has_value();
            open(*decision.ambient, how);
        } else {
            refresh = true;
        }
    }
    if (refresh && m_active) {
        layOver(m_data, fullContext());
        if (m_previewing)
            layOver(m_data, m_previewOverlay);
        render();
    }
    updateNeededScripts(contextObject);
}

void WidgetRuntime::noteConditionKeys()
{
    // Conditions are the only way the choosing, the dismissals and the needed scripts read the
    // data; a path whose first piece is empty reads all of it.
    m_conditionKeys.clear();
    m_conditionsReadAll = false;
    const auto note = [this](const spec::Conditions* conditions) {
        if (!conditions)
            return;
        for (const auto& field : conditions->fields) {
            const std::string_view path = field.path;
            const auto start = path.find_first_not_of('.');
            const auto key = start == std::string_view::npos ? std::string_view() : path.substr(start, path.find('.', start) - start);
            if (key.empty())
                m_conditionsReadAll = true;
            else
                m_conditionKeys.emplace(key);
        }
    };
    for (const auto& [id, widget] : m_widgets) {
        note(widget.spec.showWhen ? &*widget.spec.showWhen : nullptr);
        note(widget.spec.conditions ? &*widget.spec.conditions : nullptr);
        for (const auto& trigger : widget.spec.triggers)
            note(&trigger.when);
    }
}

void WidgetRuntime::contextChanged()
{
    if (!m_evaluatedContext) {
        evaluate();
        return;
    }
    const Values& context = m_host->widgetContext();
    std::set<std::string, std::less<>> changed;
    for (const auto& [key, value] : context) {
        const auto before = m_evaluatedContext->find(key);
        if (before == m_evaluatedContext->end() || before->second != value)
            changed.insert(key);
    }
    for (const auto& [key, value] : *m_evaluatedContext) {
        if (!context.count(key))
            changed.insert(key);
    }
    const bool conditioned = m_conditionsReadAll
        || std::any_of(changed.begin(), changed.end(), [this](const auto& key) { return m_conditionKeys.contains(key); });
    // The shown widget as the last evaluation left it: else that evaluation is due again.
    const bool settled = showingTask() || (m_active ? m_evaluatedAmbient == m_active->id : !m_evaluatedAmbient);
    if (conditioned || !settled) {
        evaluate();
        return;
    }
    // Only what changed is copied: today's figures stay where they are.
    for (const auto& key : changed) {
        if (const auto now = context.find(key); now != context.end())
            m_evaluatedContext->insert_or_assign(key, now->second);
        else
            m_evaluatedContext->erase(key);
    }
    if (m_active) {
        // As fullContext() lays them, without copying the context first.
        layOver(m_data, m_host->widgetContext());
        layOver(m_data, m_sources->values());
        if (m_previewing)
            layOver(m_data, m_previewOverlay);
        render();
    }
}

bool WidgetRuntime::open(const std::string& id)
{
    return open(id, Opening{});
}

bool WidgetRuntime::open(const std::string& id, const Opening& how)
{
    const auto* widget = loaded(id);
    if (!widget)
        return false;
    // Refused before anything changes: a later go() would leave half an opening behind.
    if (how.state && !widget->spec.states.count(*how.state))
        return false;

    // Any hide still pending for this widget belongs to its earlier showing.
    cancelHides(id);

    Values saved;
    for (auto it = m_paused.rbegin(); it != m_paused.rend(); ++it) {
        if (it->id == id) {
            saved = it->data;
            break;
        }
    }
    std::erase_if(m_paused, [&](const Paused& entry) { return entry.id == id; });

    if (m_active && m_active->id != id) {
        if ((how.asTask || how.preview) && showingTask() && !how.replacing)
            m_paused.push_back({m_active->id, m_active->state, m_data, m_summoned, m_previewing});
        else
            putAway(m_active->id);
    }

    if (auto kept = m_putAside.find(id); kept != m_putAside.end()) {
        Paused entry = kept->second;
        m_putAside.erase(kept);
        if (!how.state && !how.preview) {
            if (!m_previewing)
                m_host->logWidgetUsage(id, "shown", {{"state", entry.state}});
            entry.summoned = how.asTask;
            entry.previewing = false;
            resume(entry);
            return true;
        }
        endConversation(id);
    }

    Values data = std::move(saved);
    layOver(data, fullContext());
    m_previewOverlay.clear();
    if (how.preview) {
        m_previewOverlay = previewData(id);
        layOver(m_previewOverlay, how.data);
    }
    layOver(data, how.preview ? m_previewOverlay : how.data);
    m_data = std::move(data);
    // The shown widget turning into a preview or back is news even when it renders the same.
    const bool previewChanged = m_active && m_active->id == id && m_previewing != how.preview;
    m_previewing = how.preview;
    m_summoned = how.asTask || how.preview;
    if (previewChanged)
        emit activeChanged();

    const std::string state = how.state ? *how.state : (how.asTask && !how.preview ? widget->spec.opensAt : widget->spec.initial);
    if ((how.asTask || how.preview) && !m_previewing)
        m_host->logWidgetUsage(id, "shown", {{"state", state}});
    go(id, state, how.enter, how.opensCard);
    if (how.asTask && !how.preview) {
        if (const auto* still = loaded(id))
            warmAgent(still->spec);
    }
    return true;
}

void WidgetRuntime::go(const std::string& id, const std::string& stateName, bool enter, bool opensCard)
{
    const auto* state = stateOf(id, stateName);
    if (!state)
        return;
    const bool keepOpen = m_model.isExpanded() && m_active && m_active->id == id;
    setActive(Active{id, stateName});
    render();
    if (!m_active || m_active->id != id) // rendering failed and hid it
        return;
    const bool expand = opensCard ? state->open.value_or(keepOpen) : keepOpen;
    const auto* content = m_model.content();
    m_model.setExpanded(expand && content && content->hasCard());
    if (!m_model.isExpanded() || state->open.value_or(false))
        m_model.openedByHover = false;
    cancelDismissal();
    if (state->dismissAfter)
        dismissLater(*state->dismissAfter);
    enterLater(enter && state->onEnter ? *state->onEnter : std::vector<spec::Action>{});
}

void WidgetRuntime::putAway(const std::string& id)
{
    if (m_active && m_active->id == id && !m_previewing) {
        const auto* widget = loaded(id);
        if (widget && widget->spec.remembers) {
            m_putAside.insert_or_assign(id, Paused{id, m_active->state, m_data, m_summoned, false});
            return;
        }
    }
    endConversation(id);
}

void WidgetRuntime::resume(const Paused& entry)
{
    const auto* state = stateOf(entry.id, entry.state);
    if (!state) {
        hide();
        return;
    }
    setActive(Active{entry.id, entry.state});
    Values data = entry.data;
    layOver(data, fullContext());
    m_previewOverlay = entry.previewing ? previewData(entry.id) : Values{};
    layOver(data, m_previewOverlay);
    m_data = std::move(data);
    m_summoned = entry.summoned;
    m_previewing = entry.previewing;
    render();
    if (!m_active || m_active->id != entry.id)
        return;
    const auto* content = m_model.content();
    m_model.setExpanded(state->open.value_or(false) && content && content->hasCard());
    m_model.openedByHover = false;
}

void WidgetRuntime::endTask(const std::string& id)
{
    m_putAside.erase(id);
    if (m_active && m_active->id == id) {
        endConversation(id);
        clear();
        if (m_paused.empty()) {
            evaluate();
        } else {
            Paused top = std::move(m_paused.back());
            m_paused.pop_back();
            resume(top);
        }
        return;
    }
    const auto before = m_paused.size();
    std::erase_if(m_paused, [&](const Paused& entry) { return entry.id == id; });
    if (m_paused.size() != before)
        endConversation(id);
}

void WidgetRuntime::hide()
{
    if (m_active)
        putAway(m_active->id);
    clear();
    if (m_paused.empty()) {
        m_switchedAside.clear();
        evaluate();
    } else {
        Paused top = std::move(m_paused.back());
        m_paused.pop_back();
        resume(top);
    }
}

void WidgetRuntime::clear()
{
    cancelDismissal();
    if (m_active) {
        m_visitors.erase(m_active->id);
        // A hide still pending belongs to the widget that is leaving.
        cancelHides(m_active->id);
    }
    setActive(std::nullopt);
    m_model.setRingDots(std::nullopt);
    m_previewing = false;
    m_previewOverlay.clear();
    m_summoned = false;
    m_data.clear();
    m_model.setExpanded(false);
    m_model.setContent(std::nullopt);
}

void WidgetRuntime::dismiss(const std::string& how)
{
    if (!m_active)
        return;
    const Active shown = *m_active;
    const auto* widget = loaded(shown.id);
    if (!showingTask() && (!widget || !widget->spec.showWhen)) {
        if (!m_previewing)
            m_host->logWidgetUsage(shown.id, "folded", {{"state", shown.state}, {"how", how}});
        m_model.setExpanded(false);
        m_model.openedByHover = false;
        return;
    }
    if (!m_previewing)
        m_host->logWidgetUsage(shown.id, "dismissed", {{"state", shown.state}, {"how", how}});
    if (!showingTask() && widget)
        m_dismissed[shown.id] = inputs(widget->spec, objectOf(fullContext()));
    hide();
}

void WidgetRuntime::cancelDismissal()
{
    if (m_dismissTimer) {
        m_scheduler->cancel(m_dismissTimer);
        m_dismissTimer = 0;
    }
}

void WidgetRuntime::dismissLater(double seconds)
{
    cancelDismissal();
    if (m_model.debug().keepOpen || m_previewing)
        return;
    QPointer<WidgetRuntime> self(this);
    const auto delay = std::chrono::milliseconds(static_cast<std::int64_t>(std::max(0.0, seconds) * 1000.0));
    m_dismissTimer = m_scheduler->after(delay, [self] {
        if (!self)
            return;
        self->m_dismissTimer = 0;
        // The hover flag can be left on when content vanished under a resting pointer; the
        // re-arm stops once the island has nothing under the pointer to hover.
        if (self->m_model.hovering() && self->m_model.content())
            self->dismissLater(2.0);
        else
            self->dismiss("timeout");
    });
}

bool WidgetRuntime::isAlive(const std::string& id) const
{
    if (m_active && m_active->id == id)
        return true;
    if (std::any_of(m_paused.begin(), m_paused.end(), [&](const Paused& entry) { return entry.id == id; }))
        return true;
    return m_putAside.count(id) > 0;
}

void WidgetRuntime::endConversation(const std::string& id)
{
    if (m_asking.count(id)) {
        m_closeAfterAnswer.insert(id);
        return;
    }
    const auto found = m_conversations.find(id);
    if (found == m_conversations.end())
        return;
    if (found->second && found->second->isFresh())
        return;
    auto connection = std::move(found->second);
    m_conversations.erase(found);
    if (connection)
        connection->close();
}

void WidgetRuntime::dropWarmAgents()
{
    for (auto it = m_conversations.begin(); it != m_conversations.end();) {
        if (it->second && it->second->isFresh() && !m_asking.count(it->first)) {
            auto connection = std::move(it->second);
            it = m_conversations.erase(it);
            connection->close();
        } else {
            ++it;
        }
    }
}

void WidgetRuntime::warmAgent(const spec::WidgetSpec& spec)
{
    if (m_conversations.count(spec.id))
        return;
    for (const auto& at : spec.allActions()) {
        if (at.action.kind() != spec::Action::Kind::ask)
            continue;
        auto connection = m_host->connectAgent(spec.id);
        if (!connection)
            return;
        m_conversations[spec.id] = connection;
        connection->warmUp();
        return;
    }
}

// Rendering -----------------------------------------------------------------------------------

std::optional<spec::WidgetRing> WidgetRuntime::ring() const
{
    if (!m_active || m_previewing)
        return std::nullopt;
    std::vector<std::string> tasks;
    for (const auto& entry : m_paused)
        tasks.push_back(entry.id);
    for (const auto& id : m_switchedAside)
        tasks.push_back(id);
    std::set<std::string> holding;
    for (const auto& id : m_chooser.holding()) {
        const auto* widget = loaded(id);
        if (!m_dismissed.count(id) && widget && !widget->spec.startsAsTask() && isEnabled(id))
            holding.insert(id);
    }
    if (m_chooser.fillingIn())
        holding.insert(*m_chooser.fillingIn());
    for (const auto& id : m_host->switchableWidgets())
        holding.insert(id);
    return spec::WidgetRing(m_active->id, tasks, holding, m_host->widgetOrder(), launcher);
}

void WidgetRuntime::render()
{
    if (!m_active)
        return;
    const auto* widget = loaded(m_active->id);
    std::optional<spec::Rendered> rendered;
    if (widget)
        rendered = spec::render(widget->spec, m_active->state, objectOf(m_data));
    if (!rendered) {
        hide();
        return;
    }
    std::optional<app::IslandContent> content;
    if (rendered->leading || rendered->trailing || rendered->expanded) {
        content = app::IslandContent{std::move(*rendered), QString::fromStdString(widget->dir.string()),
                                     QString::fromStdString(m_active->id + "." + m_active->state)};
    }
    const auto* current = m_model.content();
    const bool unchanged = (!content && !current) || (content && current && *content == *current);
    if (!unchanged)
        m_model.setContent(std::move(content));

    std::optional<app::IslandModel::RingDots> dots;
    if (const auto widgetRing = ring()) {
        const auto& ids = widgetRing->ids;
        const auto at = std::find(ids.begin(), ids.end(), m_active->id);
        if (at != ids.end() && ids.size() >= 2)
            dots = app::IslandModel::RingDots{static_cast<int>(at - ids.begin()), static_cast<int>(ids.size())};
    }
    if (dots != m_model.ringDots())
        m_model.setRingDots(dots);
}

std::optional<app::IslandContent> WidgetRuntime::previewContent(const std::string& id, const std::string& state) const
{
    const auto* widget = loaded(id);
    if (!widget)
        return std::nullopt;
    Values data = fullContext();
    layOver(data, previewData(id));
    auto rendered = spec::render(widget->spec, state, objectOf(std::move(data)));
    if (!rendered)
        return std::nullopt;
    return app::IslandContent{std::move(*rendered), QString::fromStdString(widget->dir.string()),
                              QString::fromStdString(id + "." + state)};
}

WidgetRuntime::Values WidgetRuntime::previewData(const std::string& id) const
{
    const auto* widget = loaded(id);
    if (widget && widget->spec.preview && widget->spec.preview->data && widget->spec.preview->data->object())
        return *widget->spec.preview->data->object();
    return {};
}

// Switching and delivering ---------------------------------------------------------------------

bool WidgetRuntime::switchWidget(int step)
{
    if (!m_active)
        return false;
    const Active from = *m_active;
    const auto widgetRing = ring();
    if (!widgetRing)
        return false;
    const auto target = widgetRing->next(from.id, step);
    if (!target)
        return false;
    const auto* widget = loaded(from.id);
    const bool remembers = widget && widget->spec.remembers;
    const bool letGo = m_visitors.count(from.id) || !showingTask() || remembers;
    if (remembers)
        m_switchedAside.insert(from.id);
    m_switchedAside.erase(*target);
    if (!m_previewing)
        m_host->logWidgetUsage(from.id, "switched", {{"to", *target}});

    auto found = std::find_if(m_paused.rbegin(), m_paused.rend(), [&](const Paused& entry) { return entry.id == *target; });
    if (found != m_paused.rend()) {
        Paused entry = std::move(*found);
        m_paused.erase(std::next(found).base());
        if (!letGo)
            m_paused.push_back({from.id, from.state, m_data, m_summoned, false});
        else
            putAway(from.id);
        resume(entry);
    } else {
        Opening how;
        how.replacing = letGo;
        open(*target, how);
        m_visitors.insert(*target);
    }
    m_visitors.erase(from.id);
    if (const auto* content = m_model.content(); content && content->hasCard()) {
        m_model.setExpanded(true);
        m_model.openedByHover = false;
    }
    takeKeyboard();
    return true;
}

void WidgetRuntime::deliver(const std::string& id, const Values& values, const std::optional<std::string>& state)
{
    if (m_active && m_active->id == id) {
        layOver(m_data, values);
        if (state)
            go(id, *state, true, true);
        else
            render();
        return;
    }
    for (auto it = m_paused.rbegin(); it != m_paused.rend(); ++it) {
        if (it->id == id) {
            layOver(it->data, values);
            if (state)
                it->state = *state;
            return;
        }
    }
    if (auto kept = m_putAside.find(id); kept != m_putAside.end()) {
        layOver(kept->second.data, values);
        if (state)
            kept->second.state = *state;
    }
}

std::optional<JSONValue> WidgetRuntime::field(const std::string& id, const std::string& key) const
{
    const Values* data = nullptr;
    if (m_active && m_active->id == id) {
        data = &m_data;
    } else {
        for (auto it = m_paused.rbegin(); it != m_paused.rend() && !data; ++it)
            if (it->id == id)
                data = &it->data;
        if (!data)
            if (auto kept = m_putAside.find(id); kept != m_putAside.end())
                data = &kept->second.data;
    }
    if (!data)
        return std::nullopt;
    const auto found = data->find(key);
    if (found == data->end())
        return std::nullopt;
    return found->second;
}

// Small pieces ------------------------------------------------------------------------------------

std::optional<std::vector<spec::Action>> WidgetRuntime::input(const std::vector<spec::Component>& components)
{
    for (const auto& component : components) {
        if (const auto* row = std::get_if<spec::Component::Row>(&component.payload)) {
            if (auto found = input(row->children))
                return found;
        } else if (const auto* stack = std::get_if<spec::Component::Stack>(&component.payload)) {
            if (auto found = input(stack->children))
                return found;
        } else if (const auto* field = std::get_if<spec::Component::Input>(&component.payload)) {
            return field->actions;
        }
    }
    return std::nullopt;
}

std::string WidgetRuntime::inputs(const spec::WidgetSpec& spec, const JSONValue& data)
{
    if (!spec.showWhen)
        return {};
    // Each part is the path and the value's JSON text, JSON-quoted, so no value can run into the
    // next part; an absent value has no JSON text and writes as a bare "absent".
    std::string stamp;
    bool first = true;
    for (const auto& condition : spec.showWhen->fields) {
        if (!first)
            stamp += '|';
        first = false;
        stamp += JSONValue(condition.path).write().value_or("");
        stamp += '=';
        const auto* value = spec::lookup(condition.path, data);
        if (!value)
            stamp += "absent";
        else
            stamp += JSONValue(value->write().value_or("non-finite")).write().value_or("");
    }
    return stamp;
}

} // namespace tessellon::widgets

#include "moc_WidgetRuntime.cpp"
