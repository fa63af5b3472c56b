// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/SettingsBlocks.h"

#include <QHash>
#include <QPointer>

#include <memory>

class QFrame;
class QGridLayout;

namespace tessellon::platform {
class Applications;
}
namespace tessellon::stats {
class AppIcons;
}

namespace tessellon::app {

class AddSite;
class AppModel;
class PermissionCard;
class PrivateChip;

// The Privacy page: what the recording keeps and for how long, the three system permissions as
// the shell found them, the browsers whose address is read, and the two privacy lists (private
// applications by application id, private sites in their one stored form). It owns no setting:
// every list change is an assignment of the whole list to the model, which stores it and hands it
// to the recorder at once. Application names come from the desktop entries, read off the main
// thread; until they arrive a chip shows the id. Main thread only.
class PrivacySettings : public SettingsPage {
    Q_OBJECT

public:
    static constexpr int keptDays = 30;

    // `applications` may be null (no application folders): chips then show ids.
    PrivacySettings(AppModel& app, const platform::Applications* applications, QWidget* parent = nullptr);
    ~PrivacySettings() override;

    QList<PermissionCard*> cards() const;
    QList<PrivateChip*> appChips() const;
    QList<PrivateChip*> siteChips() const;
    QWidget* permissionRows() const { return m_rows; }
    QAbstractButton* addAppButton() const { return m_addApp; }
    QAbstractButton* addSiteButton() const { return m_addSite; }
    // The add-site popup's form while it is open; null otherwise.
    AddSite* addSiteForm() const;
    void openAddSite();

private:
    void buildCards();
    void buildRows();
    void buildAppChips();
    void buildSiteChips();
    void lookUpNames();
    // Tab runs through the page top to bottom, however its parts were rebuilt.
    void orderTabs();

    AppModel& m_app;
    const platform::Applications* m_applications;
    std::unique_ptr<stats::AppIcons> m_icons;
    QWidget* m_cards;
    QWidget* m_rows;
    QWidget* m_appGrid;
    QWidget* m_siteGrid;
    QAbstractButton* m_addApp;
    QAbstractButton* m_addSite;
    QPointer<QFrame> m_popup;
    QHash<QString, QString> m_names;
    int m_namesRequest = 0;
};

} // namespace tessellon::app
