// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Accessibility.h"

#include <QPair>

namespace tessellon::platform {

// A tree set by the test. outline() numbers the handles 1, 2, … in order; elementAt() takes the
// deepest element of the set window whose frame holds the point, and climbs as the contract says.
class FakeAccessibility : public Accessibility {
    Q_OBJECT

public:
    using Accessibility::Accessibility;

    bool isSupported() override { return m_supported; }
    std::optional<AccessibleElement> focusedElement() override { return m_supported ? m_focused : std::nullopt; }
    std::optional<bool> passwordFocused() override
    {
        return m_focusUnknown ? std::nullopt : Accessibility::passwordFocused();
    }
    std::optional<AccessibleElement> elementAt(QPoint point, qint64 pid = 0) override;
    QList<AccessibleElement> outline(qint64 pid, const OutlineLimits& limits, QString* error = nullptr) override;
    std::optional<QString> addressText(qint64 pid) override
    {
        return m_supported && pid == m_pid ? m_address : std::nullopt;
    }
    bool perform(quint64 handle, const QString& action = {}, QString* error = nullptr) override;

    // Test controls. A window's elements are given window first, with their depths.
    void setSupported(bool supported) { m_supported = supported; }
    void setFocused(std::optional<AccessibleElement> element) { m_focused = std::move(element); }
    // The focus query gives no answer, as with a hung application.
    void setFocusUnknown(bool unknown) { m_focusUnknown = unknown; }
    void setWindow(qint64 pid, QList<AccessibleElement> elements);
    void setAddress(std::optional<QString> address) { m_address = std::move(address); }
    // (handle, action) of every action performed.
    const QList<QPair<quint64, QString>>& performed() const { return m_performed; }

private:
    bool m_supported = true;
    std::optional<AccessibleElement> m_focused;
    bool m_focusUnknown = false;
    std::optional<QString> m_address;
    qint64 m_pid = 0;
    QList<AccessibleElement> m_window;
    QList<AccessibleElement> m_outlined;
    QList<QPair<quint64, QString>> m_performed;
};

} // namespace tessellon::platform
