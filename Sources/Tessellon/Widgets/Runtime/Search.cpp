// SPDX-License-Identifier: MIT
// The island's search: widget matches, applications and command inputs.
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include "IslandSpec/WidgetSearch.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace tessellon::widgets {

namespace {

using core::JSONValue;

constexpr std::size_t matchLimit = 6;
constexpr std::chrono::milliseconds appListLifetime{60'000};

} // namespace

namespace {

// The platform's list with this application's own entry in place of any other copy of it.
std::vector<spec::AppEntry> withSelf(std::vector<spec::AppEntry> listed)
{
    std::vector<spec::AppEntry> apps;
    apps.reserve(listed.size() + 1);
    for (auto& app : listed)
        if (app.path != WidgetRuntime::selfApp)
            apps.push_back(std::move(app));
    apps.push_back({"Tessellon", WidgetRuntime::selfApp});
    return apps;
}

} // namespace

const std::vector<spec::AppEntry>& WidgetRuntime::installedApps()
{
    const auto now = m_scheduler->now();
    if (!m_apps) {
        m_apps.emplace(withSelf(m_services->installedApplications()), now);
        return m_apps->first;
    }
    // Later listings read the application folders on a worker while the search goes on with the
    // list it has; the fresh one serves the next keystroke.
    if (now - m_apps->second >= appListLifetime && !m_listingApps) {
        m_listingApps = true;
        if (!m_appLister) {
            m_appLister = std::make_unique<QThreadPool>();
            m_appLister->setMaxThreadCount(1);
        }
        // The watcher is the runtime's: a listing that ends after the runtime is dropped with it.
        auto* watcher = new QFutureWatcher<std::vector<spec::AppEntry>>(this);
        QPointer<WidgetRuntime> self(this);
        connect(watcher, &QFutureWatcher<std::vector<spec::AppEntry>>::finished, this, [self, watcher, now] {
            watcher->deleteLater();
            if (!self)
                return;
            self->m_listingApps = false;
            self->m_apps.emplace(watcher->result(), now);
        });
        watcher->setFuture(QtConcurrent::run(m_appLister.get(), [services = m_services] { return withSelf(services->installedApplications()); }));
    }
    return m_apps->first;
}

std::vector<spec::WidgetMatch> WidgetRuntime::searchWidgets(const std::string& text)
{
    // Nothing typed finds nothing; the launcher opening with an empty field lists no folders.
    if (QString::fromStdString(text).trimmed().isEmpty())
        return {};
    const auto on = m_host->widgetEnabledRule();
    std::vector<const spec::WidgetSpec*> candidates;
    candidates.reserve(m_widgets.size());
    for (const auto& [id, widget] : m_widgets)
        if (on(id) && !(m_active && m_active->id == id))
            candidates.push_back(&widget.spec);
    auto matches = spec::searchWidgets(text, candidates, installedApps(), matchLimit);
    for (auto& match : matches) {
        const auto* widget = loaded(match.widget);
        if (!match.image || !widget)
            continue;
        const std::string& icon = *match.image;
        // An icon is a symbol name or a file directly in the widget's folder, and comes from
        // widget files (shared ones too): an address or a path elsewhere is never fetched or read.
        const bool inFolder = !icon.empty() && icon != "." && icon != ".." && icon.find('/') == std::string::npos
            && icon.find('\0') == std::string::npos;
        // The rows load pictures without a widget folder: every reference leaves here absolute.
        const QString file = QString::fromStdString((widget->dir / icon).string());
        // An icon may also name a symbol ("timer"): with no such file it is drawn as that symbol
        // rather than as a picture that never loads.
        if (!inFolder || !QFileInfo::exists(file)) {
            const bool symbol = app::SymbolSet::standard().contains(icon);
            if (symbol)
                match.symbol = icon;
            if (symbol || !inFolder) {
                match.image.reset();
                continue;
            }
        }
        match.image = file.toStdString();
    }
    return matches;
}

namespace {

// The inputs typed for a command match, checked and converted, or why they are refused; no
// command or an unloaded widget has no inputs.
std::variant<spec::CommandSpec::Values, spec::InputProblem> typedInputs(const WidgetRuntime::Loaded* widget,
                                                                      const spec::WidgetMatch& match)
{
    if (!match.command || !widget)
        return spec::CommandSpec::Values{};
    JSONValue::Object given;
    for (const auto& [name, value] : match.values)
        given.insert_or_assign(name, JSONValue(value));
    return widget->spec.inputs(*match.command, JSONValue(std::move(given)));
}

} // namespace

std::optional<std::string> WidgetRuntime::checkMatch(const spec::WidgetMatch& match) const
{
    const auto checked = typedInputs(loaded(match.widget), match);
    if (const auto* problem = std::get_if<spec::InputProblem>(&checked))
        return problem->description;
    return std::nullopt;
}

void WidgetRuntime::runMatch(const spec::WidgetMatch& match)
{
    if (!m_active)
        return;
    const std::string host = m_active->id;
    if (match.app) {
        if (!m_previewing)
            m_host->logWidgetUsage(host, "searched", {{"app", *match.app}});
        endTask(host);
        if (*match.app == selfApp)
            m_model.openApp();
        else
            m_services->launchApp(*match.app);
        return;
    }
    if (!match.command) {
        if (!m_previewing)
            m_host->logWidgetUsage(host, "searched", {{"widget", match.widget}, {"command", ""}});
        Opening how;
        how.replacing = true;
        open(match.widget, how);
        return;
    }
    if (!m_previewing)
        m_host->logWidgetUsage(host, "searched", {{"widget", match.widget}, {"command", *match.command}});
    const auto* widget = loaded(match.widget);
    if (!widget)
        return;
    const auto checked = typedInputs(widget, match);
    const auto* values = std::get_if<spec::CommandSpec::Values>(&checked);
    if (!values)
        return;
    Values inputs(values->begin(), values->end());
    QPointer<WidgetRuntime> self(this);
    const std::string target = match.widget;
    const std::string command = *match.command;
    // The user starts it from the launcher: it is theirs as a widget they open is, and the keyboard
    // goes on to it while the command runs.
    if (!m_previewing)
        m_host->userCommandRuns(target, true);
    QMetaObject::invokeMethod(
        this,
        [self, target, command, inputs = std::move(inputs), host]() mutable {
            if (!self)
                return;
            [](QPointer<WidgetRuntime> runtime, std::string owner, std::string name, Values typed, std::string from) -> QCoro::Task<> {
                co_await runtime->runCommand(owner, name, std::move(typed), std::nullopt);
                if (runtime && owner != from)
                    runtime->endTask(from);
                if (runtime && !runtime->m_previewing)
                    runtime->m_host->userCommandRuns(owner, false);
            }(self, target, command, std::move(inputs), host);
        },
        Qt::QueuedConnection);
}

} // namespace tessellon::widgets
