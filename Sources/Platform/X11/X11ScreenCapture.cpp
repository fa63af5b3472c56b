// SPDX-License-Identifier: MIT
#include "Platform/X11/X11ScreenCapture.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11PanelWindows.h"

#include <xcb/composite.h>
#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tessellon::platform::x11 {

namespace {

struct Segment {
    xcb_shm_seg_t id = 0;
    std::uint8_t* address = nullptr;
    std::size_t size = 0;
};

// Free segments kept for the next captures; more are given up at once.
constexpr std::size_t freeSegmentsKept = 2;
// Smaller pictures travel over the socket: a segment of their own is not worth a round trip.
constexpr std::size_t sharedMinimum = 64 * 1024;

} // namespace

// Segments attached to the capture's connection. X requests are made only by the capture, under
// its mutex; the pool's own mutex guards its lists, which pictures on any thread give back to.
class X11ScreenCapture::SegmentPool : public std::enable_shared_from_this<SegmentPool> {
public:
    explicit SegmentPool(xcb_connection_t* connection)
        : m_connection(connection)
    {
    }

    // A free segment of at least `bytes` (at most twice that with `tight`, for one handed out
    // with a picture) or a new one; none when the server cannot share memory with us.
    std::optional<Segment> take(std::size_t bytes, bool tight)
    {
        {
            std::lock_guard lock(m_mutex);
            auto best = m_free.end();
            for (auto it = m_free.begin(); it != m_free.end(); ++it) {
                if (it->size >= bytes && (!tight || it->size / 2 <= bytes) && (best == m_free.end() || it->size < best->size))
                    best = it;
            }
            if (best != m_free.end()) {
                const Segment found = *best;
                m_free.erase(best);
                return found;
            }
        }
        return attach(bytes);
    }

    // Any thread; no X requests here.
    void giveBack(const Segment& segment, const void* lease = nullptr)
    {
        std::lock_guard lock(m_mutex);
        if (lease)
            std::erase(m_leases, lease);
        if (m_closed) {
            // The connection is gone and the server has let go of its side already.
            ::shmdt(segment.address);
            return;
        }
        m_free.push_back(segment);
        if (m_free.size() > freeSegmentsKept) {
            // The oldest goes; the server lets go of it at the next capture.
            ::shmdt(m_free.front().address);
            m_detach.push_back(m_free.front().id);
            m_free.erase(m_free.begin());
        }
    }

    // The picture's bytes: the first `bytes` of the segment, which comes back when they are dropped.
    core::PixelBytes lend(const Segment& segment, std::size_t bytes)
    {
        auto lease = std::make_shared<Lease>(shared_from_this(), segment);
        {
            std::lock_guard lock(m_mutex);
            m_leases.push_back(lease.get());
        }
        return core::PixelBytes::external(segment.address, bytes, std::move(lease));
    }

    // The segment under these bytes when it is one of ours, that nothing but `bytes` holds.
    std::optional<Segment> heldOnlyBy(const core::PixelBytes& bytes)
    {
        const auto& keeper = bytes.keeper();
        if (!keeper || keeper.use_count() != 1)
            return std::nullopt;
        std::lock_guard lock(m_mutex);
        if (std::find(m_leases.begin(), m_leases.end(), keeper.get()) == m_leases.end())
            return std::nullopt;
        return static_cast<const Lease*>(keeper.get())->segment;
    }

    // Under the capture's mutex: the server lets go of the segments given up since.
    void detachGivenUp()
    {
        std::vector<xcb_shm_seg_t> ids;
        {
            std::lock_guard lock(m_mutex);
            ids.swap(m_detach);
        }
        for (const auto id : ids)
            xcb_shm_detach(m_connection, id);
    }

    // The capture goes: every free segment is given up; pictures still out only unmap theirs.
    void close()
    {
        std::vector<Segment> free;
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            free.swap(m_free);
        }
        detachGivenUp();
        for (const auto& segment : free) {
            xcb_shm_detach(m_connection, segment.id);
            ::shmdt(segment.address);
        }
        xcb_flush(m_connection);
    }

private:
    struct Lease {
        Lease(std::shared_ptr<SegmentPool> from, Segment lent)
            : pool(std::move(from))
            , segment(lent)
        {
        }
        ~Lease() { pool->giveBack(segment, this); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        std::shared_ptr<SegmentPool> pool;
        Segment segment;
    };

    std::optional<Segment> attach(std::size_t bytes)
    {
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        bytes = (bytes + page - 1) / page * page;
        const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return std::nullopt;
        void* address = ::shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            ::shmctl(id, IPC_RMID, nullptr);
            return std::nullopt;
        }
        const xcb_shm_seg_t segment = xcb_generate_id(m_connection);
        auto* error = xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, segment, std::uint32_t(id), 0));
        // Once both sides are attached it is marked for removal: it goes with the last detach,
        // also if either side crashes.
        ::shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            ::shmdt(address);
            return std::nullopt;
        }
        return Segment{segment, static_cast<std::uint8_t*>(address), bytes};
    }

    xcb_connection_t* const m_connection;
    std::mutex m_mutex;
    std::vector<Segment> m_free; // oldest first
    std::vector<xcb_shm_seg_t> m_detach;
    std::vector<const void*> m_leases;
    bool m_closed = false;
};

namespace {

struct TopLevel {
    xcb_window_t window;
    QRect frame;
    bool own;
};

} // namespace

X11ScreenCapture::X11ScreenCapture()
    : m_x(std::make_unique<X11Connection>())
{
    if (!m_x->isOpen())
        return;
    // Pictures are converted from 32-bit pixels; other depths are not supported.
    m_supported = m_x->screen()->root_depth == 24 || m_x->screen()->root_depth == 32;
    const auto* composite = xcb_get_extension_data(m_x->get(), &xcb_composite_id);
    if (composite && composite->present) {
        auto version = adopt(xcb_composite_query_version_reply(m_x->get(), xcb_composite_query_version(m_x->get(), 0, 4), nullptr));
        m_hasComposite = version && (version->major_version > 0 || version->minor_version >= 2);
    }
    const auto* shm = xcb_get_extension_data(m_x->get(), &xcb_shm_id);
    if (shm && shm->present)
        m_pool = std::make_shared<SegmentPool>(m_x->get());
}

X11ScreenCapture::~X11ScreenCapture()
{
    if (m_pool)
        m_pool->close();
}

bool X11ScreenCapture::isSupported() const
{
    return m_supported;
}

QRect X11ScreenCapture::screenRect() const
{
    return QRect(0, 0, m_x->screen()->width_in_pixels, m_x->screen()->height_in_pixels);
}

namespace {

void copyRows(const std::uint8_t* source, int sourceStride, core::PixelBuffer& target, QPoint at, QSize size)
{
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(target.bytes.data() + std::size_t(at.y() + y) * std::size_t(target.stride) + std::size_t(at.x()) * 4,
            source + std::size_t(y) * std::size_t(sourceStride), std::size_t(size.width()) * 4);
}

// Packed rows of `size` in bytes of the picture's own; what it had is reused where it can be.
void reshape(core::PixelBuffer& picture, QSize size)
{
    picture.width = size.width();
    picture.height = size.height();
    picture.stride = size.width() * 4;
    picture.format = core::PixelFormat::bgrx8;
    const std::size_t bytes = std::size_t(picture.stride) * std::size_t(picture.height);
    if (picture.bytes.isExternal())
        picture.bytes = std::vector<std::uint8_t>(bytes);
    else
        picture.bytes.resize(bytes);
}

} // namespace

// Copies `area` of the drawable into `target` at `at`.
bool X11ScreenCapture::grabInto(std::uint32_t drawable, QRect area, core::PixelBuffer& target, QPoint at)
{
    auto* c = m_x->get();
    const std::size_t bytes = std::size_t(area.width()) * std::size_t(area.height()) * 4;
    if (m_pool && bytes >= sharedMinimum) {
        if (const auto segment = m_pool->take(bytes, false)) {
            auto reply = adopt(xcb_shm_get_image_reply(c,
                xcb_shm_get_image(c, drawable, std::int16_t(area.x()), std::int16_t(area.y()), std::uint16_t(area.width()),
                    std::uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0),
                nullptr));
            if (reply && reply->size >= bytes)
                copyRows(segment->address, area.width() * 4, target, at, area.size());
            m_pool->giveBack(*segment);
            if (reply && reply->size >= bytes)
                return true;
        }
    }
    auto reply = adopt(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, std::int16_t(area.x()), std::int16_t(area.y()), std::uint16_t(area.width()),
            std::uint16_t(area.height()), ~0u),
        nullptr));
    if (!reply || std::size_t(xcb_get_image_data_length(reply.get())) < bytes)
        return false;
    copyRows(xcb_get_image_data(reply.get()), area.width() * 4, target, at, area.size());
    return true;
}

// The whole picture in one request: straight into a segment that the picture then holds.
bool X11ScreenCapture::grabWhole(std::uint32_t drawable, QRect area, core::PixelBuffer& picture)
{
    auto* c = m_x->get();
    const std::size_t bytes = std::size_t(area.width()) * std::size_t(area.height()) * 4;
    if (m_pool && bytes >= sharedMinimum) {
        // The picture's own segment when nothing else holds it, else one from the pool.
        const auto held = m_pool->heldOnlyBy(picture.bytes);
        const bool reused = held && held->size >= bytes;
        const auto segment = reused ? held : m_pool->take(bytes, true);
        if (segment) {
            auto reply = adopt(xcb_shm_get_image_reply(c,
                xcb_shm_get_image(c, drawable, std::int16_t(area.x()), std::int16_t(area.y()), std::uint16_t(area.width()),
                    std::uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0),
                nullptr));
            if (reply && reply->size >= bytes) {
                picture.width = area.width();
                picture.height = area.height();
                picture.stride = area.width() * 4;
                picture.format = core::PixelFormat::bgrx8;
                if (reused) {
                    auto keeper = picture.bytes.keeper();
                    picture.bytes = core::PixelBytes::external(segment->address, bytes, std::move(keeper));
                } else {
                    picture.bytes = m_pool->lend(*segment, bytes);
                }
                return true;
            }
            if (!reused)
                m_pool->giveBack(*segment);
        }
    }
    reshape(picture, area.size());
    return grabInto(drawable, area, picture, QPoint(0, 0));
}

std::optional<core::PixelBuffer> X11ScreenCapture::grab(std::uint32_t drawable, QRect area)
{
    core::PixelBuffer picture;
    if (!grabWhole(drawable, area, picture))
        return std::nullopt;
    return picture;
}

bool X11ScreenCapture::ensureRedirected()
{
    if (!m_hasComposite)
        return false;
    if (!m_redirected) {
        // Automatic redirection: the server still draws the screen; every top-level window now
        // also keeps its own contents, also where others cover it.
        xcb_composite_redirect_subwindows(m_x->get(), m_x->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        m_x->sync();
        m_redirected = true;
    }
    return true;
}

std::optional<core::PixelBuffer> X11ScreenCapture::captureRegion(const QRect& region, bool excludeOwnWindows)
{
    core::PixelBuffer picture;
    if (!captureRegionInto(region, excludeOwnWindows, picture))
        return std::nullopt;
    return picture;
}

bool X11ScreenCapture::captureRegionInto(const QRect& region, bool excludeOwnWindows, core::PixelBuffer& picture)
{
    if (!m_supported)
        return false;
    std::lock_guard lock(m_mutex);
    if (m_pool)
        m_pool->detachGivenUp();
    const QRect area = region.intersected(screenRect());
    if (area.isEmpty())
        return false;
    if (!excludeOwnWindows)
        return grabWhole(m_x->root(), area, picture);

    // The top-level windows, bottom first, and which of them are ours (a frame's client says).
    auto* c = m_x->get();
    auto tree = adopt(xcb_query_tree_reply(c, xcb_query_tree(c, m_x->root()), nullptr));
    if (!tree)
        return false;
    const auto* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const xcb_atom_t pidAtom = m_x->atom("_NET_WM_PID");
    const std::uint32_t ownPid = std::uint32_t(::getpid());
    // Windows of the application that asked to stay out of our captures count as our own.
    const xcb_atom_t hiddenAtom = m_x->atom(X11PanelWindows::hiddenFromCapturesAtom);
    auto leftOut = [&](xcb_window_t w) {
        return propertyCardinal(*m_x, w, pidAtom, XCB_ATOM_CARDINAL) == ownPid
            || propertyCardinal(*m_x, w, hiddenAtom, XCB_ATOM_CARDINAL) == 1u;
    };
    std::vector<TopLevel> windows;
    bool anyOwnInside = false;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t window = children[i];
        auto attributes = adopt(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        auto geometry = adopt(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        if (!geometry)
            continue;
        const QRect frame(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
            geometry->height + 2 * geometry->border_width);
        bool own = leftOut(window);
        if (!own) {
            auto inner = adopt(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
            const auto* clients = inner ? xcb_query_tree_children(inner.get()) : nullptr;
            for (int k = 0; inner && k < xcb_query_tree_children_length(inner.get()) && !own; ++k)
                own = leftOut(clients[k]);
        }
        anyOwnInside = anyOwnInside || (own && frame.intersects(area));
        windows.push_back({window, frame, own});
    }
    if (!anyOwnInside)
        return grabWhole(m_x->root(), area, picture);
    if (!ensureRedirected())
        return false;

    // Put the picture together from every other window's own contents, bottom to top, on the
    // desktop background (black where no window lies).
    reshape(picture, area.size());
    std::fill(picture.bytes.begin(), picture.bytes.end(), std::uint8_t(0));
    for (const auto& window : windows) {
        const QRect part = window.frame.intersected(area);
        if (window.own || part.isEmpty())
            continue;
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        if (auto* error = xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window.window, pixmap))) {
            std::free(error);
            continue;
        }
        grabInto(pixmap, part.translated(-window.frame.topLeft()), picture, part.topLeft() - area.topLeft());
        xcb_free_pixmap(c, pixmap);
    }
    return true;
}

std::optional<core::PixelBuffer> X11ScreenCapture::captureWindow(quint64 windowId)
{
    if (!m_supported)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (m_pool)
        m_pool->detachGivenUp();
    auto* c = m_x->get();
    const auto window = xcb_window_t(windowId);
    auto attributes = adopt(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    auto geometry = adopt(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    // The top-level ancestor (the frame of a managed window) is what XComposite keeps.
    xcb_window_t top = window;
    while (true) {
        auto tree = adopt(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == m_x->root() || tree->parent == XCB_NONE)
            break;
        top = tree->parent;
    }
    const QRect size(0, 0, geometry->width, geometry->height);
    if (!ensureRedirected())
        return grab(window, size);
    auto offset = adopt(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, top, 0, 0), nullptr));
    auto topGeometry = adopt(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    if (!offset || !topGeometry)
        return std::nullopt;
    // The pixmap starts at the outer corner of the top-level's border.
    const int border = top == window ? 0 : topGeometry->border_width;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    if (auto* error = xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, top, pixmap))) {
        std::free(error);
        return grab(window, size);
    }
    auto picture = grab(pixmap, size.translated(offset->dst_x + border, offset->dst_y + border));
    xcb_free_pixmap(c, pixmap);
    return picture;
}

std::optional<QRect> X11ScreenCapture::windowContentArea(quint64 windowId)
{
    if (!m_supported)
        return std::nullopt;
    auto* c = m_x->get();
    const auto window = xcb_window_t(windowId);
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto originCookie = xcb_translate_coordinates(c, window, m_x->root(), 0, 0);
    auto geometry = adopt(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    auto origin = adopt(xcb_translate_coordinates_reply(c, originCookie, nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

} // namespace tessellon::platform::x11
