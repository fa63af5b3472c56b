// SPDX-License-Identifier: MIT
#include "Tessellon/App/Ideas/EvidenceTimes.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Stats/DateText.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>

namespace tessellon::app {

std::vector<EvidenceTimes::Group> EvidenceTimes::groups(const std::vector<std::string>& items, stats::DateText& text)
{
    std::vector<Group> result;
    for (const auto& item : items) {
        const QString written = QString::fromStdString(item);
        // The fixed pattern, read as the user's local time, as the agent writes it.
        const QDateTime when = QDateTime::fromString(written, QStringLiteral("yyyy-MM-dd HH:mm"));
        QString day;
        QString time = written;
        if (when.isValid()) {
            const std::int64_t ms = when.toMSecsSinceEpoch();
            day = text.format(ms, "EEEMMMd");
            time = text.format(ms, "jmm");
        }
        if (!result.empty() && result.back().day == day)
            result.back().times << time;
        else
            result.push_back({day, {time}});
    }
    return result;
}

EvidenceTimes::EvidenceTimes(const std::vector<std::string>& items, QWidget* parent)
    : QWidget(parent)
    , m_text(std::make_unique<stats::DateText>())
    , m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(4);
    m_grid->setColumnMinimumWidth(0, 96);
    m_grid->setColumnStretch(1, 1);
    setItems(items);
}

EvidenceTimes::~EvidenceTimes() = default;

void EvidenceTimes::setItems(const std::vector<std::string>& items)
{
    const auto shown = groups(items, *m_text);
    while (m_rows.size() > shown.size()) {
        delete m_rows.back().day;
        delete m_rows.back().times;
        m_rows.pop_back();
    }
    while (m_rows.size() < shown.size()) {
        const int index = int(m_rows.size());
        Row row{textLabel(QString(), systemFont(12), secondaryColor(this), this, false),
                textLabel(QString(), systemFont(12), primaryColor(this), this)};
        row.day->setFixedWidth(96);
        m_grid->addWidget(row.day, index, 0, Qt::AlignTop | Qt::AlignLeft);
        m_grid->addWidget(row.times, index, 1, Qt::AlignTop);
        m_rows.push_back(row);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        m_rows[i].day->setText(shown[i].day);
        m_rows[i].times->setText(shown[i].times.join(QStringLiteral(", ")));
        m_rows[i].times->setAccessibleName((shown[i].day.isEmpty() ? QString() : shown[i].day + QStringLiteral(": "))
                                           + m_rows[i].times->text());
    }
}

QString EvidenceTimes::day(int row) const
{
    return m_rows.at(std::size_t(row)).day->text();
}

QString EvidenceTimes::times(int row) const
{
    return m_rows.at(std::size_t(row)).times->text();
}

} // namespace tessellon::app

#include "moc_EvidenceTimes.cpp"
