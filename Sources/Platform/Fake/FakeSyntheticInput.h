// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/SyntheticInput.h"

#include <QList>
#include <QPair>

namespace tessellon::platform {

class SyntheticMarker;

// Input that lands in a pretend front window the test reads back.
class FakeSyntheticInput : public SyntheticInput {
public:
    struct Click {
        QPoint point;
        int button = 1;
        int count = 1;
        friend bool operator==(const Click&, const Click&) = default;
    };

    // `marker` (optional) must outlive this object; every call announces itself there.
    explicit FakeSyntheticInput(SyntheticMarker* marker = nullptr)
        : m_marker(marker)
    {
    }

    bool isSupported() const override { return m_supported; }
    bool typeText(const QString& text) override;
    bool pressKey(const spec::KeyCombo& combo) override;
    bool click(QPoint point, int button = 1, int count = 1) override;

    // Test controls.
    void setSupported(bool supported) { m_supported = supported; }
    const QString& typed() const { return m_typed; }
    const QList<spec::KeyCombo>& pressed() const { return m_pressed; }
    const QList<Click>& clicks() const { return m_clicks; }

private:
    void announce();

    SyntheticMarker* m_marker;
    bool m_supported = true;
    QString m_typed;
    QList<spec::KeyCombo> m_pressed;
    QList<Click> m_clicks;
};

} // namespace tessellon::platform
