// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Accessibility.h"

#include <memory>

namespace tessellon::app {

// One accessibility for the whole process: the main thread (the screen-text source, the
// permission check) and the recording's worker thread (click targets, browser addresses) each
// get one of these over it. The accessibility itself must be safe to call from any thread (the
// desktop's one makes every call on a thread of its own), so nothing is locked here: the
// permission check never waits behind the recording's calls.
class SharedAccessibility final : public platform::Accessibility {
public:
    explicit SharedAccessibility(std::shared_ptr<platform::Accessibility> shared);

    bool isSupported() override;
    void prepare() override;
    std::optional<platform::AccessibleElement> focusedElement() override;
    std::optional<bool> passwordFocused() override;
    std::optional<platform::AccessibleElement> elementAt(QPoint point, qint64 pid = 0) override;
    bool isWithoutApplication(qint64 pid) override;
    QList<platform::AccessibleElement> outline(qint64 pid, const OutlineLimits& limits, QString* error = nullptr) override;
    std::optional<platform::BrowserWindow> browserWindow(qint64 pid) override;
    std::optional<platform::BrowserWindow> browserWindowTitled(qint64 pid, const QString& title) override;
    bool perform(quint64 handle, const QString& action = {}, QString* error = nullptr) override;

private:
    std::shared_ptr<platform::Accessibility> m_shared;
};

} // namespace tessellon::app
