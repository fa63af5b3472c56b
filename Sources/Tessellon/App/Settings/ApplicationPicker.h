// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QLineEdit;

namespace tessellon::platform {
class Applications;
}

namespace tessellon::app {

// The chooser of private applications: the installed applications by their desktop entries'
// names, searchable, several at once. The list is read off the main thread and shows when it
// arrives. From the search field, Down and Up choose the next or previous application shown and
// Return adds the chosen ones (the first shown when none is chosen). Main thread only;
// `applications` must outlive the dialog.
class ApplicationPicker : public QDialog {
    Q_OBJECT

public:
    explicit ApplicationPicker(const platform::Applications& applications, QWidget* parent = nullptr);

    // The ids of the chosen applications in the order shown; empty when cancelled.
    static QStringList pick(const platform::Applications& applications, QWidget* parent);

    QStringList chosen() const;
    QListWidget* list() const { return m_list; }
    bool loaded() const { return m_loaded; }

    QLineEdit* search() const { return m_search; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filter();
    void step(int by);
    void addFromSearch();

    QLineEdit* m_search;
    QListWidget* m_list;
    bool m_loaded = false;
};

} // namespace tessellon::app
