// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <optional>
#include <utility>

namespace tessellon::stats {

// The signal of a ChartState, apart from its value type (a template cannot be a QObject).
class ChartStateSignals : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // The value was assigned, also when it equals the old one.
    void changed();
};

// What a view holds of its chart: the hovered item or the selected position, absent at first.
// Every assignment stores the value, then announces it. Main thread only.
template <typename Value>
class ChartState : public ChartStateSignals {
public:
    using ChartStateSignals::ChartStateSignals;

    const std::optional<Value>& value() const { return m_value; }
    void setValue(std::optional<Value> value)
    {
        m_value = std::move(value);
        emit changed();
    }

private:
    std::optional<Value> m_value;
};

} // namespace tessellon::stats
