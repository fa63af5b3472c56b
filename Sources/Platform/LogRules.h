// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

namespace tessellon::platform {

// Standard error gets warnings and errors only: Qt prints every category's debug and info lines
// by default. QT_LOGGING_RULES or a rules file asks for more (their rules come after these).
// Called where a module that logs through Qt starts, before it logs.
inline void applyLogRules()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
}

} // namespace tessellon::platform
