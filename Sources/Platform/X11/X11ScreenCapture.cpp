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

namespace tessellon::platform::x11 {

struct X11ScreenCapture::SharedMemory {
    xcb_connection_t* connection = nullptr;
    int id = -1;
    void* address = nullptr;
    std::size_t size = 0;
    xcb_shm_seg_t segment = 0;

    ~SharedMemory() { release(); }
    void release()
    {
        if (segment)
            xcb_shm_detach(connection, segment);
        if (address)
            ::shmdt(address);
        segment = 0;
        address = nullptr;
        size = 0;
    }
    // A segment of at least `bytes`, shared with the server; false when it cannot be had.
    bool reserve(std::size_t bytes)
    {
        if (size >= bytes)
            return true;
        release();
        id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        address = ::shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            address = nullptr;
            ::shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        segment = xcb_generate_id(connection);
        auto* error = xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, std::uint32_t(id), 0));
        // Once both sides are attached it is marked for removal: it goes with the last detach,
        // also if either side crashes.
        ::shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            segment = 0;
            release();
            return false;
        }
        size = bytes;
        return true;
    }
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
    if (shm && shm->present) {
        m_shm = std::make_unique<SharedMemory>();
        m_shm->connection = m_x->get();
    }
}

X11ScreenCapture::~X11ScreenCapture() = default;

bool X11ScreenCapture::isSupported() const
{
    return m_supported;
}

QRect X11ScreenCapture::screenRect() const
{
    return QRect(0, 0, m_x->screen()->width_in_pixels, m_x->screen()->height_in_pixels);
}

void X11ScreenCapture::convertRows(const std::uint8_t* source, int sourceStride, core::PixelBuffer& target, int atX, int atY, int width,
    int height)
{
    // Whole pixels at a time: 0xXXRRGGBB in, 0xFFBBGGRR (R first in memory) out.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = source + std::size_t(y) * std::size_t(sourceStride);
        std::uint8_t* out = target.bytes.data() + std::size_t(atY + y) * std::size_t(target.stride) + std::size_t(atX) * 4;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, in + std::size_t(x) * 4, 4);
            pixel = (pixel & 0x0000ff00u) | (pixel & 0xffu) << 16 | (pixel >> 16 & 0xffu) | 0xff000000u;
            std::memcpy(out + std::size_t(x) * 4, &pixel, 4);
        }
    }
}

bool X11ScreenCapture::grabInto(std::uint32_t drawable, QRect area, core::PixelBuffer& target, QPoint at)
{
    auto* c = m_x->get();
    const std::size_t bytes = std::size_t(area.width()) * std::size_t(area.height()) * 4;
    if (m_shm && m_shm->reserve(bytes)) {
        auto reply = adopt(xcb_shm_get_image_reply(c,
            xcb_shm_get_image(c, drawable, std::int16_t(area.x()), std::int16_t(area.y()), std::uint16_t(area.width()),
                std::uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_shm->segment, 0),
            nullptr));
        if (reply) {
            convertRows(static_cast<const std::uint8_t*>(m_shm->address), area.width() * 4, target, at.x(), at.y(), area.width(),
                area.height());
            return true;
        }
    }
    auto reply = adopt(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, std::int16_t(area.x()), std::int16_t(area.y()), std::uint16_t(area.width()),
            std::uint16_t(area.height()), ~0u),
        nullptr));
    if (!reply || std::size_t(xcb_get_image_data_length(reply.get())) < bytes)
        return false;
    convertRows(xcb_get_image_data(reply.get()), area.width() * 4, target, at.x(), at.y(), area.width(), area.height());
    return true;
}

std::optional<core::PixelBuffer> X11ScreenCapture::grab(std::uint32_t drawable, QRect area)
{
    core::PixelBuffer picture;
    picture.width = area.width();
    picture.height = area.height();
    picture.stride = area.width() * 4;
    picture.bytes.resize(std::size_t(picture.stride) * std::size_t(picture.height));
    if (!grabInto(drawable, area, picture, QPoint(0, 0)))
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

namespace {

void reshape(core::PixelBuffer& picture, QSize size)
{
    picture.width = size.width();
    picture.height = size.height();
    picture.stride = size.width() * 4;
    picture.bytes.resize(std::size_t(picture.stride) * std::size_t(picture.height));
}

} // namespace

bool X11ScreenCapture::captureRegionInto(const QRect& region, bool excludeOwnWindows, core::PixelBuffer& picture)
{
    if (!m_supported)
        return false;
    std::lock_guard lock(m_mutex);
    const QRect area = region.intersected(screenRect());
    if (area.isEmpty())
        return false;
    if (!excludeOwnWindows) {
        reshape(picture, area.size());
        return grabInto(m_x->root(), area, picture, QPoint(0, 0));
    }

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
    if (!anyOwnInside) {
        reshape(picture, area.size());
        return grabInto(m_x->root(), area, picture, QPoint(0, 0));
    }
    if (!ensureRedirected())
        return false;

    // Put the picture together from every other window's own contents, bottom to top, on the
    // desktop background (black where no window lies).
    reshape(picture, area.size());
    std::fill(picture.bytes.begin(), picture.bytes.end(), std::uint8_t(0));
    for (std::size_t i = 3; i < picture.bytes.size(); i += 4)
        picture.bytes[i] = 255;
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

} // namespace tessellon::platform::x11
