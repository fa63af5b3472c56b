// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/WidgetReview.h"
#include "Tessellon/App/Import/PendingImport.h"
#include "Tessellon/App/Settings/WidgetCard.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QScrollArea>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;

namespace tessellon::app {

class AppModel;

// A shared widget on its way in: the zip unpacked into a private folder and its review, held as
// the pending import that the import review page shows. Holds at most one; a new one discards the
// old (its whole folder) once its own zip unpacked, and a failure leaves none pending and nothing
// of itself on disk. Main thread only; unpacking and the review run on a worker, and only the
// latest import's result applies.
class ImportFlow : public QObject {
    Q_OBJECT

public:
    // `temporaryRoot` is a private folder (owner only) where imports are unpacked. The import
    // folders a run before this one left there are removed first, in the background; imports
    // start after that.
    explicit ImportFlow(std::filesystem::path temporaryRoot, QObject* parent = nullptr);
    // Removes the pending import's folder, and those of imports still on their way: one whose
    // worker is done is removed here, one still unpacking by its worker when it ends.
    ~ImportFlow() override;

    // Removes the import folders in `temporaryRoot` (left by a run that ended before it could
    // discard them). Any thread.
    static void sweep(const std::filesystem::path& temporaryRoot);

    // The sentence of the last failed import; none once another attempt starts.
    const std::optional<QString>& problem() const { return m_problem; }
    void setProblem(std::optional<QString> problem);
    // The pending import, owned here; null when there is none.
    PendingImport* pending() const { return m_pending; }
    bool busy() const { return m_busy; }

    // Imports the zip: clears the problem, unpacks, reviews; `ready` (then pendingChanged) on
    // success, `problemChanged` with "Couldn't import <name>: <why>" on failure.
    void start(const std::filesystem::path& zip);
    // Stops the pending import's summary, removes its folder and forgets it.
    void discard();

signals:
    void problemChanged();
    void pendingChanged();
    // A reviewed import is pending: the review page shows it.
    void ready();
    void busyChanged();

private:
    // The folders unpacked on workers and not yet taken by this flow, shared with the workers.
    struct Unclaimed;

    std::filesystem::path m_root;
    std::shared_ptr<Unclaimed> m_unclaimed;
    QFuture<void> m_swept;
    std::optional<QString> m_problem;
    QPointer<PendingImport> m_pending;
    int m_request = 0;
    bool m_busy = false;
};

// The Widgets page: the user's widgets and the shipped library as grids of widget cards, a search,
// the card that makes a new widget, and the import of a shared widget. It owns no setting: it
// reads the controller and changes the main window's page and edited widget. Main thread only.
class WidgetsPage : public QScrollArea {
    Q_OBJECT

public:
    WidgetsPage(AppModel& app, widgets::WidgetController& widgets, ImportFlow& imports, const WidgetCard::Parts& parts,
                QWidget* parent = nullptr);

    // The ids of the main grid in display order.
    std::vector<std::string> matches() const;
    QLineEdit* searchField() const { return m_search; }
    GridCard* newWidgetCard() const { return m_newCard; }
    QList<WidgetCard*> mainCards() const;
    QList<WidgetCard*> libraryCards() const;
    // The one-line problem shown under the title (import or new widget); empty when none.
    QString problem() const;
    bool showsLibrary() const;

    // The ideas section above "Your Widgets", shown while nothing is typed in the search; the page
    // takes it.
    void setIdeasRow(QWidget* row);
    QWidget* ideasRow() const { return m_ideasRow; }

    // Shows the open dialog and imports the chosen zip.
    void chooseImport();
    void importFile(const std::filesystem::path& zip);
    void newWidget();
    void open(const std::string& id);

private:
    void rebuild();
    void showProblem();

    AppModel& m_app;
    widgets::WidgetController& m_widgets;
    ImportFlow& m_imports;
    WidgetCard::Parts m_parts;
    QLineEdit* m_search;
    QLabel* m_problem;
    // The problem with its warning sign; hidden without a problem.
    QWidget* m_problemRow = nullptr;
    std::optional<QString> m_newProblem;
    QPointer<QWidget> m_ideasRow;
    QWidget* m_yours;
    QWidget* m_mainGrid;
    QWidget* m_library;
    QWidget* m_libraryGrid;
    GridCard* m_newCard = nullptr;
    std::vector<std::string> m_shownMain;
    std::vector<std::string> m_shownLibrary;
};

} // namespace tessellon::app
