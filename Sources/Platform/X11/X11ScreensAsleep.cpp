// SPDX-License-Identifier: MIT
#include "Platform/X11/X11ScreensAsleep.h"

#include "Platform/X11/X11Connection.h"

#include <QSocketNotifier>

#include <xcb/dpms.h>
#include <xcb/screensaver.h>

#include <optional>

namespace tessellon::platform::x11 {

X11ScreensAsleep::X11ScreensAsleep(QObject* parent)
    : Session(parent)
    , m_x(std::make_unique<X11Connection>())
{
    if (!m_x->isOpen())
        return;
    xcb_connection_t* c = m_x->get();
    const auto firstEvent = m_x->firstEvent(&xcb_screensaver_id);
    if (!firstEvent)
        return;
    m_notifyEvent = std::uint8_t(*firstEvent + XCB_SCREENSAVER_NOTIFY);
    const auto* dpms = xcb_get_extension_data(c, &xcb_dpms_id);
    m_hasDpms = dpms && dpms->present;
    const std::uint32_t mask = XCB_SCREENSAVER_EVENT_NOTIFY_MASK;
    xcb_screensaver_select_input(c, m_x->root(), mask);
    auto info = adopt(xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, m_x->root()), nullptr));
    m_supported = true;
    m_asleep = (info && info->state == XCB_SCREENSAVER_STATE_ON) || displaysOff();
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11ScreensAsleep::readEvents);
    // Events that arrived with the replies above are already off the socket.
    readEvents();
}

X11ScreensAsleep::~X11ScreensAsleep() = default;

bool X11ScreensAsleep::isSupported(Reason reason) const
{
    return m_supported && reason == Reason::ScreensAsleep;
}

bool X11ScreensAsleep::holds(Reason reason) const
{
    return isSupported(reason) && m_asleep;
}

bool X11ScreensAsleep::displaysOff() const
{
    if (!m_hasDpms)
        return false;
    xcb_connection_t* c = m_x->get();
    auto info = adopt(xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr));
    return info && info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
}

void X11ScreensAsleep::readEvents()
{
    xcb_connection_t* c = m_x->get();
    for (;;) {
        std::optional<bool> saverOn;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == m_notifyEvent) {
                const auto* notify = reinterpret_cast<const xcb_screensaver_notify_event_t*>(event);
                saverOn = notify->state == XCB_SCREENSAVER_STATE_ON || notify->state == XCB_SCREENSAVER_STATE_CYCLE;
            }
            std::free(event);
        }
        if (!saverOn)
            break;
        // The DPMS question in update() may take more events off the socket: read again after it.
        update(*saverOn);
    }
    if (xcb_connection_has_error(c) && m_notifier)
        m_notifier->setEnabled(false); // the server went away; nothing more will come
}

void X11ScreensAsleep::update(bool saverOn)
{
    // The displays may be powered down while the saver is off only through DPMS; ask it then.
    const bool asleep = saverOn || displaysOff();
    if (asleep == m_asleep)
        return;
    m_asleep = asleep;
    emit changed(Reason::ScreensAsleep, asleep);
}

} // namespace tessellon::platform::x11

#include "moc_X11ScreensAsleep.cpp"
