// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Import/PendingImport.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>

namespace tessellon::platform {
class Applications;
}
namespace tessellon::widgets {
class WidgetController;
}

class QAbstractButton;
class QLabel;

namespace tessellon::app {

class AgentSettings;
class AppModel;
class ConcernTile;
class FileList;
class FileRow;
class ImportFlow;
class SummaryCard;

// The last step before a shared widget's files land in the user's widgets: what its files say it
// does (concern tiles, what runs on its own, its agent prompts, links and files), the agent's
// summary, and the choice. Install puts it into the user's widgets switched off and opens it in
// the editor; Cancel (the back link, Escape) throws the unpacked copy away and goes back to the
// Widgets page. Nothing of the widget runs, installs or opens before Install. Asks for the summary
// each time it comes into view. Shows nothing when no import is pending. Main thread only.
class ImportReviewPage : public QScrollArea {
    Q_OBJECT

public:
    // `opener` opens the summary's links; may be null.
    ImportReviewPage(AppModel& app, ImportFlow& imports, widgets::WidgetController& widgets, const AgentSettings& agents,
        platform::Applications* opener, QWidget* parent = nullptr);

    // Install (true) or Cancel (false).
    void finish(bool install);
    void cancel();

    PendingImport* pending() const { return m_pending; }
    QString title() const;
    // The line under the title; empty when the widget has no description.
    QString description() const;
    // The error line; empty while none shows.
    QString problem() const;
    QList<ConcernTile*> tiles() const;
    // The titles of the detail cards, in order.
    QStringList detailCards() const;
    // The file rows made so far (as they come into view), in the files' order.
    QList<FileRow*> fileRows() const;
    FileList* fileList() const { return m_files; }
    SummaryCard* summaryCard() const { return m_summary; }
    QAbstractButton* installButton() const { return m_install; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* backLink() const { return m_back; }
    QWidget* glance() const { return m_glance; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    AppModel& m_app;
    ImportFlow& m_imports;
    widgets::WidgetController& m_widgets;
    const AgentSettings& m_agents;
    QPointer<PendingImport> m_pending;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QWidget* m_problemRow = nullptr;
    QLabel* m_problem = nullptr;
    QWidget* m_glance = nullptr;
    QWidget* m_details = nullptr;
    FileList* m_files = nullptr;
    SummaryCard* m_summary = nullptr;
    QAbstractButton* m_install = nullptr;
    QAbstractButton* m_cancel = nullptr;
    QAbstractButton* m_back = nullptr;
};

} // namespace tessellon::app
