// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

namespace tessellon::app {

// The text of one text field and the highlighted row of its result list, owned by the view that
// owns the field. Main thread only.
class InputText : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    QString value() const { return m_value; }
    void setValue(const QString& value)
    {
        m_value = value;
        emit valueChanged();
    }
    int selected() const { return m_selected; }
    void setSelected(int selected)
    {
        m_selected = selected;
        emit selectedChanged();
    }

signals:
    void valueChanged();
    void selectedChanged();

private:
    QString m_value;
    int m_selected = 0;
};

} // namespace tessellon::app
