// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/AppModel.h"

#include <QPointer>
#include <QTimer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>

namespace tessellon::app {

class ActivityParts;
class Sidebar;

// The main window's content: the sidebar, a thin divider and the page area, which shows the view
// of the page the model names. A page view is made afresh each time its page is shown, so its own
// state starts new. Pages whose views come with later work show an empty area. While the view
// shows, a new page is made (hidden) when it is asked for, a statistics page a few pieces a turn,
// and takes the old one's place at the event loop's next turn after it is whole, and is painted a
// turn later still, so making it, laying it out and painting it never fall in one turn; a request
// before then drops the page still waiting. Asks for at least `preferredMinimum` pixels, less where the
// screen holds less (the main window fits it). Main thread only.
class MainView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize preferredMinimum{900, 620};

    // `updatesSection` makes the General page's updates section each time that page is made.
    MainView(AppModel& app, widgets::WidgetController& widgets, std::function<QWidget*()> updatesSection = {},
             QWidget* parent = nullptr);
    ~MainView() override;

    // Makes the pages whose views live above the main window (the settings pages); a page it
    // answers null for stays empty. The page shown now is made again.
    using PageMaker = std::function<QWidget*(AppModel::Page page, QWidget* parent)>;
    void setPageMaker(PageMaker maker);

    Sidebar* sidebar() const { return m_sidebar; }
    // The view shown in the page area now; null for an empty page.
    QWidget* page() const { return m_page; }
    // The view made for the latest request, hidden until it takes the page's place; null when no
    // request waits or it asked for an empty page.
    QWidget* pendingPage() const { return m_pending; }

private:
    void showPage();
    void swapPage();
    QWidget* makePage(AppModel::Page page);

    AppModel& m_app;
    widgets::WidgetController& m_widgets;
    std::function<QWidget*()> m_updatesSection;
    PageMaker m_pageMaker;
    Sidebar* m_sidebar;
    QWidget* m_area;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_pending;
    QPointer<QWidget> m_leaving; // the page before, hidden, deleted as the new one is revealed
    QTimer m_swap; // puts the page waiting in place at a later turn
    QTimer m_reveal; // lets the page area paint again, a turn after the swap
    QTimer m_choice; // lets the sidebar paint its moved choice, a turn after the page
    std::unique_ptr<ActivityParts> m_activity;
};

} // namespace tessellon::app
