// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;

namespace tessellon::app {

// A label whose symbol is drawn in a tint and whose title keeps the surrounding colour, the two
// centred in a row 6 pixels apart. Main thread only.
class TintedIconLabel : public QWidget {
    Q_OBJECT

public:
    TintedIconLabel(const QString& symbol, const QString& title, const QColor& tint, const QFont& font,
                    QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }

private:
    QLabel* m_title;
};

} // namespace tessellon::app
