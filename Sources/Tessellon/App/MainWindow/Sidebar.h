// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/SidebarModel.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace tessellon::app {

class SidebarRow;

// The main window's sidebar: "Overview" at the top, "Settings", a divider and "Send Feedback" at
// the bottom. Rebuilt from the model whenever what it shows changes; a click assigns the row's
// page. By keyboard it is one stop of the window's Tab chain (the chosen page's row; while the
// keyboard is in the sidebar, the row it is on, also after a click): Up and Down move between the rows, Return or Space acts as a click, and
// Ctrl+Tab / Ctrl+PageDown (Ctrl+Shift+Tab / Ctrl+PageUp) show the next (previous) page from
// anywhere in the window. Fixed at 230 pixels wide. Main thread only.
class Sidebar : public QWidget {
    Q_OBJECT

public:
    explicit Sidebar(AppModel& app, QWidget* parent = nullptr);

    SidebarState state() const;
    // The row widgets in their order (headers, spaces and the divider left out).
    std::vector<SidebarRow*> rows() const;
    SidebarRow* row(const QString& title) const;
    // The row that Tab reaches.
    SidebarRow* tabStop() const;
    // Shows the page `steps` rows on (back when negative), round the ends.
    void stepPage(int steps);
    // A choice that moved is painted a turn after the page it brings (the window's page area calls
    // this), not in the turn that makes that page nor in the one that paints it; by itself a
    // moment later.
    void showChoice();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void setTabStop(SidebarRow* row);
    // The focused row, else the chosen page's.
    void updateTabStop();
    void clicked(const SidebarEntry& entry);
    void showContextMenu(const QPoint& at);

    AppModel& m_app;
    QVBoxLayout* m_layout;
    std::vector<SidebarEntry> m_entries;
    std::vector<QWidget*> m_widgets;
    QTimer m_choiceLater; // shows a moved choice when no page came to show it
    std::vector<QPointer<SidebarRow>> m_held; // rows whose choice moved, not painted until shown
};

} // namespace tessellon::app
