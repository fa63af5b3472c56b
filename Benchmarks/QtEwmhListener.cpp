// SPDX-License-Identifier: MIT
// The least a Qt application that follows the front window pays: the same following as
// EwmhListener on a thread of its own, each switch handed to the event loop of the main thread,
// which prints it. Nothing else: no window, no timer, and Qt's own connection no longer hears the
// root's property changes (as in the application), so the main thread wakes once per switch.
// switching.py runs it beside the application as a second reference. Prints "ready", then one line
// per switch it followed.
#include "EwmhFollow.h"

#include <QApplication>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

void stopHearingRoot()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* qt = x11 ? x11->connection() : nullptr;
    if (!qt)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(qt)).data->root;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(qt, xcb_get_window_attributes(qt, root), nullptr);
    if (!attributes)
        return;
    const std::uint32_t mask[] = {attributes->your_event_mask & ~std::uint32_t(XCB_EVENT_MASK_PROPERTY_CHANGE)};
    std::free(attributes);
    xcb_change_window_attributes(qt, root, XCB_CW_EVENT_MASK, mask);
    std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    stopHearingRoot();
    std::thread follower([&application] {
        const int failed = ewmhFollow(
            [](void*) {
                std::printf("ready\n");
                std::fflush(stdout);
            },
            [](unsigned window, int length, void* data) {
                QMetaObject::invokeMethod(static_cast<QApplication*>(data), [window, length] {
                    std::printf("%u %d\n", window, length);
                    std::fflush(stdout);
                }, Qt::QueuedConnection);
            },
            &application);
        if (failed)
            QMetaObject::invokeMethod(&application, [] { QApplication::exit(1); }, Qt::QueuedConnection);
    });
    follower.detach();
    return application.exec();
}
