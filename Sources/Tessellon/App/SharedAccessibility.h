// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Accessibility.h"

#include <memory>
#include <mutex>

namespace tessellon::app {

// The desktop's accessibility library keeps one connection per process: it must be started once
// and never entered from two threads at a time. The main thread (the screen-text source, the
// permission check) and the recording's worker thread (click targets, browser addresses) each get
// one of these over the same accessibility, one call at a time. Any thread; each call may wait
// for the other thread's call to end.
class SharedAccessibility final : public platform::Accessibility {
public:
    struct Shared {
        std::mutex lock;
        std::unique_ptr<platform::Accessibility> accessibility;
    };

    explicit SharedAccessibility(std::shared_ptr<Shared> shared);

    bool isSupported() override;
    std::optional<platform::AccessibleElement> focusedElement() override;
    std::optional<bool> passwordFocused() override;
    std::optional<platform::AccessibleElement> elementAt(QPoint point, qint64 pid = 0) override;
    QList<platform::AccessibleElement> outline(qint64 pid, const OutlineLimits& limits, QString* error = nullptr) override;
    std::optional<QString> addressText(qint64 pid) override;
    bool perform(quint64 handle, const QString& action = {}, QString* error = nullptr) override;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace tessellon::app
