// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/SyntheticInput.h"

#include <QList>
#include <QPair>

namespace tessellon::platform {

class SyntheticAnnouncer;

// Input that lands in a pretend front window the test reads back.
class FakeSyntheticInput : public SyntheticInput {
public:
    struct Click {
        QPoint point;
        int button = 1;
        int count = 1;
        friend bool operator==(const Click&, const Click&) = default;
    };

    // `announcer` (optional) must outlive this object; every call announces itself there first
    // and sends nothing when it is refused.
    explicit FakeSyntheticInput(SyntheticAnnouncer* announcer = nullptr)
        : m_announcer(announcer)
    {
    }

    bool isSupported() const override { return m_supported; }
    bool typeText(const QString& text, QString* error = nullptr) override;
    bool pressKey(const spec::KeyCombo& combo, QString* error = nullptr) override;
    bool click(QPoint point, int button = 1, int count = 1, QString* error = nullptr) override;

    // Test controls.
    void setSupported(bool supported) { m_supported = supported; }
    const QString& typed() const { return m_typed; }
    const QList<spec::KeyCombo>& pressed() const { return m_pressed; }
    const QList<Click>& clicks() const { return m_clicks; }

private:
    bool announce(QString* error);

    SyntheticAnnouncer* m_announcer;
    bool m_supported = true;
    QString m_typed;
    QList<spec::KeyCombo> m_pressed;
    QList<Click> m_clicks;
};

} // namespace tessellon::platform
