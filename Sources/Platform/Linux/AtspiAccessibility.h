// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Accessibility.h"

#include <memory>

namespace tessellon::platform {

// Accessibility through AT-SPI 2 (libatspi). Each D-Bus call is given at most what is left of
// the operation's time, so a hung application costs 100 ms at a time, not the library's 25 s.
// The focused element is followed through focus events and checked again when asked for.
// May be called from any thread: the library is used from one thread of its own, shared by every
// instance in the process, and each call waits for it there.
class AtspiAccessibility : public Accessibility {
    Q_OBJECT

public:
    explicit AtspiAccessibility(QObject* parent = nullptr);
    ~AtspiAccessibility() override;

    bool isSupported() override;
    void prepare() override;
    std::optional<AccessibleElement> focusedElement() override;
    // Waits at most half a second, as the query may queue behind another caller's.
    std::optional<bool> passwordFocused() override;
    std::optional<AccessibleElement> elementAt(QPoint point, qint64 pid = 0) override;
    // Forgotten for every process when any application registers with the bus's registry.
    bool isWithoutApplication(qint64 pid) override;
    QList<AccessibleElement> outline(qint64 pid, const OutlineLimits& limits, QString* error = nullptr) override;
    std::optional<BrowserWindow> browserWindow(qint64 pid) override;
    std::optional<BrowserWindow> browserWindowTitled(qint64 pid, const QString& title) override;
    bool perform(quint64 handle, const QString& action = {}, QString* error = nullptr) override;

    struct Private;

private:
    // The front window of the process, or with `title` the one named so.
    std::optional<BrowserWindow> readBrowserWindow(qint64 pid, const QString* title);

    std::unique_ptr<Private> d;
};

} // namespace tessellon::platform
