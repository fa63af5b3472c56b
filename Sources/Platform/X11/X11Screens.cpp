// SPDX-License-Identifier: MIT
#include "Platform/X11/X11Screens.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11SharedConnection.h"

#include <xcb/randr.h>

#include <QCryptographicHash>

namespace tessellon::platform::x11 {

namespace {

// The bytes naming the panel itself: maker, product code, serial number and date of make.
QString identifierFromEdid(const std::vector<std::uint8_t>& edid)
{
    static constexpr std::uint8_t header[] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
    if (edid.size() < 128 || !std::equal(std::begin(header), std::end(header), edid.begin()))
        return {};
    const QByteArray id(reinterpret_cast<const char*>(edid.data()) + 8, 10);
    return QStringLiteral("edid-") + QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex().left(16));
}

QString atomName(X11Connection& x, xcb_atom_t atom)
{
    auto reply = adopt(xcb_get_atom_name_reply(x.get(), xcb_get_atom_name(x.get(), atom), nullptr));
    if (!reply)
        return {};
    return QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

std::vector<std::uint8_t> outputEdid(X11Connection& x, xcb_randr_output_t output)
{
    auto reply = adopt(xcb_randr_get_output_property_reply(x.get(),
        xcb_randr_get_output_property(x.get(), output, x.atom("EDID"), XCB_ATOM_ANY, 0, 256, 0, 0), nullptr));
    if (!reply || reply->format != 8)
        return {};
    const auto* data = xcb_randr_get_output_property_data(reply.get());
    return {data, data + xcb_randr_get_output_property_data_length(reply.get())};
}

QRect workArea(X11Connection& x)
{
    const auto values = propertyCardinals(x, x.root(), x.atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    const auto desktop = propertyCardinal(x, x.root(), x.atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL).value_or(0);
    const std::size_t at = 4 * std::size_t(desktop);
    if (values.size() < at + 4)
        return {};
    return QRect(int(values[at]), int(values[at + 1]), int(values[at + 2]), int(values[at + 3]));
}

QList<Display> readDisplays(X11Connection& x)
{
    QList<Display> displays;
    auto monitors = adopt(xcb_randr_get_monitors_reply(x.get(), xcb_randr_get_monitors(x.get(), x.root(), 1), nullptr));
    if (monitors) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
            const auto* info = it.data;
            Display display;
            display.name = atomName(x, info->name);
            display.frame = QRect(info->x, info->y, info->width, info->height);
            display.isPrimary = info->primary;
            const auto* outputs = xcb_randr_monitor_info_outputs(info);
            if (xcb_randr_monitor_info_outputs_length(info) > 0)
                display.identifier = identifierFromEdid(outputEdid(x, outputs[0]));
            if (display.identifier.isEmpty())
                display.identifier = display.name;
            displays.append(display);
        }
    }
    if (displays.isEmpty()) {
        Display whole;
        whole.name = whole.identifier = QStringLiteral("screen");
        whole.frame = QRect(0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels);
        whole.isPrimary = true;
        displays.append(whole);
    }
    const QRect area = workArea(x);
    for (auto& display : displays)
        display.workArea = area.isValid() ? display.frame.intersected(area) : display.frame;
    std::stable_partition(displays.begin(), displays.end(), [](const Display& d) { return d.isPrimary; });
    return displays;
}

} // namespace

X11Screens::X11Screens(std::shared_ptr<X11SharedConnection> shared, QObject* parent)
    : Screens(parent)
    , m_shared(shared ? std::move(shared) : std::make_shared<X11SharedConnection>())
    , m_x(&m_shared->x())
{
    if (!m_x->isOpen())
        return;
    xcb_prefetch_extension_data(m_x->get(), &xcb_randr_id);
    m_x->internAtoms({"_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "EDID"});
    const auto randrEvent = m_x->firstEvent(&xcb_randr_id);
    if (randrEvent) {
        xcb_randr_select_input(m_x->get(), m_x->root(),
            XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
        std::free(xcb_randr_query_version_reply(m_x->get(), xcb_randr_query_version(m_x->get(), 1, 5), nullptr));
    }
    const xcb_atom_t workAreaAtom = m_x->atom("_NET_WORKAREA");
    const xcb_atom_t desktopAtom = m_x->atom("_NET_CURRENT_DESKTOP");
    m_handler = m_shared->addHandler([this, randrEvent, workAreaAtom, desktopAtom](xcb_generic_event_t* event) {
        const auto type = event->response_type & 0x7f;
        bool relevant = randrEvent && (type == *randrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == *randrEvent + XCB_RANDR_NOTIFY);
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            relevant = property->atom == workAreaAtom || property->atom == desktopAtom;
        }
        if (relevant)
            refresh();
    }, XCB_EVENT_MASK_PROPERTY_CHANGE);
    // After the handler is in: a change from here on is read again.
    std::lock_guard refreshing(m_refreshing);
    auto displays = readDisplays(*m_x);
    std::lock_guard lock(m_mutex);
    m_displays = std::move(displays);
}

X11Screens::~X11Screens()
{
    if (m_handler)
        m_shared->removeHandler(m_handler);
}

void X11Screens::refresh()
{
    std::lock_guard refreshing(m_refreshing);
    auto fresh = readDisplays(*m_x);
    {
        std::lock_guard lock(m_mutex);
        if (fresh == m_displays)
            return;
        m_displays = std::move(fresh);
    }
    if (!m_noticePending.exchange(true)) {
        QMetaObject::invokeMethod(this, [this] {
            m_noticePending = false;
            emit changed();
        }, Qt::QueuedConnection);
    }
}

bool X11Screens::isSupported() const
{
    return m_x->isOpen();
}

QList<Display> X11Screens::displays() const
{
    std::lock_guard lock(m_mutex);
    return m_displays;
}

std::optional<QPoint> X11Screens::pointerPosition() const
{
    if (!m_x->isOpen())
        return std::nullopt;
    auto reply = adopt(xcb_query_pointer_reply(m_x->get(), xcb_query_pointer(m_x->get(), m_x->root()), nullptr));
    if (!reply || !reply->same_screen)
        return std::nullopt;
    return QPoint(reply->root_x, reply->root_y);
}

} // namespace tessellon::platform::x11

#include "moc_X11Screens.cpp"
