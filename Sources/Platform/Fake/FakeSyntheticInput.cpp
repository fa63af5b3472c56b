// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeSyntheticInput.h"

#include "Platform/SyntheticMarker.h"

#include <QDateTime>

namespace tessellon::platform {

void FakeSyntheticInput::announce()
{
    if (m_marker)
        m_marker->announce(QDateTime::currentMSecsSinceEpoch() + 500);
}

bool FakeSyntheticInput::typeText(const QString& text)
{
    if (!m_supported)
        return false;
    announce();
    m_typed += text;
    return true;
}

bool FakeSyntheticInput::pressKey(const spec::KeyCombo& combo)
{
    if (!m_supported)
        return false;
    announce();
    m_pressed.append(combo);
    return true;
}

bool FakeSyntheticInput::click(QPoint point, int button, int count)
{
    if (!m_supported || button < 1 || count < 1)
        return false;
    announce();
    m_clicks.append({point, button, count});
    return true;
}

} // namespace tessellon::platform
