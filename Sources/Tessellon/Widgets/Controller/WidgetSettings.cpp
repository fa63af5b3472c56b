// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Controller/WidgetSettings.h"

#include "Platform/Defaults.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"
#include "TessellonCore/DataPaths.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <sys/stat.h>

namespace tessellon::widgets {

namespace {

const QString switchesKey = QStringLiteral("widgetSwitches");
const QString disabledKey = QStringLiteral("disabledWidgets");
const QString orderKey = QStringLiteral("widgetOrder");
const QString fallbackKey = QStringLiteral("fallbackWidget");
const QString throughAllKey = QStringLiteral("switchThroughAll");
const QString recordingsKey = QStringLiteral("islandInRecordings");
const QString devPathKey = QStringLiteral("devWidgetsPath");

// Links resolved, with a final "/", for prefix tests.
std::string resolvedPrefix(const std::filesystem::path& folder)
{
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(folder, error);
    return (error ? folder : resolved).string() + "/";
}

std::string resolvedPath(const std::filesystem::path& folder)
{
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(folder, error);
    return (error ? folder : resolved).string();
}

} // namespace

WidgetSettings::WidgetSettings(platform::Defaults& defaults, std::filesystem::path shipped, WidgetRuntime& runtime,
                               QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_shipped(std::move(shipped))
    , m_runtime(runtime)
{
    loadLibrary();
}

std::optional<std::filesystem::path> WidgetSettings::shippedSource() const
{
    if (const auto dev = m_defaults.string(devPathKey)) {
        std::error_code error;
        const std::filesystem::path path = dev->toStdString();
        if (!path.empty() && std::filesystem::exists(path, error))
            return path;
    }
    if (m_shipped.empty())
        return std::nullopt;
    return m_shipped;
}

spec::WidgetFolders WidgetSettings::folders() const
{
    spec::WidgetFolders folders;
    if (const auto source = shippedSource())
        folders.readOnly = {*source / "library", *source / "system"};
    folders.user = core::DataPaths::widgets();
    return folders;
}

std::map<std::string, bool, std::less<>> WidgetSettings::storedSwitches() const
{
    std::map<std::string, bool, std::less<>> switches;
    if (const auto map = m_defaults.boolMap(switchesKey))
        for (auto it = map->begin(); it != map->end(); ++it)
            switches[it.key().toStdString()] = it.value();
    return switches;
}

std::string WidgetSettings::libraryStamp() const
{
    const auto source = shippedSource();
    if (!source)
        return {};
    const std::filesystem::path manifest = *source / "library.json";
    std::string stamp = manifest.string();
    struct stat info {};
    if (::stat(manifest.c_str(), &info) == 0)
        stamp += '@' + std::to_string(info.st_ino) + ':' + std::to_string(info.st_size) + ':'
            + std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec);
    // The shipped folders come first among the roots the runtime loaded.
    const auto& roots = m_runtime.stamps();
    const std::size_t shipped = std::min(folders().readOnly.size(), roots.size());
    for (std::size_t i = 0; i < shipped; ++i)
        stamp += '\n' + roots[i];
    return stamp;
}

void WidgetSettings::loadLibrary()
{
    m_libraryStamp = libraryStamp();
    const auto source = shippedSource();
    const std::filesystem::path manifest = source ? *source / "library.json" : std::filesystem::path("/dev/null");
    m_library = spec::WidgetSwitches::load({}, folders().readOnly, manifest);
    // The older form of the switches, a list of widgets that were off, is carried over once.
    if (!m_defaults.contains(switchesKey)) {
        if (const auto off = m_defaults.stringList(disabledKey)) {
            std::vector<std::string> ids;
            for (const auto& id : *off)
                ids.push_back(id.toStdString());
            QMap<QString, bool> carried;
            for (const auto& [id, on] : spec::WidgetSwitches::carriedOver(ids, m_library.shipped))
                carried.insert(QString::fromStdString(id), on);
            m_defaults.setBoolMap(switchesKey, carried);
            m_defaults.remove(disabledKey);
        }
    }
}

std::function<bool(const std::string& id)> WidgetSettings::switchRule() const
{
    // The library's own table is empty: the user's switch decides, else the manifest.
    return [stored = storedSwitches(), &library = m_library](const std::string& id) {
        if (id == launcherID)
            return true;
        const auto found = stored.find(id);
        return found != stored.end() ? found->second : library.isOn(id);
    };
}

bool WidgetSettings::isOn(const std::string& id) const
{
    return switchRule()(id);
}

spec::WidgetChooser::Fallback WidgetSettings::fallbackSetting() const
{
    const auto value = m_defaults.string(fallbackKey);
    if (!value)
        return spec::WidgetChooser::Fallback::automatic();
    if (value->isEmpty())
        return spec::WidgetChooser::Fallback::none();
    return spec::WidgetChooser::Fallback::widget(value->toStdString());
}

bool WidgetSettings::switchesThroughAll() const
{
    return m_defaults.boolValue(throughAllKey).value_or(true);
}

bool WidgetSettings::showsInRecordings() const
{
    return m_defaults.boolValue(recordingsKey).value_or(true);
}

// Lists -----------------------------------------------------------------------------------------

std::vector<WidgetSettings::Row> WidgetSettings::allWidgets() const
{
    const auto source = shippedSource();
    const std::string system = source ? resolvedPrefix(*source / "system") : std::string();
    std::vector<Row> rows;
    for (const auto& [id, widget] : m_runtime.widgets()) {
        if (id == launcherID)
            continue;
        if (!system.empty() && (resolvedPath(widget.dir) + "/").rfind(system, 0) == 0)
            continue;
        rows.push_back({id, widget.spec.name.value_or(id)});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
    return rows;
}

std::vector<std::string> WidgetSettings::libraryWidgets() const
{
    const auto source = shippedSource();
    if (!source)
        return {};
    const std::string library = resolvedPrefix(*source / "library");
    std::vector<std::string> ids;
    for (const auto& row : allWidgets())
        if ((resolvedPath(m_runtime.widgets().at(row.id).dir) + "/").rfind(library, 0) == 0)
            ids.push_back(row.id);
    return ids;
}

std::vector<WidgetSettings::CatalogueEntry> WidgetSettings::catalogue() const
{
    std::vector<CatalogueEntry> entries;
    const auto on = switchRule();
    for (const auto& [id, widget] : m_runtime.widgets())
        if (widget.spec.showWhen || widget.spec.ambient)
            entries.push_back({id, widget.spec.name.value_or(id), on(id)});
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

std::vector<WidgetSettings::Row> WidgetSettings::ordered() const
{
    std::map<std::string, std::size_t> rank;
    const auto order = priorityOrder();
    for (std::size_t i = 0; i < order.size(); ++i)
        rank.emplace(order[i], i); // the first place counts
    std::vector<Row> rows;
    const auto on = switchRule();
    for (const auto& row : allWidgets()) {
        const auto found = m_runtime.widgets().find(row.id);
        if (on(row.id) && found != m_runtime.widgets().end() && found->second.spec.showWhen)
            rows.push_back(row);
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return rank.at(a.id) < rank.at(b.id); });
    return rows;
}

void WidgetSettings::moveInOrder(const std::set<int>& from, int to)
{
    std::vector<std::string> ids;
    for (const auto& row : ordered())
        ids.push_back(row.id);
    std::vector<std::string> moving, staying;
    int before = 0;
    for (int i = 0; i < static_cast<int>(ids.size()); ++i) {
        if (from.count(i)) {
            moving.push_back(ids[static_cast<std::size_t>(i)]);
            if (i < to)
                ++before;
        } else {
            staying.push_back(ids[static_cast<std::size_t>(i)]);
        }
    }
    const int at = std::clamp(to - before, 0, static_cast<int>(staying.size()));
    staying.insert(staying.begin() + at, moving.begin(), moving.end());
    emit willChange();
    QStringList order;
    for (const auto& id : staying)
        order << QString::fromStdString(id);
    for (const auto& id : m_defaults.stringList(orderKey).value_or(QStringList{}))
        if (!order.contains(id))
            order << id;
    m_defaults.setStringList(orderKey, order);
    m_runtime.evaluate();
}

std::vector<WidgetSettings::Row> WidgetSettings::fallbackChoices() const
{
    std::vector<Row> rows;
    const auto on = switchRule();
    for (const auto& row : allWidgets()) {
        const auto found = m_runtime.widgets().find(row.id);
        if (!on(row.id) || found == m_runtime.widgets().end())
            continue;
        const auto& spec = found->second.spec;
        const auto state = spec.states.find(spec.initial);
        if (state != spec.states.end() && (state->second.compact || state->second.expanded))
            rows.push_back(row);
    }
    return rows;
}

std::optional<std::string> WidgetSettings::fallbackID() const
{
    const auto setting = fallbackSetting();
    if (setting.kind == spec::WidgetChooser::Fallback::Kind::widget)
        return setting.id;
    if (setting.kind == spec::WidgetChooser::Fallback::Kind::none)
        return std::nullopt;
    std::optional<std::string> best;
    std::int64_t bestPriority = 0;
    const auto on = switchRule();
    for (const auto& [id, widget] : m_runtime.widgets()) { // ascending ids: the smaller wins ties
        const auto& spec = widget.spec;
        if (!spec.ambient || spec.showWhen || !on(id))
            continue;
        if (!best || spec.priority > bestPriority) {
            best = id;
            bestPriority = spec.priority;
        }
    }
    return best;
}

void WidgetSettings::setFallbackID(const std::optional<std::string>& id)
{
    emit willChange();
    m_defaults.setString(fallbackKey, id ? QString::fromStdString(*id) : QString());
    m_runtime.evaluate();
}

void WidgetSettings::setEnabled(const std::string& id, bool on)
{
    // The launcher is always on: a stored "off" would read elsewhere (the tool server) as off.
    if (id == launcherID || isOn(id) == on)
        return;
    emit willChange();
    auto switches = m_defaults.boolMap(switchesKey).value_or(QMap<QString, bool>{});
    switches.insert(QString::fromStdString(id), on);
    m_defaults.setBoolMap(switchesKey, switches);
    if (!on && m_runtime.active() && m_runtime.active()->id == id)
        m_runtime.hide();
    m_runtime.reloadIfChanged(true);
}

std::vector<std::string> WidgetSettings::priorityOrder() const
{
    std::vector<std::string> order;
    std::set<std::string> listed;
    for (const auto& id : m_defaults.stringList(orderKey).value_or(QStringList{})) {
        order.push_back(id.toStdString());
        listed.insert(order.back());
    }
    std::vector<std::pair<std::string, std::string>> rest; // name, id
    for (const auto& [id, widget] : m_runtime.widgets())
        if (!listed.count(id))
            rest.emplace_back(widget.spec.name.value_or(id), id);
    std::sort(rest.begin(), rest.end());
    for (auto& entry : rest)
        order.push_back(std::move(entry.second));
    return order;
}

std::set<std::string> WidgetSettings::switchableWidgets() const
{
    std::set<std::string> ids;
    if (!switchesThroughAll())
        return ids;
    const auto on = switchRule();
    for (const auto& row : allWidgets()) {
        if (!on(row.id))
            continue;
        const auto found = m_runtime.widgets().find(row.id);
        if (found != m_runtime.widgets().end() && found->second.spec.anytime)
            ids.insert(row.id);
    }
    return ids;
}

void WidgetSettings::reloadLibraryIfChanged()
{
    // The agent's edits in the user's folder leave the shipped library as it was.
    if (libraryStamp() != m_libraryStamp)
        loadLibrary();
}

} // namespace tessellon::widgets

#include "moc_WidgetSettings.cpp"
