// SPDX-License-Identifier: MIT
#include "Platform/X11/X11QtKeyboardState.h"

#include <QGuiApplication>

// The protocol header names a member `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace tessellon::platform::x11 {

void ignorePointerButtonStates()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // Qt has set the extension up on its connection; without it there is nothing to narrow.
    const auto* xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return;
    constexpr std::uint16_t allParts = 0x3fff;
    xcb_xkb_select_events_details_t details{};
    details.affectState = allParts;
    details.stateDetails = allParts & ~std::uint16_t(XCB_XKB_STATE_PART_POINTER_BUTTONS);
    xcb_xkb_select_events_aux(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, 0, &details);
    xcb_flush(connection);
}

} // namespace tessellon::platform::x11
