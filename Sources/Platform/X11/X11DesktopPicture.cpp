// SPDX-License-Identifier: MIT
#include "Platform/X11/X11DesktopPicture.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11SharedConnection.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/Xdg/WallpaperSetting.h"

#include <algorithm>
#include <cstring>

namespace tessellon::platform::x11 {

namespace {

// The rows of `picture` under `part` (in the picture's own coordinates), packed.
core::PixelBuffer cut(const core::PixelBuffer& picture, const QRect& part)
{
    core::PixelBuffer result;
    result.width = part.width();
    result.height = part.height();
    result.stride = part.width() * 4;
    result.format = picture.format;
    result.bytes.resize(std::size_t(result.stride) * std::size_t(result.height));
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(result.bytes.data() + std::size_t(y) * std::size_t(result.stride),
            picture.bytes.data() + std::size_t(part.top() + y) * std::size_t(picture.stride) + std::size_t(part.left()) * 4,
            std::size_t(result.stride));
    return result;
}

} // namespace

X11DesktopPicture::X11DesktopPicture(const QString& desktop, std::shared_ptr<X11SharedConnection> shared, QObject* parent)
    : DesktopPicture(parent)
    , m_shared(shared ? std::move(shared) : std::make_shared<X11SharedConnection>())
    , m_x(&m_shared->x())
    , m_setting(std::make_unique<WallpaperSetting>(desktop))
{
    connect(m_setting.get(), &WallpaperSetting::changed, this, [this] {
        if (m_watching.load())
            emit changed();
    });
    if (!m_x->isOpen())
        return;
    // The root's property events come only while watching (setWatching asks for them); the
    // atoms are interned on the event thread at the first.
    m_handler = m_shared->addHandler([this](xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY || !m_watching.load())
            return;
        const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (property->atom != m_x->atom("_NET_CURRENT_DESKTOP") && property->atom != m_x->atom("_XROOTPMAP_ID")
            && property->atom != m_x->atom("ESETROOT_PMAP_ID"))
            return;
        QMetaObject::invokeMethod(this, [this] {
            if (m_watching.load())
                emit changed();
        }, Qt::QueuedConnection);
    });
}

X11DesktopPicture::~X11DesktopPicture()
{
    if (m_handler)
        m_shared->removeHandler(m_handler);
}

bool X11DesktopPicture::isSupported() const
{
    return m_x->isOpen();
}

std::optional<QString> X11DesktopPicture::wallpaperFile() const
{
    return m_setting->current();
}

std::optional<core::PixelBuffer> X11DesktopPicture::rootPixmap(const QRect& area) const
{
    if (!m_x->isOpen())
        return std::nullopt;
    xcb_pixmap_t pixmap = XCB_NONE;
    // feh, nitrogen, hsetroot and most desktops set the first; Esetroot-style setters the second.
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        if (const auto id = propertyCardinal(*m_x, m_x->root(), m_x->atom(name), XCB_ATOM_PIXMAP); id && *id != XCB_NONE) {
            pixmap = *id;
            break;
        }
    }
    if (pixmap == XCB_NONE)
        return std::nullopt;
    X11Connection& x = images();
    if (!x.isOpen())
        return std::nullopt;
    auto* c = x.get();
    // The setter may have freed it meanwhile: then there is no geometry and no picture.
    auto geometry = adopt(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
    if (!geometry || (geometry->depth != 24 && geometry->depth != 32))
        return std::nullopt;
    const QRect part = area.intersected(QRect(0, 0, geometry->width, geometry->height));
    if (part.isEmpty())
        return std::nullopt;
    auto reply = adopt(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, std::int16_t(part.x()), std::int16_t(part.y()),
            std::uint16_t(part.width()), std::uint16_t(part.height()), ~0u),
        nullptr));
    const std::size_t bytes = std::size_t(part.width()) * std::size_t(part.height()) * 4;
    if (!reply || std::size_t(xcb_get_image_data_length(reply.get())) < bytes)
        return std::nullopt;
    core::PixelBuffer picture;
    picture.width = part.width();
    picture.height = part.height();
    picture.stride = part.width() * 4;
    picture.format = core::PixelFormat::bgrx8;
    // The reply's own bytes, not a copy: a 3840×2160 desktop is 33 MB.
    std::uint8_t* data = xcb_get_image_data(reply.get());
    const std::shared_ptr<void> keeper(reply.release(), &std::free);
    picture.bytes = core::PixelBytes::external(data, bytes, keeper);
    return picture;
}

std::optional<core::PixelBuffer> X11DesktopPicture::desktopWindow(const QRect& area) const
{
    if (!m_x->isOpen())
        return std::nullopt;
    auto* c = m_x->get();
    const xcb_atom_t typeAtom = m_x->atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktopType = m_x->atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    for (const std::uint32_t window : propertyCardinals(*m_x, m_x->root(), m_x->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
        const auto types = propertyCardinals(*m_x, window, typeAtom, XCB_ATOM_ATOM);
        if (std::find(types.begin(), types.end(), desktopType) == types.end())
            continue;
        auto origin = adopt(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, m_x->root(), 0, 0), nullptr));
        if (!origin)
            continue;
        auto picture = capture().captureWindow(window);
        if (!picture)
            continue;
        const QRect frame(origin->dst_x, origin->dst_y, picture->width, picture->height);
        const QRect part = area.intersected(frame);
        if (part.isEmpty())
            continue;
        return cut(*picture, part.translated(-frame.topLeft()));
    }
    return std::nullopt;
}

X11Connection& X11DesktopPicture::images() const
{
    std::call_once(m_imagesOpened, [this] { m_images = std::make_unique<X11Connection>(); });
    return *m_images;
}

X11ScreenCapture& X11DesktopPicture::capture() const
{
    // Its connection is opened only for a desktop that has a desktop window.
    std::call_once(m_captureMade, [this] { m_capture = std::make_unique<X11ScreenCapture>(); });
    return *m_capture;
}

void X11DesktopPicture::setWatching(bool on)
{
    m_watching = on;
    m_setting->setWatching(on);
    if (m_handler)
        m_shared->setRootMask(m_handler, on ? std::uint32_t(XCB_EVENT_MASK_PROPERTY_CHANGE) : 0u);
}

} // namespace tessellon::platform::x11

#include "moc_X11DesktopPicture.cpp"
