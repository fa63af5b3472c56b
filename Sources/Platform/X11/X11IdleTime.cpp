// SPDX-License-Identifier: MIT
#include "Platform/X11/X11IdleTime.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11SharedConnection.h"

#include <xcb/screensaver.h>

namespace tessellon::platform::x11 {

X11IdleTime::X11IdleTime(std::shared_ptr<X11SharedConnection> shared)
    : m_shared(shared ? std::move(shared) : std::make_shared<X11SharedConnection>())
    , m_x(&m_shared->x())
{
    if (!m_x->isOpen())
        return;
    const auto* extension = xcb_get_extension_data(m_x->get(), &xcb_screensaver_id);
    m_supported = extension && extension->present;
}

X11IdleTime::~X11IdleTime() = default;

bool X11IdleTime::isSupported() const
{
    return m_supported;
}

std::optional<double> X11IdleTime::secondsSinceLastInput() const
{
    if (!m_supported)
        return std::nullopt;
    auto reply = adopt(xcb_screensaver_query_info_reply(m_x->get(), xcb_screensaver_query_info(m_x->get(), m_x->root()), nullptr));
    if (!reply)
        return std::nullopt;
    return reply->ms_since_user_input / 1000.0;
}

} // namespace tessellon::platform::x11
