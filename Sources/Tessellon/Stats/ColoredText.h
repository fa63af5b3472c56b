// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <vector>

namespace tessellon::stats {

// A paragraph of plain runs, each in its own colour, wrapped to the width it is given. It shows
// what a rich-text label shows for such runs, but lays them out once per text, font and width:
// a label sizes its document several times over, which cost most of a page's first layout.
// Its accessible name is the visible text, as it stands.
class ColoredText : public QWidget {
    Q_OBJECT

public:
    struct Run {
        QString text;
        QColor color;
    };

    explicit ColoredText(QWidget* parent = nullptr);

    void setRuns(std::vector<Run> runs);
    // The visible text, the runs one after the other.
    QString text() const { return m_text; }
    // The colour the character at `index` of text() is drawn in.
    QColor colorAt(qsizetype index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The lines at `width`, kept until the text, font or width change.
    const QTextLayout& laidOut(int width) const;
    void forget();

    std::vector<Run> m_runs;
    QString m_text;
    mutable QTextLayout m_layout;
    mutable int m_width = -1;
    mutable int m_height = 0;
    mutable QSize m_minimum;
};

} // namespace tessellon::stats
