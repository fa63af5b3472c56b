// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QGridLayout;
class QLabel;

namespace tessellon::stats {
class DateText;
}

namespace tessellon::app {

// When an idea's evidence happened: one row per run of neighbouring items on the same day, the
// day (abbreviated weekday, month and day in the user's locale) and then that day's times. An
// item that is not "yyyy-MM-dd HH:mm" shows as itself with an empty day. Rows belong to their
// position, not to their day text: two rows may show the same day (the items are not sorted),
// and every item keeps its own row. Main thread only.
class EvidenceTimes : public QWidget {
    Q_OBJECT

public:
    struct Group {
        QString day;
        QStringList times;
        friend bool operator==(const Group&, const Group&) = default;
    };
    // The items, read in the user's time zone and written in the user's locale, grouped by
    // neighbouring equal days.
    static std::vector<Group> groups(const std::vector<std::string>& items, stats::DateText& text);

    explicit EvidenceTimes(const std::vector<std::string>& items, QWidget* parent = nullptr);
    ~EvidenceTimes() override;

    // Shows other items, reusing the rows by position.
    void setItems(const std::vector<std::string>& items);

    int rowCount() const { return int(m_rows.size()); }
    // The day and times shown in a row.
    QString day(int row) const;
    QString times(int row) const;

private:
    struct Row {
        QLabel* day;
        QLabel* times;
    };

    std::unique_ptr<stats::DateText> m_text;
    QGridLayout* m_grid;
    std::vector<Row> m_rows;
};

} // namespace tessellon::app
