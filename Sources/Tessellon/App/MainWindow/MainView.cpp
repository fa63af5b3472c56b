// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/MainView.h"

#include "Tessellon/App/MainWindow/ActivityLink.h"
#include "Tessellon/App/MainWindow/GeneralSettings.h"
#include "Tessellon/App/MainWindow/Sidebar.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Stats/PageReadAhead.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tessellon::app {

MainView::MainView(AppModel& app, widgets::WidgetController& widgets, std::function<QWidget*()> updatesSection,
                   QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_widgets(widgets)
    , m_updatesSection(std::move(updatesSection))
    , m_sidebar(new Sidebar(app, this))
    , m_area(new QWidget(this))
{
    setMinimumSize(preferredMinimum);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_sidebar);
    auto* divider = new QWidget(this);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette colors = divider->palette();
    colors.setColor(QPalette::Window, primaryColor(this, 0.12));
    divider->setPalette(colors);
    layout->addWidget(divider);
    layout->addWidget(m_area, 1);
    auto* areaLayout = new QVBoxLayout(m_area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(0);

    m_swap.setSingleShot(true);
    m_swap.setInterval(0);
    connect(&m_swap, &QTimer::timeout, this, &MainView::swapPage);
    m_reveal.setSingleShot(true);
    m_reveal.setInterval(0);
    connect(&m_reveal, &QTimer::timeout, this, [this] {
        // The page before goes in this turn, not in the swap's: deleting it asks the area for a
        // paint of its own, which the new page's first paint takes in.
        delete m_leaving.data();
        m_area->setUpdatesEnabled(true);
        m_choice.start();
    });
    // The sidebar's moved choice paints a turn after the page, not in its paint.
    m_choice.setSingleShot(true);
    m_choice.setInterval(0);
    connect(&m_choice, &QTimer::timeout, m_sidebar, &Sidebar::showChoice);
    connect(&m_app, &AppModel::pageChanged, this, &MainView::showPage);
    // The editor and the draft belong to their widget and idea: another one is another page.
    connect(&m_app, &AppModel::editingWidgetChanged, this, [this] {
        if (m_app.page() == AppModel::Page::widget)
            showPage();
    });
    connect(&m_app, &AppModel::openDraftChanged, this, [this] {
        if (m_app.page() == AppModel::Page::draft)
            showPage();
    });
    showPage();
}

void MainView::setPageMaker(PageMaker maker)
{
    m_pageMaker = std::move(maker);
    showPage();
}

// The pages go before the parts they show.
MainView::~MainView()
{
    delete m_pending.data();
    delete m_page.data();
    delete m_leaving.data();
}

void MainView::showPage()
{
    // Only the latest request is shown.
    if (m_pending)
        m_pending->deleteLater();
    m_pending = makePage(m_app.page());
    // Nothing is on screen to keep: the page goes in at once.
    if (!isVisible()) {
        m_swap.stop();
        swapPage();
        return;
    }
    // A page's first polish, layout and paint cost as much as making it: they wait for a turn of
    // their own, with the old page on screen until then. A timer, not a queued call: the loop
    // handles everything queued in one go, input waiting behind it, while a timer lets the loop
    // turn (and read input) first. A page made over several turns goes in once it is whole.
    auto* stepped = dynamic_cast<stats::SteppedPage*>(m_pending.data());
    if (stepped && !stepped->whole()) {
        m_swap.stop();
        stepped->whenWhole([this, page = m_pending] {
            if (page && page == m_pending)
                m_swap.start();
        });
        return;
    }
    m_swap.start();
}

void MainView::swapPage()
{
    // The new page's polish and layout fill this turn and the one after; its first paint waits
    // for a turn of its own, the old page's pixels on screen until then.
    if (isVisible()) {
        m_area->setUpdatesEnabled(false);
        m_reveal.start();
    }
    if (m_page) {
        m_page->hide();
        if (m_leaving)
            m_leaving->deleteLater();
        m_leaving = m_page;
        if (!isVisible())
            m_leaving->deleteLater();
    }
    m_page = m_pending;
    m_pending = nullptr;
    if (m_page) {
        m_area->layout()->addWidget(m_page);
        m_page->show();
    }
}

QWidget* MainView::makePage(AppModel::Page page)
{
    using Page = AppModel::Page;
    switch (page) {
    case Page::general: return new GeneralSettings(m_app, m_widgets, m_updatesSection, m_area);
    case Page::island:
    case Page::privacy:
    case Page::widgets:
    case Page::agent:
    case Page::developer:
    case Page::widget:
    case Page::importReview:
    case Page::draft: return m_pageMaker ? m_pageMaker(page, m_area) : nullptr;
    case Page::today:
    case Page::trend:
    case Page::hours:
    case Page::apps:
    case Page::sessions:
        if (!m_activity)
            m_activity = std::make_unique<ActivityParts>(m_app);
        return page == Page::today ? m_activity->makePage(m_area) : m_activity->makeDetailPage(page, m_area);
    }
    return nullptr;
}

} // namespace tessellon::app

#include "moc_MainView.cpp"
