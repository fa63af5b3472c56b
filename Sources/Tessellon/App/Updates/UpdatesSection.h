// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tessellon::app {

class TessButton;
class UpdateModel;

// The General page's updates section: the running version, the update status with the one
// button that fits it ("Check for Updates" or "Install & Restart"), the notes of a ready update
// and the shipped release notes. A pure view of the model; main thread only. Notes are turned
// from Markdown into formatted text on a worker and show as written until that is done.
//
// Usage: new UpdatesSection(appModel.updates, generalPage) placed last on the page; it keeps a
// reference, so the model must outlive it.
class UpdatesSection : public QWidget {
    Q_OBJECT

public:
    explicit UpdatesSection(UpdateModel& updates, QWidget* parent = nullptr);

    // The status line for the model's state.
    static QString status(const UpdateModel& updates);
    // A change-log date: "2025-03-05" in the locale's long date style, as the written day in
    // every time zone; any other text as written.
    static QString formatted(const QString& date, const QLocale& locale = QLocale());

    TessButton* button() const { return m_button; }
    QLabel* statusLabel() const { return m_status; }

private:
    void refresh();
    QWidget* releaseBlock(const std::string& version, const std::vector<std::string>& notes, const std::optional<std::string>& date,
                          const QString& title);

    UpdateModel& m_updates;
    QLabel* m_status = nullptr;
    TessButton* m_button = nullptr;
    QVBoxLayout* m_pendingSlot = nullptr;
    QWidget* m_pendingBlock = nullptr;
};

} // namespace tessellon::app
