// SPDX-License-Identifier: MIT
#include "Tessellon/App/AppWindows.h"

#include "Tessellon/App/MainPages.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/MainView.h"
#include "Tessellon/App/MainWindow/MainWindow.h"
#include "Tessellon/App/OnboardingFlow.h"
#include "Tessellon/App/PermissionWatch.h"
#include "Tessellon/App/Updates/UpdatesSection.h"

#include <QShortcut>

namespace tessellon::app {

void addMinimizeKey(QWidget& window)
{
    auto* minimize = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), &window);
    QObject::connect(minimize, &QShortcut::activated, &window, &QWidget::showMinimized);
}

AppWindows::AppWindows(AppModel& app, widgets::WidgetController& widgets, UpdateModel& updates, MainPages& pages,
    OnboardingFlow& onboarding, PermissionWatch& permissions, platform::Defaults& defaults)
    : m_app(app)
    , m_widgets(widgets)
    , m_updates(updates)
    , m_pages(pages)
    , m_onboarding(onboarding)
    , m_permissions(permissions)
    , m_defaults(defaults)
{
}

AppWindows::~AppWindows() = default;

void AppWindows::show()
{
    // The editor without a widget, the review without an import and the draft page without a
    // draft have nothing to show; the Widgets page holds all three, and its row is the one chosen.
    if (!m_pages.hasContent(m_app.page()))
        m_app.setPage(AppModel::Page::widgets);
    if (!m_onboarding.done()) {
        m_onboarding.show();
        return;
    }
    if (!m_window) {
        UpdateModel& updates = m_updates;
        m_window = std::make_unique<MainWindow>(m_app, m_widgets, m_defaults, [&updates] { return new UpdatesSection(updates); });
        MainPages& pages = m_pages;
        m_window->view()->setPageMaker([&pages](AppModel::Page page, QWidget* parent) { return pages.make(page, parent); });
        addMinimizeKey(*m_window);
        m_permissions.watch(*m_window);
    }
    m_window->present(); // refreshes the model, and with it the permissions
}

QWidget* AppWindows::mainWindow() const
{
    return m_window.get();
}

QString AppWindows::page() const
{
    return AppModel::name(m_app.page());
}

std::optional<QString> AppWindows::editingWidget() const
{
    return m_app.editingWidget();
}

void AppWindows::setPage(const QString& page)
{
    if (const auto named = AppModel::pageNamed(page))
        m_app.setPage(*named);
}

void AppWindows::editWidget(const QString& id)
{
    m_app.setEditingWidget(id);
    m_app.setPage(AppModel::Page::widget);
    show();
}

} // namespace tessellon::app
