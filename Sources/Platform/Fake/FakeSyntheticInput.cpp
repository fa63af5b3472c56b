// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeSyntheticInput.h"

#include "Platform/SyntheticAnnouncer.h"

#include <QDateTime>

namespace tessellon::platform {

bool FakeSyntheticInput::announce(QString* error)
{
    if (!m_announcer || m_announcer->announce(QDateTime::currentMSecsSinceEpoch() + 500))
        return true;
    if (error)
        *error = QString::fromLatin1(unconfirmed);
    return false;
}

bool FakeSyntheticInput::typeText(const QString& text, QString* error)
{
    if (!m_supported || !announce(error))
        return false;
    m_typed += text;
    return true;
}

bool FakeSyntheticInput::pressKey(const spec::KeyCombo& combo, QString* error)
{
    if (!m_supported || !announce(error))
        return false;
    m_pressed.append(combo);
    return true;
}

bool FakeSyntheticInput::click(QPoint point, int button, int count, QString* error)
{
    if (!m_supported || button < 1 || count < 1 || !announce(error))
        return false;
    m_clicks.append({point, button, count});
    return true;
}

} // namespace tessellon::platform
