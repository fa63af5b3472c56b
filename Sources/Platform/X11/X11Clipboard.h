// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/Clipboard.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tessellon::platform {
class ApplicationIds;
}

namespace tessellon::platform::x11 {

class X11ClipboardReader;
class X11Connection;

// CLIPBOARD through XFixes owner notifications. Each change is read on a worker thread with a
// connection of its own (X11ClipboardReader says how an owner is distrusted), so an owner that
// never answers delays nothing but its own content; only the newest owner is read, and a read
// overtaken by a newer owner is dropped. An owner that goes away without another taking over
// is no change. While we own the clipboard, requests are served on the event thread.
// An owner that takes the clipboard right after another left (within takeBackMs) and offers what
// that one offered is a clipboard manager taking it back: its copy is a manager's, and so are its
// later ones. One that takes it right after an owner whose content was never read, or was a
// secret, may be offering that again: its copy is a manager's too.
// Connections: two of its own, one with its event thread (owner notices, serving other clients
// without delay) and one for the worker's reads, whose events (the owner's answers) it reads itself.
class X11Clipboard final : public Clipboard {
    Q_OBJECT

public:
    // `ids` must outlive the clipboard.
    explicit X11Clipboard(const ApplicationIds& ids, QObject* parent = nullptr);
    ~X11Clipboard() override;

    bool isSupported() const override;
    ClipboardContent current() const override;
    bool setText(const QString& text) override;
    bool setImage(const core::PixelBuffer& image) override;

    // How soon after an owner left a new one counts as taking the clipboard back.
    static constexpr std::uint32_t takeBackMs = 2000;

private:
    struct Offer {
        QByteArray text; // UTF-8
        QByteArray png;
        bool hasText = false;
    };

    void handle(void* event);
    void serve(const void* request);
    struct Job {
        quint64 change = 0;
        std::uint32_t owner = 0;
        std::uint32_t since = 0; // when the owner took the clipboard; 0: not known
        bool tookBack = false;   // right after `departed` left
        std::uint32_t departed = 0;
    };

    void fetchLoop();
    bool takeOwnership(Offer offer);
    void publish(ClipboardContent content, std::uint32_t owner);

    const ApplicationIds& m_ids;
    std::unique_ptr<X11Connection> m_x;     // notifications and serving
    std::unique_ptr<X11Connection> m_fetch; // worker thread only
    std::unique_ptr<X11ClipboardReader> m_reader;
    int m_stopFd = -1; // readable once the worker should stop waiting for owners
    std::optional<std::uint8_t> m_fixesEvent;

    mutable std::mutex m_mutex;
    ClipboardContent m_current;
    quint64 m_changes = 0;
    std::optional<Offer> m_offer; // while we own the clipboard
    std::uint32_t m_currentOwner = 0; // whose content m_current is

    // Event thread only: the owner last heard of, and when it left and who it was, while no one
    // has taken over.
    std::uint32_t m_lastOwner = 0;
    struct Departure {
        std::uint32_t owner = 0;
        std::uint32_t at = 0; // server time
    };
    std::optional<Departure> m_departure;

    std::mutex m_jobsMutex;
    std::condition_variable m_jobsWake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace tessellon::platform::x11
