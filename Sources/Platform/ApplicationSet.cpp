// SPDX-License-Identifier: MIT
#include "Platform/ApplicationSet.h"

#include "Platform/ApplicationIds.h"

#include <algorithm>

namespace tessellon::platform {

ApplicationSet::ApplicationSet(const QStringList& listed, const ApplicationIds* ids)
    : m_listed(listed)
    , m_ids(ids)
{
    for (const auto& name : listed) {
        if (name.isEmpty())
            continue;
        if (m_ids) {
            for (const auto& folded : m_ids->foldedNames(name))
                m_names.insert(folded);
        } else {
            m_names.insert(name.toCaseFolded());
        }
    }
}

bool ApplicationSet::contains(const QString& applicationId) const
{
    if (applicationId.isEmpty() || m_names.isEmpty())
        return false;
    if (!m_ids)
        return m_names.contains(applicationId.toCaseFolded());
    const auto names = m_ids->foldedNames(applicationId);
    return std::any_of(names.cbegin(), names.cend(), [this](const QString& name) { return m_names.contains(name); });
}

bool ApplicationSet::contains(std::string_view applicationId) const
{
    return contains(QString::fromUtf8(applicationId.data(), qsizetype(applicationId.size())));
}

} // namespace tessellon::platform
