// SPDX-License-Identifier: MIT
#include "Platform/X11/X11Clipboard.h"

#include "Platform/ApplicationIds.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11WindowInfo.h"

#include <xcb/xfixes.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <poll.h>

namespace tessellon::platform::x11 {

namespace {

constexpr const char* passwordHint = "x-kde-passwordManagerHint";
constexpr std::size_t maxTypes = 64;
constexpr const char* textTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "text/plain"};
constexpr const char* imageTargets[] = {"image/png", "image/jpeg", "image/bmp", "image/x-bmp"};

// Waits on a connection no other thread reads for the answer to our conversion request.
Reply<xcb_selection_notify_event_t> awaitNotify(X11Connection& x, xcb_window_t requestor, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.get())) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY
                && reinterpret_cast<xcb_selection_notify_event_t*>(event)->requestor == requestor)
                return adopt(reinterpret_cast<xcb_selection_notify_event_t*>(event));
            std::free(event);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(x.get()))
            return adopt<xcb_selection_notify_event_t>(nullptr);
        pollfd fd{xcb_get_file_descriptor(x.get()), POLLIN, 0};
        ::poll(&fd, 1, int(left));
    }
}

// The selection converted to `target`; none when the owner refuses, is silent or answers
// incrementally (larger than a request).
std::optional<std::vector<std::uint8_t>> convert(X11Connection& x, const char* target, std::uint32_t maxBytes)
{
    const xcb_window_t window = x.helperWindow();
    const xcb_atom_t property = x.atom("_TESSELLON_CLIPBOARD");
    xcb_convert_selection(x.get(), window, x.atom("CLIPBOARD"), x.atom(target), property, XCB_CURRENT_TIME);
    xcb_flush(x.get());
    auto notify = awaitNotify(x, window, X11Clipboard::answerTimeoutMs);
    if (!notify || notify->property == XCB_NONE)
        return std::nullopt;
    auto reply = adopt(xcb_get_property_reply(x.get(), xcb_get_property(x.get(), 1, window, property, XCB_ATOM_ANY, 0, (maxBytes + 3) / 4), nullptr));
    if (!reply || reply->type == x.atom("INCR") || reply->bytes_after > 0)
        return std::nullopt;
    const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes already, whatever the format.
    return std::vector<std::uint8_t>(data, data + xcb_get_property_value_length(reply.get()));
}

} // namespace

X11Clipboard::X11Clipboard(const ApplicationIds& ids, QObject* parent)
    : Clipboard(parent)
    , m_ids(ids)
    , m_x(std::make_unique<X11Connection>())
{
    if (!m_x->isOpen())
        return;
    m_fixesEvent = m_x->firstEvent(&xcb_xfixes_id);
    if (!m_fixesEvent)
        return;
    m_fetch = std::make_unique<X11Connection>();
    if (!m_fetch->isOpen()) {
        m_fixesEvent.reset();
        return;
    }
    std::free(xcb_xfixes_query_version_reply(m_x->get(), xcb_xfixes_query_version(m_x->get(), 5, 0), nullptr));
    xcb_xfixes_select_selection_input(m_x->get(), m_x->helperWindow(), m_x->atom("CLIPBOARD"),
        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(m_x->get());
    // What was copied before we started counts as the content at change 0.
    auto owner = adopt(xcb_get_selection_owner_reply(m_x->get(), xcb_get_selection_owner(m_x->get(), m_x->atom("CLIPBOARD")), nullptr));
    if (owner && owner->owner != XCB_NONE)
        m_jobs.emplace_back(0, owner->owner);
    m_worker = std::thread([this] { fetchLoop(); });
    m_x->startEvents([this](xcb_generic_event_t* event) { handle(event); });
}

X11Clipboard::~X11Clipboard()
{
    m_x->stopEvents();
    {
        std::lock_guard lock(m_jobsMutex);
        m_stopping = true;
    }
    m_jobsWake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

bool X11Clipboard::isSupported() const
{
    return m_fixesEvent.has_value();
}

ClipboardContent X11Clipboard::current() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

void X11Clipboard::handle(void* rawEvent)
{
    auto* event = static_cast<xcb_generic_event_t*>(rawEvent);
    const auto type = event->response_type & 0x7f;
    if (type == *m_fixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
        quint64 change = 0;
        std::optional<Offer> ours;
        {
            std::lock_guard lock(m_mutex);
            change = ++m_changes;
            if (notify->owner == m_x->helperWindow())
                ours = m_offer;
        }
        if (ours) {
            ClipboardContent content;
            content.changeCount = change;
            if (ours->hasText)
                content.text = QString::fromUtf8(ours->text);
            content.hasImage = !ours->png.isEmpty();
            publish(content);
            return;
        }
        {
            std::lock_guard lock(m_jobsMutex);
            // Only the newest owner matters; older reads still queued are dropped.
            m_jobs.clear();
            m_jobs.emplace_back(change, notify->owner);
        }
        m_jobsWake.notify_all();
        return;
    }
    if (type == XCB_SELECTION_REQUEST) {
        serve(event);
        return;
    }
    if (type == XCB_SELECTION_CLEAR) {
        std::lock_guard lock(m_mutex);
        m_offer.reset();
    }
}

void X11Clipboard::serve(const void* rawRequest)
{
    const auto* request = static_cast<const xcb_selection_request_event_t*>(rawRequest);
    std::optional<Offer> offer;
    {
        std::lock_guard lock(m_mutex);
        offer = m_offer;
    }
    // Obsolete clients leave the property out and mean the target.
    const xcb_atom_t property = request->property == XCB_NONE ? request->target : request->property;
    bool served = false;
    if (offer) {
        auto* c = m_x->get();
        const auto limit = std::size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
        const auto target = request->target;
        if (target == m_x->atom("TARGETS")) {
            std::vector<xcb_atom_t> targets{m_x->atom("TARGETS")};
            if (offer->hasText) {
                for (const char* name : textTargets)
                    targets.push_back(m_x->atom(name));
            }
            if (!offer->png.isEmpty())
                targets.push_back(m_x->atom("image/png"));
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                std::uint32_t(targets.size()), targets.data());
            served = true;
        } else {
            const QByteArray* data = nullptr;
            for (const char* name : textTargets) {
                if (offer->hasText && target == m_x->atom(name))
                    data = &offer->text;
            }
            if (!offer->png.isEmpty() && target == m_x->atom("image/png"))
                data = &offer->png;
            // Larger than one request would need the incremental protocol, which we do not offer.
            if (data && std::size_t(data->size()) < limit) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, target, 8, std::uint32_t(data->size()),
                    data->constData());
                served = true;
            }
        }
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = served ? property : XCB_NONE;
    xcb_send_event(m_x->get(), 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(m_x->get());
}

void X11Clipboard::fetchLoop()
{
    while (true) {
        std::pair<quint64, std::uint32_t> job;
        {
            std::unique_lock lock(m_jobsMutex);
            m_jobsWake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = m_jobs.front();
            m_jobs.pop_front();
        }
        ClipboardContent content = fetch(job.second);
        content.changeCount = job.first;
        publish(std::move(content));
    }
}

ClipboardContent X11Clipboard::fetch(std::uint32_t owner)
{
    ClipboardContent content;
    if (owner == XCB_NONE)
        return content;
    X11Connection& x = *m_fetch;
    const auto targetBytes = convert(x, "TARGETS", 64 * 1024).value_or(std::vector<std::uint8_t>{});
    std::vector<xcb_atom_t> targets(targetBytes.size() / 4);
    std::memcpy(targets.data(), targetBytes.data(), targets.size() * 4);
    auto offers = [&](const char* name) { return std::find(targets.begin(), targets.end(), x.atom(name)) != targets.end(); };

    // The formats by name, asked for together: one round trip.
    std::vector<xcb_get_atom_name_cookie_t> names;
    for (std::size_t i = 0; i < std::min<std::size_t>(targets.size(), maxTypes); ++i)
        names.push_back(xcb_get_atom_name(x.get(), targets[i]));
    for (const auto cookie : names) {
        if (auto reply = adopt(xcb_get_atom_name_reply(x.get(), cookie, nullptr))) {
            content.types.append(QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                qsizetype(xcb_get_atom_name_name_length(reply.get()))));
        }
    }
    for (const char* name : imageTargets)
        content.hasImage = content.hasImage || offers(name);
    if (offers(passwordHint)) {
        const auto hint = convert(x, passwordHint, 64);
        content.isConcealed = hint && std::string(hint->begin(), hint->end()).rfind("secret", 0) == 0;
    }
    // A secret is never read into this process.
    if (!content.isConcealed) {
        for (const char* name : textTargets) {
            if (!targets.empty() && !offers(name))
                continue;
            if (auto text = convert(x, name, maximumTextBytes)) {
                const auto* bytes = reinterpret_cast<const char*>(text->data());
                content.text = std::string_view(name) == "STRING" ? QString::fromLatin1(bytes, qsizetype(text->size()))
                                                                   : QString::fromUtf8(bytes, qsizetype(text->size()));
                break;
            }
        }
    }
    content.applicationId = m_ids.resolve(readWindowHints(x, owner));
    return content;
}

void X11Clipboard::publish(ClipboardContent content)
{
    {
        std::lock_guard lock(m_mutex);
        // A slow read of an older owner never replaces a newer content.
        if (content.changeCount < m_current.changeCount)
            return;
        m_current = std::move(content);
    }
    QMetaObject::invokeMethod(this, [this] { emit changed(); }, Qt::QueuedConnection);
}

bool X11Clipboard::takeOwnership(Offer offer)
{
    if (!isSupported())
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_offer = std::move(offer);
    }
    const xcb_atom_t clipboard = m_x->atom("CLIPBOARD");
    xcb_set_selection_owner(m_x->get(), m_x->helperWindow(), clipboard, XCB_CURRENT_TIME);
    auto owner = adopt(xcb_get_selection_owner_reply(m_x->get(), xcb_get_selection_owner(m_x->get(), clipboard), nullptr));
    return owner && owner->owner == m_x->helperWindow();
}

bool X11Clipboard::setText(const QString& text)
{
    Offer offer;
    offer.text = text.toUtf8();
    offer.hasText = true;
    return takeOwnership(std::move(offer));
}

bool X11Clipboard::setImage(const core::PixelBuffer& image)
{
    if (!image.isValid())
        return false;
    const auto format = image.format == core::PixelFormat::bgrx8 ? QImage::Format_RGB32 : QImage::Format_RGBA8888;
    const QImage picture(image.bytes.data(), image.width, image.height, image.stride, format);
    Offer offer;
    QBuffer buffer(&offer.png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return false;
    return takeOwnership(std::move(offer));
}

} // namespace tessellon::platform::x11
