// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Authoring/EditorSection.h"

#include <optional>
#include <string>
#include <vector>

class QAbstractButton;

namespace tessellon::app {

// One row of the order section: the place in the whole order (from 1), the widget's name
// (semibold for the edited widget, which has no note) and the note at the end. 32 high.
class OrderRow : public QWidget {
    Q_OBJECT

public:
    OrderRow(int position, const QString& name, std::optional<QString> note, QWidget* parent = nullptr);
    const std::optional<QString>& note() const { return m_note; }
    QString summary() const; // "3 Timer, Waits for this one"

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_position;
    QString m_name;
    std::optional<QString> m_note;
};

// "When Several Want to Show": the edited widget among its neighbours in the user's order of the
// widgets that show by themselves, with "Change Order…", which only asks to show the page where
// the order is changed. Main thread only.
class OrderSection : public EditorSection {
    Q_OBJECT

public:
    struct Entry {
        std::string id;
        std::string name;
    };

    // None when the widget is not in the order or is alone in it.
    static OrderSection* make(const std::vector<Entry>& order, const std::string& id, QWidget* parent = nullptr);

    const std::vector<OrderRow*>& rows() const { return m_rows; }
    QAbstractButton* changeButton() const { return m_change; }

signals:
    void changeOrder();

private:
    OrderSection(const std::vector<Entry>& order, std::size_t at, QWidget* parent);

    std::vector<OrderRow*> m_rows;
    QAbstractButton* m_change;
};

} // namespace tessellon::app
