// SPDX-License-Identifier: MIT
#include "Platform/X11/X11QtSelectionNotices.h"

#include "Platform/X11/X11Connection.h"

#include <QGuiApplication>
#include <QMouseEvent>

#include <xcb/xfixes.h>

#include <string_view>
#include <vector>

namespace tessellon::platform::x11 {

namespace {

// What Qt's clipboard selects on its window for each selection.
constexpr std::uint32_t qtSelectionMask = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
    | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;
constexpr std::string_view qtSelectionTitle = "Qt Selection Owner for ";

xcb_connection_t* qtConnection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The window Qt's connection made to own selections, which its clipboard's notices go to: a
// child of the root made by that connection, by the title Qt gives it. None unless exactly one.
xcb_window_t qtSelectionWindow(xcb_connection_t* qt)
{
    const xcb_setup_t* setup = xcb_get_setup(qt);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    auto tree = adopt(xcb_query_tree_reply(qt, xcb_query_tree(qt, root), nullptr));
    if (!tree)
        return XCB_NONE;
    const auto name = adopt(xcb_intern_atom_reply(qt, xcb_intern_atom(qt, 1, 12, "_NET_WM_NAME"), nullptr));
    if (!name || name->atom == XCB_NONE)
        return XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    std::vector<std::pair<xcb_window_t, xcb_get_property_cookie_t>> asked;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if ((children[i] & ~setup->resource_id_mask) == setup->resource_id_base)
            asked.emplace_back(children[i], xcb_get_property(qt, 0, children[i], name->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 16));
    }
    xcb_window_t found = XCB_NONE;
    int matches = 0;
    for (const auto& [window, cookie] : asked) {
        auto property = adopt(xcb_get_property_reply(qt, cookie, nullptr));
        if (!property || property->format != 8)
            continue;
        const std::string_view title(static_cast<const char*>(xcb_get_property_value(property.get())),
            std::size_t(xcb_get_property_value_length(property.get())));
        if (title.starts_with(qtSelectionTitle)) {
            found = window;
            ++matches;
        }
    }
    return matches == 1 ? found : XCB_NONE;
}

} // namespace

X11QtSelectionNotices::~X11QtSelectionNotices()
{
    hearAgain();
}

void X11QtSelectionNotices::start()
{
    if (m_started)
        return;
    m_started = true;
    xcb_connection_t* qt = qtConnection();
    if (!qt || xcb_connection_has_error(qt))
        return;
    const auto* xfixes = xcb_get_extension_data(qt, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return;
    const xcb_window_t owner = qtSelectionWindow(qt);
    if (owner == XCB_NONE)
        return;
    // Before any press is handled, so no read falls before it.
    qGuiApp->installEventFilter(this);
    xcb_xfixes_select_selection_input(qt, owner, XCB_ATOM_PRIMARY, 0);
    xcb_flush(qt);
    m_owner = owner;
}

void X11QtSelectionNotices::hearAgain()
{
    if (m_owner == XCB_NONE)
        return;
    if (qGuiApp)
        qGuiApp->removeEventFilter(this);
    if (xcb_connection_t* qt = qtConnection()) {
        // Qt's reads go after it on the same connection: every change from then on is noticed.
        xcb_xfixes_select_selection_input(qt, m_owner, XCB_ATOM_PRIMARY, qtSelectionMask);
        xcb_flush(qt);
    }
    m_owner = XCB_NONE;
}

bool X11QtSelectionNotices::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton)
        hearAgain();
    return QObject::eventFilter(watched, event);
}

} // namespace tessellon::platform::x11
