// SPDX-License-Identifier: MIT
#include "Platform/X11/X11PanelWindows.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11SharedConnection.h"

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace tessellon::platform::x11 {

X11PanelWindows::X11PanelWindows(std::shared_ptr<X11SharedConnection> shared, QObject* parent)
    : PanelWindows(parent)
    , m_shared(shared ? std::move(shared) : std::make_shared<X11SharedConnection>())
    , m_x(&m_shared->x())
{
    if (!m_x->isOpen())
        return;
    auto* c = m_x->get();
    // The screen our connection uses names the compositor's selection.
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
        if (it.data->root == m_x->root()) {
            m_screenNumber = i;
            break;
        }
    }
    m_idMask = xcb_get_setup(c)->resource_id_mask;
    // Asked together, so the launch waits for the server twice instead of once per question.
    xcb_prefetch_extension_data(c, &xcb_shape_id);
    xcb_prefetch_extension_data(c, &xcb_xfixes_id);
    const std::string compositor = "_NET_WM_CM_S" + std::to_string(m_screenNumber);
    m_x->internAtoms({compositor.c_str(), "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
        "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK",
        "_NET_WM_DESKTOP", hiddenFromCapturesAtom});
    const xcb_atom_t compositorSelection = m_x->atom(compositor.c_str());
    const auto shapeVersion = xcb_shape_query_version(c);
    // The compositor comes and goes with the owner of its selection.
    std::optional<std::uint8_t> notify;
    const auto fixes = m_x->firstEvent(&xcb_xfixes_id);
    if (fixes) {
        const auto fixesVersion = xcb_xfixes_query_version(c, 5, 0);
        xcb_xfixes_select_selection_input(c, m_x->helperWindow(), compositorSelection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        adopt(xcb_xfixes_query_version_reply(c, fixesVersion, nullptr));
        notify = std::uint8_t(*fixes + XCB_XFIXES_SELECTION_NOTIFY);
    }
    const auto owner = xcb_get_selection_owner(c, compositorSelection);
    auto version = adopt(xcb_shape_query_version_reply(c, shapeVersion, nullptr));
    m_shape = version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 1));
    auto owned = adopt(xcb_get_selection_owner_reply(c, owner, nullptr));
    m_compositor = owned && owned->owner != XCB_NONE;
    xcb_flush(m_x->get());
    m_handler = m_shared->addHandler([this, notify, compositorSelection](xcb_generic_event_t* event) {
        const auto type = event->response_type & 0x7f;
        if (notify && type == *notify) {
            // Other facilities on the connection may follow other selections.
            const auto* changed = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
            if (changed->selection != compositorSelection)
                return;
            {
                std::lock_guard lock(m_mutex);
                m_compositor = changed->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && changed->owner != XCB_NONE;
                followRestacks();
            }
            QMetaObject::invokeMethod(this, [this] { emit compositorChanged(); }, Qt::QueuedConnection);
        } else if (type == XCB_VISIBILITY_NOTIFY) {
            const auto* visibility = reinterpret_cast<xcb_visibility_notify_event_t*>(event);
            visibilityChanged(visibility->window, visibility->state != XCB_VISIBILITY_UNOBSCURED);
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (mapped->event == m_x->root() && !mapped->override_redirect)
                restacked(mapped->window, XCB_NONE, true); // new windows map on top
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto* configured = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (configured->event == m_x->root() && !configured->override_redirect)
                restacked(configured->window, configured->above_sibling, false);
        }
    });
}

void X11PanelWindows::keepAbove(quint64 window)
{
    if (!m_x->isOpen() || window == 0)
        return;
    const auto id = static_cast<xcb_window_t>(window);
    // Chosen before the window rises: the rise that uncovers it is told.
    const std::uint32_t visibility[] = {XCB_EVENT_MASK_VISIBILITY_CHANGE};
    xcb_change_window_attributes(m_x->get(), id, XCB_CW_EVENT_MASK, visibility);
    {
        std::lock_guard lock(m_mutex);
        m_kept.push_back(id);
        followRestacks();
    }
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(m_x->get(), id, XCB_CONFIG_WINDOW_STACK_MODE, above);
    xcb_flush(m_x->get());
}

void X11PanelWindows::followRestacks()
{
    const bool follow = !m_kept.empty() && (m_compositor || !m_covered.empty());
    m_shared->setRootMask(m_handler, follow ? std::uint32_t(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY) : 0u);
}

// Event thread. What covered the window went unheard: it is looked for now, and the restacks are
// heard until the window is uncovered.
void X11PanelWindows::visibilityChanged(std::uint32_t window, bool covered)
{
    {
        std::lock_guard lock(m_mutex);
        if (std::find(m_kept.begin(), m_kept.end(), window) == m_kept.end())
            return;
        std::erase(m_covered, window);
        if (covered)
            m_covered.push_back(window);
        followRestacks();
    }
    if (covered)
        riseOverManagedWindows(window);
}

// Event thread. Stacks the kept window right above the highest managed window of another program
// that overlaps it; what bypasses the window manager (menus) stays above it.
void X11PanelWindows::riseOverManagedWindows(std::uint32_t kept)
{
    xcb_connection_t* c = m_x->get();
    const auto keptGeometry = xcb_get_geometry(c, kept);
    auto tree = adopt(xcb_query_tree_reply(c, xcb_query_tree(c, m_x->root()), nullptr));
    auto place = adopt(xcb_get_geometry_reply(c, keptGeometry, nullptr));
    if (!tree || !place)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Bottom to top: the windows above the kept one.
    const auto* at = std::find(children, children + count, kept);
    if (at == children + count)
        return;
    const QRect area(place->x, place->y, place->width + 2 * place->border_width, place->height + 2 * place->border_width);
    struct Above {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
    };
    std::vector<Above> above;
    for (const xcb_window_t* child = at + 1; child != children + count; ++child) {
        if ((*child & ~m_idMask) != (kept & ~m_idMask))
            above.push_back({*child, xcb_get_window_attributes(c, *child), xcb_get_geometry(c, *child)});
    }
    xcb_window_t highest = XCB_NONE;
    for (const Above& each : above) {
        auto attributes = adopt(xcb_get_window_attributes_reply(c, each.attributes, nullptr));
        auto geometry = adopt(xcb_get_geometry_reply(c, each.geometry, nullptr));
        if (!attributes || !geometry || attributes->override_redirect || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const QRect frame(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
            geometry->height + 2 * geometry->border_width);
        if (frame.intersects(area))
            highest = each.window;
    }
    if (highest == XCB_NONE)
        return;
    const std::uint32_t values[] = {highest, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, kept, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_flush(c);
}

// Event thread. A managed window of another program (its id from another client's range) that
// was mapped or went right above a kept window sends that window to the top again. Windows that
// bypass the window manager (menus, tooltips, notifications) may cover it.
void X11PanelWindows::restacked(std::uint32_t window, std::uint32_t above, bool created)
{
    std::lock_guard lock(m_mutex);
    for (const std::uint32_t kept : m_kept) {
        if ((window & ~m_idMask) == (kept & ~m_idMask))
            continue; // our own windows (menus among them) may lie above the panel
        if (!created && above != kept)
            continue;
        const std::uint32_t top[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(m_x->get(), kept, XCB_CONFIG_WINDOW_STACK_MODE, top);
    }
    xcb_flush(m_x->get());
}

X11PanelWindows::~X11PanelWindows()
{
    if (m_handler)
        m_shared->removeHandler(m_handler);
}

bool X11PanelWindows::isSupported() const
{
    return m_x->isOpen();
}

void X11PanelWindows::makePanel(quint64 window)
{
    if (!m_x->isOpen() || window == 0)
        return;
    auto* c = m_x->get();
    const auto id = static_cast<xcb_window_t>(window);
    // The states a window manager reads when it maps the window: above the others, on every
    // desktop, in no task bar or pager.
    const xcb_atom_t states[] = {m_x->atom("_NET_WM_STATE_ABOVE"), m_x->atom("_NET_WM_STATE_STICKY"),
        m_x->atom("_NET_WM_STATE_SKIP_TASKBAR"), m_x->atom("_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, m_x->atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 4, states);
    const xcb_atom_t type = m_x->atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, m_x->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    const std::uint32_t allDesktops = 0xffffffffu;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, m_x->atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    // Nothing reaches the window until an input region says so.
    if (m_shape)
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 0, nullptr);
    xcb_flush(c);
}

void X11PanelWindows::setInputRegion(quint64 window, const QList<QRect>& rectangles)
{
    if (!m_x->isOpen() || !m_shape || window == 0)
        return;
    std::vector<xcb_rectangle_t> shape;
    shape.reserve(rectangles.size());
    for (const QRect& r : rectangles) {
        if (r.isEmpty())
            continue;
        shape.push_back({static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
            static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())});
    }
    xcb_shape_rectangles(m_x->get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
        static_cast<xcb_window_t>(window), 0, 0, static_cast<std::uint32_t>(shape.size()), shape.data());
    xcb_flush(m_x->get());
}

bool X11PanelWindows::hasCompositor() const
{
    if (!m_x->isOpen())
        return false;
    const std::string name = "_NET_WM_CM_S" + std::to_string(m_screenNumber);
    const xcb_atom_t selection = m_x->atom(name.c_str());
    auto owner = adopt(xcb_get_selection_owner_reply(m_x->get(), xcb_get_selection_owner(m_x->get(), selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

void X11PanelWindows::focus(quint64 window)
{
    if (!m_x->isOpen())
        return;
    if (window == 0)
        xcb_set_input_focus(m_x->get(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    else
        xcb_set_input_focus(m_x->get(), XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window), XCB_CURRENT_TIME);
    // In place before this returns: the keys typed next must find the new focus.
    m_x->sync();
}

void X11PanelWindows::setHiddenFromCaptures(quint64 window, bool hidden)
{
    if (!m_x->isOpen() || window == 0)
        return;
    const xcb_atom_t property = m_x->atom(hiddenFromCapturesAtom);
    if (hidden) {
        const std::uint32_t one = 1;
        xcb_change_property(m_x->get(), XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), property, XCB_ATOM_CARDINAL, 32, 1, &one);
    } else {
        xcb_delete_property(m_x->get(), static_cast<xcb_window_t>(window), property);
    }
    // Captures read the property on another connection: it must be in place before this returns.
    m_x->sync();
}

} // namespace tessellon::platform::x11

#include "moc_X11PanelWindows.cpp"
