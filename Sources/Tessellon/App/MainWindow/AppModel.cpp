// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/AppModel.h"

#include "Platform/Defaults.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "TessellonCore/PrivateSites.h"

#include <QLoggingCategory>
#include <QThreadPool>

#include <array>
#include <utility>

Q_LOGGING_CATEGORY(lcMainWindow, "sh.tessellon.app.mainwindow")

namespace tessellon::app {

namespace {

constexpr std::array<const char*, AppModel::pageCount> pageNames{"today", "widgets", "developer", "general", "island", "agent",
    "privacy", "trend", "hours", "apps", "sessions", "widget", "importReview", "draft"};

const QString privateAppsKey = QStringLiteral("privateApps");
const QString privateSitesKey = QStringLiteral("privateSites");
const QString recordsActivityKey = QStringLiteral("recordsActivity");
const QString developerModeKey = QStringLiteral("developerMode");

std::set<std::string> idSet(const QStringList& ids)
{
    std::set<std::string> set;
    for (const QString& id : ids)
        set.insert(id.toStdString());
    return set;
}

std::vector<std::string> hostList(const QStringList& hosts)
{
    std::vector<std::string> list;
    list.reserve(std::size_t(hosts.size()));
    for (const QString& host : hosts)
        list.push_back(host.toStdString());
    return list;
}

} // namespace

std::optional<AppModel::Page> AppModel::pageNamed(const QString& name)
{
    for (std::size_t i = 0; i < pageNames.size(); ++i)
        if (name == QLatin1String(pageNames[i]))
            return Page(i);
    return std::nullopt;
}

QString AppModel::name(Page page)
{
    return QLatin1String(pageNames[std::size_t(page)]);
}

bool AppModel::isTodayDetail(Page page)
{
    return page == Page::trend || page == Page::hours || page == Page::apps || page == Page::sessions;
}

AppModel::AppModel(platform::Defaults& defaults, RecorderLink& recorder, widgets::WidgetController& widgets,
                   QStringList defaultPrivateApps, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_recorder(recorder)
    , m_widgets(widgets)
    , m_loginWork(std::make_unique<QThreadPool>())
{
    // One at a time: a read asked after a change reads what the change left.
    m_loginWork->setMaxThreadCount(1);
    if (auto stored = m_defaults.stringList(privateAppsKey)) {
        m_privateApps = std::move(*stored);
    } else {
        if (m_defaults.contains(privateAppsKey))
            qCWarning(lcMainWindow) << "\"privateApps\" is not a list of application ids; using the default list";
        m_privateApps = std::move(defaultPrivateApps);
    }
    m_privateSites = m_defaults.stringList(privateSitesKey).value_or(QStringList());
    m_recordsActivity = m_recorder.isOn();
    // The recording may start after the model, and only then applies the stored switch.
    m_recorder.switched = [this] { followRecorder(); };
    refresh();
}

AppModel::~AppModel()
{
    m_recorder.switched = nullptr;
}

void AppModel::followRecorder()
{
    if (m_recorder.isOn() == m_recordsActivity)
        return;
    m_recordsActivity = m_recorder.isOn();
    emit recordsActivityChanged();
}

void AppModel::setPage(Page page)
{
    if (page == m_page)
        return;
    m_page = page;
    emit pageChanged();
}

void AppModel::setEditingWidget(std::optional<QString> id)
{
    if (id == m_editingWidget)
        return;
    m_editingWidget = std::move(id);
    emit editingWidgetChanged();
}

void AppModel::setOpenDraft(std::optional<Draft> draft)
{
    if (draft == m_openDraft)
        return;
    m_openDraft = std::move(draft);
    emit openDraftChanged();
}

std::vector<AppModel::AppPermission> AppModel::deniedBrowsers() const
{
    std::vector<AppPermission> denied;
    for (const auto& row : m_appPermissions)
        if (row.recordsWebsites && row.status == AppPermission::Status::denied)
            denied.push_back(row);
    return denied;
}

void AppModel::setPermissions(const Permissions& permissions)
{
    if (permissions == m_permissions)
        return;
    m_permissions = permissions;
    emit permissionsChanged();
}

void AppModel::setAppPermissions(std::vector<AppPermission> rows)
{
    if (rows == m_appPermissions)
        return;
    m_appPermissions = std::move(rows);
    emit appPermissionsChanged();
}

void AppModel::setWriteError(std::optional<QString> error)
{
    if (error == m_writeError)
        return;
    m_writeError = std::move(error);
    emit writeErrorChanged();
}

void AppModel::setLoginItem(bool on)
{
    if (on == m_loginItem)
        return;
    m_loginItem = on;
    emit loginItemChanged();
}

void AppModel::refresh()
{
    refreshPermissions();
    askLoginItem([read = readLoginItem](std::optional<QString>*) { return read(); });
    setWriteError(m_recorder.lastWriteError());
}

void AppModel::setStartsAtLogin(bool on)
{
    m_loginClicked = on;
    askLoginItem([on, change = changeLoginItem, read = readLoginItem](std::optional<QString>* failure) {
        QString error;
        if (!change(on, &error))
            *failure = error;
        // Whatever happened, the switch shows what the session now says.
        return read();
    });
}

void AppModel::askLoginItem(std::function<bool(std::optional<QString>* failure)> work)
{
    const quint64 question = ++m_loginQuestions;
    m_loginWork->start([this, question, work = std::move(work)] {
        std::optional<QString> failure;
        const bool on = work(&failure);
        QMetaObject::invokeMethod(this, [this, question, on, failure] { loginItemRead(question, on, failure); },
            Qt::QueuedConnection);
    });
}

void AppModel::loginItemRead(quint64 question, bool on, const std::optional<QString>& failure)
{
    if (failure && alert)
        alert(*failure);
    if (question != m_loginQuestions)
        return;
    setLoginItem(on);
    // A switch that sprang back must be told, though the stored value did not change.
    if (std::exchange(m_loginClicked, std::nullopt).value_or(on) != on)
        emit loginItemChanged();
}

void AppModel::setPrivateApps(const QStringList& ids)
{
    m_privateApps = ids;
    emit privateAppsChanged();
    m_defaults.setStringList(privateAppsKey, m_privateApps);
    m_recorder.setPrivateBundles(idSet(m_privateApps));
}

void AppModel::addPrivateApp()
{
    if (!pickApplications)
        return;
    const QStringList picked = pickApplications();
    if (picked.isEmpty())
        return;
    QStringList ids = m_privateApps;
    for (const QString& id : picked)
        if (!id.isEmpty() && !m_privateApps.contains(id) && !ids.contains(id))
            ids.append(id);
    setPrivateApps(ids);
}

bool AppModel::addPrivateSite(const QString& typed)
{
    const auto host = core::privateSite(typed.toStdString());
    if (!host)
        return false;
    const QString site = QString::fromStdString(*host);
    if (m_privateSites.contains(site))
        return true;
    setPrivateSites(m_privateSites + QStringList{site});
    return true;
}

void AppModel::setPrivateSites(const QStringList& hosts)
{
    m_privateSites = hosts;
    emit privateSitesChanged();
    m_defaults.setStringList(privateSitesKey, m_privateSites);
    m_recorder.setPrivateSites(hostList(m_privateSites));
}

void AppModel::setRecordsActivity(bool on)
{
    m_recordsActivity = on;
    emit recordsActivityChanged();
    m_defaults.setBool(recordsActivityKey, on);
    m_recorder.setOn(on);
}

void AppModel::setOpenIdeas(int count)
{
    if (count == m_openIdeas)
        return;
    m_openIdeas = count;
    emit openIdeasChanged();
}

void AppModel::setUpdateReady(bool ready)
{
    if (ready == m_updateReady)
        return;
    m_updateReady = ready;
    emit updateReadyChanged();
}

bool AppModel::developerMode() const
{
    return m_defaults.boolValue(developerModeKey, false);
}

void AppModel::setDeveloperMode(bool on)
{
    emit m_widgets.willChange();
    m_defaults.setBool(developerModeKey, on);
    emit developerModeChanged();
    m_widgets.runtime().reloadIfChanged(true);
}

} // namespace tessellon::app

#include "moc_AppModel.cpp"
