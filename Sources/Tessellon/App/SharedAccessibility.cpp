// SPDX-License-Identifier: MIT
#include "Tessellon/App/SharedAccessibility.h"

namespace tessellon::app {

SharedAccessibility::SharedAccessibility(std::shared_ptr<platform::Accessibility> shared)
    : m_shared(std::move(shared))
{
}

bool SharedAccessibility::isSupported()
{
    return m_shared->isSupported();
}

void SharedAccessibility::prepare()
{
    m_shared->prepare();
}

std::optional<platform::AccessibleElement> SharedAccessibility::focusedElement()
{
    return m_shared->focusedElement();
}

// Passed on as asked: the accessibility's own answer tells a focus it cannot make out in time.
std::optional<bool> SharedAccessibility::passwordFocused()
{
    return m_shared->passwordFocused();
}

std::optional<platform::AccessibleElement> SharedAccessibility::elementAt(QPoint point, qint64 pid)
{
    return m_shared->elementAt(point, pid);
}

bool SharedAccessibility::isWithoutApplication(qint64 pid)
{
    return m_shared->isWithoutApplication(pid);
}

QList<platform::AccessibleElement> SharedAccessibility::outline(qint64 pid, const OutlineLimits& limits, QString* error)
{
    return m_shared->outline(pid, limits, error);
}

std::optional<platform::BrowserWindow> SharedAccessibility::browserWindow(qint64 pid)
{
    return m_shared->browserWindow(pid);
}

std::optional<platform::BrowserWindow> SharedAccessibility::browserWindowTitled(qint64 pid, const QString& title)
{
    return m_shared->browserWindowTitled(pid, title);
}

bool SharedAccessibility::perform(quint64 handle, const QString& action, QString* error)
{
    return m_shared->perform(handle, action, error);
}

} // namespace tessellon::app
