// SPDX-License-Identifier: MIT
#include "Platform/X11/X11Clipboard.h"

#include "Platform/X11/X11ClipboardReader.h"
#include "Platform/X11/X11Connection.h"

#include <xcb/xfixes.h>

#include <QBuffer>
#include <QImage>

#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

namespace tessellon::platform::x11 {

namespace {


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
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The reader hears of owners first, so that it knows of every change the event thread does.
    m_reader = std::make_unique<X11ClipboardReader>(*m_fetch, m_ids, m_stopFd);
    if (!m_reader->isSupported() || m_stopFd < 0) {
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
    if (owner && owner->owner != XCB_NONE) {
        m_jobs.push_back(Job{0, owner->owner, XCB_CURRENT_TIME});
        m_lastOwner = owner->owner;
    }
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
    if (m_stopFd >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(m_stopFd, &one, sizeof one);
    }
    if (m_worker.joinable())
        m_worker.join();
    if (m_stopFd >= 0)
        ::close(m_stopFd);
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
        if (notify->owner == XCB_NONE) {
            // The owner went away (or gave the clipboard up) and no one took over: nothing was
            // copied, and what was queued of that owner can no longer be read.
            m_departure = Departure{m_lastOwner, notify->timestamp};
            m_lastOwner = XCB_NONE;
            std::lock_guard lock(m_jobsMutex);
            m_jobs.clear();
            return;
        }
        const auto departure = std::exchange(m_departure, std::nullopt);
        m_lastOwner = notify->owner;
        quint64 change = 0;
        std::optional<Offer> ours;
        {
            std::lock_guard lock(m_mutex);
            change = ++m_changes;
            if (notify->owner == m_x->helperWindow())
                ours = m_offer;
        }
        if (ours) {
            {
                std::lock_guard lock(m_jobsMutex);
                m_jobs.clear();
            }
            ClipboardContent content;
            content.changeCount = change;
            // Ours: what this process copies is its own, not another application's.
            content.pid = ::getpid();
            if (ours->hasText) {
                content.text = QString::fromUtf8(ours->text.left(ClipboardContent::maxTextBytes));
                content.bytes = ours->text.size();
                for (const char* name : clipboardTextTargets)
                    content.types.append(QString::fromLatin1(name));
            } else if (!ours->png.isEmpty()) {
                content.hasImage = true;
                content.bytes = ours->png.size();
                content.types.append(QStringLiteral("image/png"));
            }
            publish(content, notify->owner);
            return;
        }
        {
            std::lock_guard lock(m_jobsMutex);
            // Only the newest owner matters; older reads still queued are dropped.
            m_jobs.clear();
            Job job{change, notify->owner, notify->selection_timestamp};
            job.tookBack = departure && std::uint32_t(notify->timestamp - departure->at) <= takeBackMs;
            job.departed = departure ? departure->owner : 0;
            m_jobs.push_back(job);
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
                for (const char* name : clipboardTextTargets)
                    targets.push_back(m_x->atom(name));
            }
            if (!offer->png.isEmpty())
                targets.push_back(m_x->atom("image/png"));
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                std::uint32_t(targets.size()), targets.data());
            served = true;
        } else {
            const QByteArray* data = nullptr;
            for (const char* name : clipboardTextTargets) {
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
        Job job;
        {
            std::unique_lock lock(m_jobsMutex);
            m_jobsWake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = m_jobs.front();
            m_jobs.pop_front();
        }
        // None when a newer owner overtook this one: its own read is queued.
        auto content = m_reader->read(job.owner, job.since);
        if (!content)
            continue;
        content->changeCount = job.change;
        if (job.tookBack) {
            std::optional<ClipboardContent> left;
            {
                std::lock_guard lock(m_mutex);
                if (job.departed != XCB_NONE && m_currentOwner == job.departed)
                    left = m_current;
            }
            const bool unknown = !left || left->isConcealed;
            // The same offer: the same text, or without text the same formats of the same size.
            const bool same = left && !unknown
                && (left->text ? left->text == content->text
                               : !content->text && !left->types.isEmpty() && left->types == content->types && left->bytes == content->bytes);
            if (same)
                m_reader->rememberManager();
            content->fromManager = content->fromManager || unknown || same;
        }
        publish(std::move(*content), job.owner);
    }
}

void X11Clipboard::publish(ClipboardContent content, std::uint32_t owner)
{
    {
        std::lock_guard lock(m_mutex);
        // A slow read of an older owner never replaces a newer content.
        if (content.changeCount < m_current.changeCount)
            return;
        m_current = std::move(content);
        m_currentOwner = owner;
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

#include "moc_X11Clipboard.cpp"
