// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/AppModel.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace tessellon::stats {
class AppIcons;
}

namespace tessellon::app {

class TessButton;

// A card for one system permission the recording needs: its symbol, name and use, then either a
// green "Granted" mark or a prominent "Grant…" button. A missing permission is outlined in orange.
// There is no system prompt to raise on this desktop: the button shows the shell's explanation of
// what to do (`hint`) in the card. Keeps no state beyond that. Main thread only.
class PermissionCard : public QWidget {
    Q_OBJECT

public:
    PermissionCard(const QString& symbol, const QString& name, const QString& detail, bool granted, const QString& hint,
                   QWidget* parent = nullptr);

    bool granted() const { return m_granted; }
    // The "Grant…" button; null while granted.
    TessButton* grantButton() const { return m_grant; }
    // The explanation, shown once "Grant…" was pressed.
    QLabel* explanation() const { return m_explanation; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_granted;
    TessButton* m_grant = nullptr;
    QLabel* m_explanation = nullptr;
};

// A list row: an icon in a 26-pixel square, a name over a detail line, and views at the right
// end. Draws no background or divider: the card that lists rows does. `icon` may be null.
class PermissionRow : public QWidget {
    Q_OBJECT

public:
    PermissionRow(const QString& name, const QString& detail, QWidget* icon, const QList<QWidget*>& trailing,
                  QWidget* parent = nullptr);
};

// The row of one per-application permission: on this desktop, a browser whose address bar is read
// over the accessibility bus. The application's icon, the name and use, and a status view by the
// permission's status; its buttons show the shell's explanation (`hint`) under the detail.
class AppPermissionRow : public PermissionRow {
    Q_OBJECT

public:
    AppPermissionRow(const AppModel::AppPermission& permission, stats::AppIcons* icons, QWidget* parent = nullptr);
};

// The icon of the installed application with that id at 26 pixels, or the lock for an id that no
// installed application has; follows the icons as they arrive.
QWidget* appIconView(const QString& id, stats::AppIcons* icons, QWidget* parent);
// A green or orange status mark: a symbol and a text.
QWidget* statusMark(const QString& symbol, const QString& text, bool good, QWidget* parent);

} // namespace tessellon::app
