// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeAccessibility.h"

namespace tessellon::platform {

void FakeAccessibility::setWindow(qint64 pid, QList<AccessibleElement> elements)
{
    {
        std::lock_guard lock(m_withoutMutex);
        m_without.clear();
    }
    m_pid = pid;
    m_window = std::move(elements);
    for (AccessibleElement& element : m_window)
        element.pid = pid;
}

std::optional<AccessibleElement> FakeAccessibility::elementAt(QPoint point, qint64 pid)
{
    ++m_elementRequests;
    if (!m_supported || (pid != 0 && pid != m_pid)) {
        if (m_supported && pid != 0) {
            std::lock_guard lock(m_withoutMutex);
            m_without.insert(pid);
        }
        return std::nullopt;
    }
    qsizetype deepest = -1;
    for (qsizetype i = 0; i < m_window.size(); ++i) {
        const AccessibleElement& element = m_window[i];
        if (element.depth > 0 && element.frame.contains(point) && (deepest < 0 || element.depth >= m_window[deepest].depth))
            deepest = i;
    }
    if (deepest < 0)
        return std::nullopt;
    const auto labelled = [](const AccessibleElement& element) { return !element.name.isEmpty() || !element.description.isEmpty(); };
    // Up the tree (the element before with a smaller depth is the parent), below the window.
    qsizetype at = deepest;
    for (int climbs = 0; climbs < 3 && !labelled(m_window[at]); ++climbs) {
        qsizetype parent = at - 1;
        while (parent >= 0 && m_window[parent].depth >= m_window[at].depth)
            --parent;
        if (parent < 0 || m_window[parent].depth == 0)
            break;
        at = parent;
    }
    AccessibleElement found = labelled(m_window[at]) ? m_window[at] : m_window[deepest];
    found.handle = 0;
    return found;
}

QList<AccessibleElement> FakeAccessibility::outline(qint64 pid, const OutlineLimits& limits, QString* error)
{
    if (!m_supported || pid != m_pid || m_window.isEmpty()) {
        if (error) {
            *error = !m_supported ? QStringLiteral("the accessibility service is not running")
                : pid != m_pid    ? notShown()
                                  : QStringLiteral("the app has no window");
        }
        return {};
    }
    m_outlined.clear();
    for (const AccessibleElement& element : std::as_const(m_window)) {
        if (m_outlined.size() >= limits.maxElements)
            break;
        if (element.depth > limits.maxDepth)
            continue;
        m_outlined << element;
        m_outlined.last().handle = quint64(m_outlined.size());
    }
    return m_outlined;
}

bool FakeAccessibility::perform(quint64 handle, const QString& action, QString* error)
{
    const auto fail = [error](QString why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    if (handle == 0 || handle > quint64(m_outlined.size()))
        return fail(QStringLiteral("no such element"));
    const AccessibleElement& element = m_outlined[qsizetype(handle - 1)];
    if (element.actions.isEmpty())
        return fail(QStringLiteral("the element has no actions"));
    const QString name = action.isEmpty() ? element.actions.first() : action;
    if (!element.actions.contains(name))
        return fail(QStringLiteral("the element has no action called ") + action);
    m_performed.append({handle, name});
    return true;
}

bool FakeAccessibility::isWithoutApplication(qint64 pid)
{
    std::lock_guard lock(m_withoutMutex);
    return m_without.count(pid) > 0;
}

} // namespace tessellon::platform

#include "moc_FakeAccessibility.cpp"
