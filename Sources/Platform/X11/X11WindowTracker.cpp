// SPDX-License-Identifier: MIT
#include "Platform/X11/X11WindowTracker.h"

#include "Platform/BrowserProcesses.h"
#include "Platform/BrowserTrees.h"
#include "Platform/FirefoxProfiles.h"
#include "Platform/ProcessRun.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11SharedConnection.h"
#include "Platform/X11/X11WindowInfo.h"
#include "TessellonCore/PrivateSites.h"

#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace tessellon::platform::x11 {

namespace {

// How long an empty front may last before it is told: a switch's two changes come well within it.
constexpr auto frontGap = std::chrono::milliseconds(30);

} // namespace

X11WindowTracker::X11WindowTracker(const ApplicationIds& ids, std::shared_ptr<X11SharedConnection> shared, QObject* parent)
    : WindowTracker(parent)
    , m_ids(ids)
    , m_shared(shared ? std::move(shared) : std::make_shared<X11SharedConnection>())
    , m_x(&m_shared->x())
{
    if (!m_x->isOpen())
        return;
    m_x->internAtoms({"_NET_ACTIVE_WINDOW", "_NET_WM_NAME", "_NET_CLIENT_LIST", "UTF8_STRING", "COMPOUND_TEXT"});
    m_reads = std::make_unique<X11Connection>();
    if (!m_reads->isOpen())
        m_reads.reset();
    const xcb_atom_t active = m_x->atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t names[] = {m_x->atom("_NET_WM_NAME"), XCB_ATOM_WM_NAME};
    const xcb_atom_t clientList = m_x->atom("_NET_CLIENT_LIST");
    m_handler = m_shared->addHandler([this, active, names, clientList](xcb_generic_event_t* event) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_DESTROY_NOTIFY || type == XCB_UNMAP_NOTIFY) {
            const xcb_window_t window = type == XCB_DESTROY_NOTIFY ? reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window
                                                                   : reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
            if (window != XCB_NONE && window == m_watched)
                frontGone(window);
            return;
        }
        if (type != XCB_PROPERTY_NOTIFY)
            return;
        const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (property->window == m_x->root() && property->atom == clientList && !m_windowsNoticePending.exchange(true)) {
            QMetaObject::invokeMethod(this, [this] {
                m_windowsNoticePending = false;
                emit windowsChanged();
            }, Qt::QueuedConnection);
        }
        const bool activeChanged = property->window == m_x->root() && property->atom == active;
        const bool titleChanged = property->window == m_watched && property->window != XCB_NONE
            && (property->atom == names[0] || property->atom == names[1]);
        if (titleChanged)
            refreshFront(true);
        else if (activeChanged)
            refreshFront(false, event->full_sequence);
    }, XCB_EVENT_MASK_PROPERTY_CHANGE);
    // A Firefox profile is read on a worker, and no event tells when: its answer reads the front again.
    m_profiles = FirefoxProfiles::addListener([this](qint64) { refreshFront(true); });
    // So is a window's accessibility tree, asked when its program can't be read.
    m_trees = BrowserTrees::addListener([this](quint64) { refreshFront(true); });
    // And the files of a window's program, which a look leaves to a reader when they do not answer
    // at once: it was judged as one that can't be read meanwhile.
    m_programs = BrowserProcesses::addListener([this](qint64) { refreshFront(true); });
    // Desktop entries read again (an application installed) may make the front window another
    // application's, or a browser's.
    m_entries = m_ids.addListener([this] { refreshFront(true); });
    // After the handler is in: a change from here on is read again.
    refreshFront(true);
}

X11WindowTracker::~X11WindowTracker()
{
    if (m_profiles)
        FirefoxProfiles::removeListener(m_profiles);
    if (m_trees)
        BrowserTrees::removeListener(m_trees);
    if (m_programs)
        BrowserProcesses::removeListener(m_programs);
    if (m_entries)
        m_ids.removeListener(m_entries);
    if (m_handler)
        m_shared->removeHandler(m_handler);
    if (m_pointerHandler)
        m_pointers->removeHandler(m_pointerHandler);
}

void X11WindowTracker::followClicksOn(std::shared_ptr<X11SharedConnection> pointers)
{
    if (m_pointers || !pointers || !pointers->x().isOpen() || !m_x->isOpen())
        return;
    m_pointers = std::move(pointers);
    // WM_NAME and WM_CLASS are predefined; the others in one round trip.
    X11Connection& x = m_pointers->x();
    x.internAtoms({"_NET_WM_NAME", "_NET_WM_PID", "_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE", "_NET_FRAME_EXTENTS", "UTF8_STRING",
        "COMPOUND_TEXT"});
    m_readAtoms = {x.atom("_NET_WM_NAME"), XCB_ATOM_WM_NAME, x.atom("_NET_WM_PID"), XCB_ATOM_WM_CLASS, x.atom("_GTK_APPLICATION_ID"),
        x.atom("_KDE_NET_WM_DESKTOP_FILE"), x.atom("_NET_FRAME_EXTENTS")};
    m_pointerHandler = m_pointers->addHandler([this](xcb_generic_event_t* event) { clickedWindowEvent(event); });
}

void X11WindowTracker::clickedWindowEvent(const xcb_generic_event_t* event) const
{
    if (!m_clicked)
        return;
    xcb_window_t window = XCB_NONE;
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (std::find(m_readAtoms.begin(), m_readAtoms.end(), property->atom) == m_readAtoms.end())
            return; // the time of the user's last input, say, which clients set at every click
        window = property->window;
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        // Window managers raise the clicked window at every click: a restack alone changes nothing
        // read of it (a window over the point shows in the pointer's answer). The client's own
        // notices follow its frame's, which WMs move and size with it.
        const auto* configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (configured->window != m_clicked->placement.topLevel)
            return;
        const std::array<std::int32_t, 5> geometry{configured->x, configured->y, configured->width, configured->height,
            configured->border_width};
        if (geometry == m_clicked->topLevelGeometry)
            return;
        window = configured->window;
        break;
    }
    case XCB_MAP_NOTIFY:
        window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
        break;
    case XCB_UNMAP_NOTIFY:
        window = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
        break;
    case XCB_DESTROY_NOTIFY:
        window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        break;
    case XCB_REPARENT_NOTIFY:
        window = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
        break;
    default:
        return;
    }
    if (window == m_clicked->placement.client || window == m_clicked->placement.topLevel)
        forgetClicked();
}

void X11WindowTracker::forgetClicked() const
{
    if (!m_clicked)
        return;
    // A window that is gone answers with an error, which nobody reads.
    const std::uint32_t none[] = {0};
    xcb_connection_t* c = m_pointers->x().get();
    xcb_change_window_attributes(c, m_clicked->placement.client, XCB_CW_EVENT_MASK, none);
    if (m_clicked->placement.topLevel != m_clicked->placement.client)
        xcb_change_window_attributes(c, m_clicked->placement.topLevel, XCB_CW_EVENT_MASK, none);
    m_clicked.reset();
}

void X11WindowTracker::followClicked(const WindowPlacement& placement, QPoint point) const
{
    forgetClicked();
    X11Connection& x = m_pointers->x();
    // Followed first and read after, on the same connection: a change the reading misses has an event.
    const std::uint32_t client[] = {XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    const std::uint32_t frame[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_change_window_attributes(x.get(), placement.client, XCB_CW_EVENT_MASK, client);
    if (placement.topLevel != placement.client)
        xcb_change_window_attributes(x.get(), placement.topLevel, XCB_CW_EVENT_MASK, frame);
    m_clicked = Clicked{placement, {}, {}};
    const ProcessLook look;
    const auto geometryCookie = xcb_get_geometry(x.get(), placement.topLevel);
    xcb_window_t topLevel = XCB_NONE;
    auto info = readWindowAtGuess(x, point, &placement, topLevel, m_ids, &m_identities);
    const auto geometry = adopt(xcb_get_geometry_reply(x.get(), geometryCookie, nullptr));
    if (!geometry) {
        forgetClicked();
        return;
    }
    m_clicked->topLevelGeometry = {geometry->x, geometry->y, geometry->width, geometry->height, geometry->border_width};
    // A browser's private mode is read from its profile, of which no event tells: asked every time;
    // so is a window whose program can't be read, which its accessibility tree's answer may turn.
    if (!info || core::browserFamily(info->applicationId.toStdString()) != core::BrowserFamily::none
        || BrowserProcesses::programUnreadable(info->pid)) {
        forgetClicked();
        return;
    }
    m_clicked->info = std::move(*info);
}

std::uint32_t X11WindowTracker::readActiveWindow()
{
    xcb_connection_t* c = m_x->get();
    const auto cookie = xcb_get_property(c, 0, m_x->root(), m_x->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1);
    m_activeReadAt = cookie.sequence;
    auto reply = adopt(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return XCB_NONE;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

void X11WindowTracker::refreshFront(bool readAgain, std::optional<std::uint32_t> changedAt)
{
    std::lock_guard refreshing(m_refreshing);
    // A change made before the server took the last read was seen by that read.
    if (changedAt && m_activeReadAt && static_cast<std::int32_t>(*changedAt - *m_activeReadAt) < 0)
        return;
    const bool following = m_watched != XCB_NONE && m_watched != m_x->root();
    // Window managers clear the front window just before they name the next one (openbox at every
    // switch): an empty front is told only when no window is named within a moment. One that did
    // so last time is given that moment before the front is read, which then reads the naming
    // too: a read of the empty front in between would cost a round trip of its own.
    const bool waited = changedAt && following && m_clearsFirst;
    const bool namedSoon = waited && frontNamedSoon();
    auto activeWindow = readActiveWindow();
    if (changedAt && activeWindow == XCB_NONE && following && !waited && frontNamedSoon()) {
        activeWindow = readActiveWindow();
        m_clearsFirst = activeWindow != XCB_NONE;
    } else if (waited && !namedSoon && activeWindow != XCB_NONE && activeWindow != m_watched) {
        // Another window named without a clearing before it: this one names the next at once.
        m_clearsFirst = false;
    }
    // Window managers say the same front window again (openbox twice per switch): its title is
    // followed by its own events, so it is not read again.
    if (!readAgain && activeWindow == m_watched)
        return;
    // The root's events are the shared connection's to select.
    std::optional<xcb_void_cookie_t> followed;
    if (activeWindow != m_watched && activeWindow != m_x->root()) {
        // Title changes of the front window come as property events on it, and its end as a
        // destroy or unmap; a window that left the front wakes this thread no more (an error if
        // it is gone, which no handler reads).
        if (m_watched != XCB_NONE && m_watched != m_x->root()) {
            const std::uint32_t none[] = {0};
            xcb_change_window_attributes(m_x->get(), m_watched, XCB_CW_EVENT_MASK, none);
        }
        if (activeWindow != XCB_NONE) {
            const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
            followed = xcb_change_window_attributes_checked(m_x->get(), activeWindow, XCB_CW_EVENT_MASK, mask);
        }
    }
    m_watched = activeWindow;
    std::optional<WindowInfo> front;
    if (activeWindow != XCB_NONE)
        front = readWindowInfos(*m_x, {activeWindow}, m_ids, &m_identities).front();
    // A window named that no longer exists (a window manager may leave a closed one named) is
    // nothing in front. Its answer came with the reads': no round trip of its own.
    if (followed) {
        if (auto* error = xcb_request_check(m_x->get(), *followed)) {
            std::free(error);
            front.reset();
            m_watched = XCB_NONE;
        }
    }
    setFront(std::move(front));
}

void X11WindowTracker::frontGone(xcb_window_t window)
{
    std::lock_guard refreshing(m_refreshing);
    if (m_watched != window)
        return;
    // Window managers need not clear the front when its window goes (openbox leaves a closed one
    // named until another takes the focus): the front is empty unless the next is named within a
    // moment. A later naming of the same id is read afresh, as another window: X reuses ids.
    m_watched = XCB_NONE;
    // The naming is handed out after this event, and read then.
    if (frontNamedSoon())
        return;
    setFront(std::nullopt);
}

bool X11WindowTracker::frontNamedSoon()
{
    const xcb_window_t root = m_x->root();
    const xcb_atom_t active = m_x->atom("_NET_ACTIVE_WINDOW");
    return m_shared->awaitEvent(frontGap, [root, active](const xcb_generic_event_t* event) {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        return (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && property->window == root && property->atom == active;
    });
}

void X11WindowTracker::setFront(std::optional<WindowInfo> front)
{
    {
        std::lock_guard lock(m_mutex);
        if (front == m_front)
            return;
        m_front = std::move(front);
    }
    // Cleared before the notice goes out, so a change after it is noticed again.
    if (!m_frontNoticePending.exchange(true)) {
        QMetaObject::invokeMethod(this, [this] {
            m_frontNoticePending = false;
            emit frontWindowChanged();
        }, Qt::QueuedConnection);
    }
}

std::optional<WindowInfo> X11WindowTracker::windowAt(QPoint point) const
{
    if (!m_x->isOpen())
        return std::nullopt;
    const bool clicking = m_pointers && m_pointers->isEventThread();
    if (clicking && m_clicked) {
        if (const auto topLevel = m_pointers->pointerTopLevel(point);
            topLevel && *topLevel == m_clicked->placement.topLevel && m_clicked->info.frame.contains(point))
            return m_clicked->info;
    }
    std::optional<WindowPlacement> clickedAt;
    const auto follow = qScopeGuard([&] {
        if (clicking && clickedAt && (!m_clicked || m_clicked->placement.client != clickedAt->client))
            followClicked(*clickedAt, point);
    });
    X11Connection& x = m_reads ? *m_reads : *m_x;
    const auto done = qScopeGuard([this] { dropQueuedEvents(); });
    std::optional<WindowPlacement> guess;
    {
        std::lock_guard lock(m_mutex);
        if (!m_placements.empty())
            guess = m_placements.front();
    }
    // Clicks come in runs on one window: its reads go with the question of what is there.
    xcb_window_t topLevel = XCB_NONE;
    if (auto found = readWindowAtGuess(x, point, guess ? &*guess : nullptr, topLevel, m_ids, &m_identities)) {
        clickedAt = guess;
        return found;
    }
    if (topLevel == XCB_NONE)
        return std::nullopt;
    std::optional<WindowPlacement> known;
    {
        std::lock_guard lock(m_mutex);
        const auto placed = std::find_if(m_placements.begin(), m_placements.end(),
            [topLevel](const WindowPlacement& placement) { return placement.topLevel == topLevel; });
        if (placed != m_placements.end() && (!guess || placed->client != guess->client))
            known = *placed;
    }
    if (known) {
        xcb_window_t again = XCB_NONE;
        if (auto found = readWindowAtGuess(x, point, &*known, again, m_ids, &m_identities)) {
            remember(*known);
            clickedAt = known;
            return found;
        }
    }
    // A window not seen there before (or no longer where it was): looked for in the list.
    auto ids = propertyCardinals(x, x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    std::reverse(ids.begin(), ids.end());
    auto found = readWindowAt(x, std::vector<xcb_window_t>(ids.begin(), ids.end()), point, m_ids, &m_identities);
    if (found) {
        // Only a client whose frame is the top-level at the point is found by it there again.
        if (const auto placement = readWindowPlacement(x, xcb_window_t(found->id)); placement && placement->topLevel == topLevel) {
            remember(*placement);
            clickedAt = placement;
        }
    }
    return found;
}

void X11WindowTracker::remember(const WindowPlacement& placement) const
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_placements, [&](const WindowPlacement& kept) {
        return kept.client == placement.client || kept.topLevel == placement.topLevel;
    });
    m_placements.insert(m_placements.begin(), placement);
    if (m_placements.size() > maxPlacements)
        m_placements.pop_back();
}

bool X11WindowTracker::isSupported() const
{
    return m_x->isOpen();
}

bool X11WindowTracker::activate(quint64 id)
{
    if (!m_x->isOpen() || id == 0 || id > 0xffffffffu)
        return false;
    // The EWMH request a pager sends: the window manager decides, and raises and focuses it.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(id);
    message.type = m_x->atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // from a pager, so focus stealing prevention lets it through
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_x->get(), 0, m_x->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(m_x->get());
    return true;
}

std::optional<WindowInfo> X11WindowTracker::frontWindow() const
{
    std::lock_guard lock(m_mutex);
    return m_front;
}

std::optional<WindowInfo> X11WindowTracker::frontWindowNow()
{
    // As a profile's answer reads it again from its worker.
    if (m_x->isOpen())
        refreshFront(true);
    return frontWindow();
}

QList<WindowInfo> X11WindowTracker::windows() const
{
    if (!m_x->isOpen())
        return {};
    X11Connection& x = m_reads ? *m_reads : *m_x;
    auto ids = propertyCardinals(x, x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    std::reverse(ids.begin(), ids.end());
    const std::vector<xcb_window_t> list(ids.begin(), ids.end());
    const auto infos = readWindowInfos(x, list, m_ids, &m_identities);
    m_identities.keepOnly(list);
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_placements, [&](const WindowPlacement& placement) {
            return std::find(list.begin(), list.end(), placement.client) == list.end();
        });
    }
    dropQueuedEvents();
    return QList<WindowInfo>(infos.begin(), infos.end());
}

void X11WindowTracker::dropQueuedEvents() const
{
    // Nobody reads that connection's events: the errors of windows that went meanwhile are let go.
    if (m_reads) {
        while (auto* event = xcb_poll_for_queued_event(m_reads->get()))
            std::free(event);
    }
}

} // namespace tessellon::platform::x11

#include "moc_X11WindowTracker.cpp"
