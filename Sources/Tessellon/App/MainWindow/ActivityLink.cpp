// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/ActivityLink.h"

#include "Platform/Defaults.h"
#include "Tessellon/Stats/AppsPage.h"
#include "Tessellon/Stats/SessionsPage.h"
#include "Tessellon/Stats/TrendPage.h"
#include "Tessellon/Stats/WorkHoursPage.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include <QApplication>
#include <QMessageBox>

namespace tessellon::app {

ActivityLink::ActivityLink(AppModel& app, QObject* parent)
    : stats::ActivityShell(parent)
    , m_app(app)
{
    for (const auto signal : {&AppModel::recordsActivityChanged, &AppModel::permissionsChanged, &AppModel::appPermissionsChanged,
             &AppModel::loginItemChanged, &AppModel::openIdeasChanged, &AppModel::developerModeChanged})
        connect(&app, signal, this, &ActivityShell::changed);
    connect(&app.defaults(), &platform::Defaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String(dismissedKey))
            emit changed();
    });
    connect(&app.widgets().runtime(), &widgets::WidgetRuntime::reloaded, this, &ActivityShell::changed);
}

ActivityLink::State ActivityLink::state() const
{
    State state;
    state.recordsActivity = m_app.recordsActivity();
    state.startsAtLogin = m_app.startsAtLogin();
    state.loginNoticeDismissed = m_app.defaults().boolValue(QLatin1String(dismissedKey), false);
    state.developerMode = m_app.developerMode();
    state.widgetErrors = m_app.widgets().runtime().errors().size();
    state.openIdeas = m_app.openIdeas();
    const AppModel::Permissions& permissions = m_app.permissions();
    state.missingPermissions = permissions.missing();
    std::vector<stats::DeniedBrowser> browsers;
    for (const AppModel::AppPermission& row : m_app.deniedBrowsers())
        browsers.push_back({row.id, row.name, row.hint});
    state.deniedBrowsers = browsers.size();
    state.gaps = stats::permissionGaps({permissions.accessibility, permissions.accessibilityHint},
        {permissions.inputMonitoring, permissions.inputMonitoringHint}, {permissions.screenRecording, permissions.screenRecordingHint},
        browsers);
    return state;
}

void ActivityLink::turnOnRecording()
{
    m_app.setRecordsActivity(true);
}

void ActivityLink::turnOnLoginItem()
{
    m_app.setStartsAtLogin(true);
}

void ActivityLink::dismissLoginNotice()
{
    m_app.defaults().setBool(QLatin1String(dismissedKey), true);
}

void ActivityLink::open(Target target)
{
    using Page = AppModel::Page;
    switch (target) {
    case Target::trend: m_app.setPage(Page::trend); return;
    case Target::hours: m_app.setPage(Page::hours); return;
    case Target::apps: m_app.setPage(Page::apps); return;
    case Target::sessions: m_app.setPage(Page::sessions); return;
    case Target::developer: m_app.setPage(Page::developer); return;
    case Target::widgets: m_app.setPage(Page::widgets); return;
    }
}

void ActivityLink::explain(const stats::PermissionGap& gap)
{
    // There are no permission prompts on this desktop: the shell's explanation is the grant.
    const QString text = gap.hint.isEmpty() ? gap.loses + QLatin1Char('.') : gap.hint;
    auto* box = new QMessageBox(QMessageBox::Information, gap.name, text, QMessageBox::Ok, QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

namespace {

// A page made while the user looks at another, which stays on screen until this one is whole, is
// made a few pieces a turn.
stats::PageBuild buildFor(const QWidget* parent)
{
    return parent && parent->isVisible() ? stats::PageBuild::inSteps : stats::PageBuild::whole;
}

} // namespace

ActivityParts::ActivityParts(AppModel& app)
    : m_app(app)
    , m_link(app)
    , m_icons(app.applications)
{
    m_overview.setFlush(app.flushRecorder);
    for (stats::StatsModel* model : {&m_day, &m_week, &m_month})
        model->setFlush(app.flushRecorder);
}

QWidget* ActivityParts::makePage(QWidget* parent)
{
    return new stats::ActivityPage(m_link, m_overview, &m_icons, parent, buildFor(parent));
}

QWidget* ActivityParts::makeDetailPage(AppModel::Page page, QWidget* parent)
{
    using Page = AppModel::Page;
    const stats::PageBuild build = buildFor(parent);
    stats::DetailPage* made = nullptr;
    switch (page) {
    case Page::trend: made = new stats::TrendPage(m_month, parent, build); break;
    case Page::hours: made = new stats::WorkHoursPage(m_day, m_week, parent, build); break;
    case Page::apps: made = new stats::AppsPage(m_day, m_week, m_month, &m_icons, parent, build); break;
    case Page::sessions: made = new stats::SessionsPage(m_day, &m_icons, parent, build); break;
    default: return nullptr;
    }
    QObject::connect(made, &stats::DetailPage::back, made, [this] { m_app.setPage(Page::today); });
    return made;
}

} // namespace tessellon::app

#include "moc_ActivityLink.cpp"
