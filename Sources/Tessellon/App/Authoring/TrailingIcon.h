// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace tessellon::app {

// A label whose symbol comes after its title, 4 pixels apart, vertically centred. Font and colour
// come from its surroundings (the widget's font and palette). Main thread only.
class TrailingIcon : public QWidget {
    Q_OBJECT

public:
    TrailingIcon(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    QString title() const;
    // The title's and the symbol's colour, in place of the palette's text colour.
    void setColor(const QColor& color);

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_title;
    QWidget* m_icon;
};

} // namespace tessellon::app
