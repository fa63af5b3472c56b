// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/AppModel.h"

#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace tessellon::app {

// The permission rows of the privacy settings and the onboarding: the three system permissions
// with what each is for and, where one is missing, what to do about it on this desktop; then the
// browsers whose address bar is read over the accessibility bus. Follows the model. Main thread only.
class PermissionRows : public QWidget {
    Q_OBJECT

public:
    struct Row {
        QString title;
        QString detail; // what it is for, or what to do
        QString status;
        bool ok = false;
        friend bool operator==(const Row&, const Row&) = default;
    };

    explicit PermissionRows(AppModel& app, QWidget* parent = nullptr);

    static std::vector<Row> systemRows(const AppModel::Permissions& permissions);
    static std::vector<Row> browserRows(const std::vector<AppModel::AppPermission>& rows);
    const std::vector<Row>& shown() const { return m_shown; }

private:
    void rebuild();

    AppModel& m_app;
    QVBoxLayout* m_layout;
    std::vector<Row> m_shown;
};

} // namespace tessellon::app
