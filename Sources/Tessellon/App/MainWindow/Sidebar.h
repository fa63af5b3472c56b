// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/SidebarModel.h"

#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace tessellon::app {

class SidebarRow;

// The main window's sidebar: "Overview" at the top, "Settings", a divider and "Send Feedback" at
// the bottom. Rebuilt from the model whenever what it shows changes; a click assigns the row's
// page. Fixed at 230 pixels wide. Main thread only.
class Sidebar : public QWidget {
    Q_OBJECT

public:
    explicit Sidebar(AppModel& app, QWidget* parent = nullptr);

    SidebarState state() const;
    // The row widgets in their order (headers, spaces and the divider left out).
    std::vector<SidebarRow*> rows() const;
    SidebarRow* row(const QString& title) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void clicked(const SidebarEntry& entry);
    void showContextMenu(const QPoint& at);

    AppModel& m_app;
    QVBoxLayout* m_layout;
    std::vector<SidebarEntry> m_entries;
    std::vector<QWidget*> m_widgets;
};

} // namespace tessellon::app
