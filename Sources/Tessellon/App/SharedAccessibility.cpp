// SPDX-License-Identifier: MIT
#include "Tessellon/App/SharedAccessibility.h"

namespace tessellon::app {

SharedAccessibility::SharedAccessibility(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared))
{
}

bool SharedAccessibility::isSupported()
{
    const std::lock_guard guard(m_shared->lock);
    return m_shared->accessibility->isSupported();
}

std::optional<platform::AccessibleElement> SharedAccessibility::focusedElement()
{
    const std::lock_guard guard(m_shared->lock);
    return m_shared->accessibility->focusedElement();
}

// Passed on as asked: the accessibility's own answer tells a focus it cannot make out in time.
std::optional<bool> SharedAccessibility::passwordFocused()
{
    const std::lock_guard guard(m_shared->lock);
    return m_shared->accessibility->passwordFocused();
}

std::optional<platform::AccessibleElement> SharedAccessibility::elementAt(QPoint point, qint64 pid)
{
    const std::lock_guard guard(m_shared->lock);
    return m_shared->accessibility->elementAt(point, pid);
}

QList<platform::AccessibleElement> SharedAccessibility::outline(qint64 pid, const OutlineLimits& limits, QString* error)
{
    const std::lock_guard guard(m_shared->lock);
    return m_shared->accessibility->outline(pid, limits, error);
}

std::optional<QString> SharedAccessibility::addressText(qint64 pid)
{
    const std::lock_guard guard(m_shared->lock);
    return m_shared->accessibility->addressText(pid);
}

bool SharedAccessibility::perform(quint64 handle, const QString& action, QString* error)
{
    const std::lock_guard guard(m_shared->lock);
    return m_shared->accessibility->perform(handle, action, error);
}

} // namespace tessellon::app
