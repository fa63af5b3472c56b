// SPDX-License-Identifier: MIT
#include "Screen/ScreenTextSource.h"

#include "Platform/Accessibility.h"
#include "Platform/KeyboardGrab.h"
#include "Platform/ScreenCapture.h"
#include "Platform/WindowTracker.h"
#include "Screen/BandedReading.h"
#include "TessellonCore/BootID.h"
#include "TessellonCore/Graphemes.h"
#include "TessellonCore/PrivateSites.h"
#include "TessellonCore/Secrets.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace tessellon::screen {

Q_LOGGING_CATEGORY(screenshots, "screenshots")

namespace {

// Windows this narrow or low hold no text worth reading (palettes, tool tips, docks).
constexpr int minimumSide = 100;

std::uint64_t monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return std::uint64_t(now.tv_sec) * 1000000000u + std::uint64_t(now.tv_nsec);
}

} // namespace

ScreenTextSource::ScreenTextSource(Facilities facilities, std::unique_ptr<TextRecognizer> recognizer, Timing timing, QObject* parent)
    : QObject(parent)
    , m_facilities(facilities)
    , m_recognizer(std::move(recognizer))
    , m_timing(timing)
    , m_bootID(core::bootID())
{
    m_worker.setMaxThreadCount(1);
    // The worker stays while readings come at least once a minute, so the language data stays loaded.
    m_worker.setExpiryTimeout(-1);
    m_settle.setSingleShot(true);
    m_settle.setTimerType(Qt::CoarseTimer);
    m_periodic.setTimerType(Qt::CoarseTimer);
    connect(&m_settle, &QTimer::timeout, this, [this] { read(m_settleReason); });
    connect(&m_periodic, &QTimer::timeout, this, [this] { read(QStringLiteral("periodic")); });
}

ScreenTextSource::~ScreenTextSource()
{
    m_worker.waitForDone();
}

std::pair<int, int> ScreenTextSource::pictureSize(int width, int height)
{
    const int longer = std::max(width, height);
    if (longer <= 0)
        return {0, 0};
    const double scale = std::min(double(longestSide) / double(longer), 2.0);
    return {int(double(width) * scale), int(double(height) * scale)};
}

void ScreenTextSource::start(const std::string& oldShotsFolder)
{
    m_periodic.start(m_timing.periodic);
    if (!oldShotsFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(oldShotsFolder, ignored);
    }
}

void ScreenTextSource::contextChanged(const QString& reason)
{
    if (const auto context = m_allowed ? m_allowed() : std::nullopt; !context || isPrivate(*context))
        m_lines.clear();
    m_settleReason = reason;
    m_settle.start(m_timing.settle);
}

void ScreenTextSource::setPrivacy(Privacy privacy)
{
    m_privacy = std::move(privacy);
    m_lines.clear();
}

bool ScreenTextSource::secureInput() const
{
    // A focus that cannot be told in time counts as a password field: nothing is read then.
    if (m_facilities.accessibility && m_facilities.accessibility->passwordFocused() != false)
        return true;
    return m_facilities.keyboardGrab && m_facilities.keyboardGrab->heldByAnother();
}

bool ScreenTextSource::isPrivate(const Context& context) const
{
    return context.privateWindow || m_privacy.apps.contains(context.appBundle)
        || core::isPrivateSite(context.url, m_privacy.sites) || (context.window && core::showsSecretsFile(*context.window));
}

std::optional<platform::WindowInfo> ScreenTextSource::windowToRead(const QList<platform::WindowInfo>& windows, std::int32_t pid)
{
    // Front-most first: the application's front window that is big enough to hold text.
    for (const auto& window : windows) {
        if (window.pid == pid && !window.isOwn && window.frame.width() > minimumSide && window.frame.height() > minimumSide)
            return window;
    }
    return std::nullopt;
}

bool ScreenTextSource::mayRead(const platform::WindowInfo& window, const QList<platform::WindowInfo>& windows,
    const Context& context, const Privacy& privacy)
{
    const std::string title = window.title.toStdString();
    // As the recorder and the tool server decide it.
    const auto isPrivateWindow = [&](const platform::WindowInfo& other) {
        return !other.isOwn
            && (privacy.apps.contains(other.applicationId)
                || core::windowPrivacy(other.applicationId.toStdString(), other.title.toStdString(), other.privateBrowsing)
                    == core::WindowPrivacy::privateWindow);
    };
    // The window the decision was made on (another window of the same process, a private browser
    // window say, may have come to the front since), and nothing private about it.
    if (title != context.window.value_or(std::string()) || isPrivateWindow(window) || core::showsSecretsFile(title))
        return false;
    // Nor a private window over it, which a capture without compositing would picture: as in
    // whole-screen pictures, a browser window's address is unread there, so while private sites are
    // set any browser may show one.
    const auto mayBePrivate = [&](const platform::WindowInfo& other) {
        if (isPrivateWindow(other))
            return true;
        const auto family = core::browserFamily(other.applicationId.toStdString());
        return family != core::BrowserFamily::none
            && (!privacy.sites.empty()
                || core::windowPrivacy(other.applicationId.toStdString(), other.title.toStdString(), other.privateBrowsing)
                    != core::WindowPrivacy::normal);
    };
    for (const auto& other : windows) {
        if (other.id == window.id)
            return true;
        if (other.frame.intersects(window.frame) && mayBePrivate(other))
            return false;
    }
    return true;
}

void ScreenTextSource::read(const QString& reason)
{
    if (m_busy)
        return;
    if (!m_facilities.capture.isSupported()) {
        qCDebug(screenshots, "skip: no screen recording permission");
        return;
    }
    const auto context = m_allowed ? m_allowed() : std::nullopt;
    if (!context || context->pid <= 0 || context->pid == ::getpid() || isPrivate(*context)) {
        qCDebug(screenshots, "skip: not allowed");
        m_lines.clear();
        return;
    }
    m_busy = true;

    // Everything that waits on another process stays off the main thread: the focus query, the
    // keyboard probe and the window list (each a round trip), the capture and the recognition.
    // `m_last` changes only in finish(), never while this runs.
    m_worker.start([this, context = *context, reason, privacy = m_privacy, lines = m_lines] {
        // Background work: the worker gives way to the user's programs and to our own GUI thread.
        static thread_local const bool lowered = ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10) == 0;
        Q_UNUSED(lowered);
        Outcome outcome;
        if (secureInput()) {
            outcome.skipped = Skip::secureInput;
        } else {
            const auto windows = m_facilities.windows.windows();
            outcome.listed.emplace();
            for (const auto& listed : windows)
                outcome.listed->push_back(listed.id);
            const auto window = windowToRead(windows, context.pid);
            if (!window) {
                outcome.skipped = Skip::noWindow;
            } else {
                outcome.window = window->id;
                if (mayRead(*window, windows, context, privacy))
                    capture(*window, context, privacy, lines, outcome);
                else
                    outcome.skipped = Skip::otherWindow;
            }
        }
        // Always by way of the event loop, so a reading never ends inside read(). The destructor
        // waits for this job, and a queued call to a destroyed source is dropped.
        QMetaObject::invokeMethod(this, [this, context, reason, outcome = std::move(outcome)]() mutable {
            finish(context, reason, std::move(outcome));
        }, Qt::QueuedConnection);
    });
}

void ScreenTextSource::capture(const platform::WindowInfo& window, const Context& context, const Privacy& privacy,
    const LineMemory& lines, Outcome& outcome)
{
    // The periodic reading comes a full interval after this one starts.
    QMetaObject::invokeMethod(this, [this] { m_periodic.start(m_timing.periodic); }, Qt::QueuedConnection);
    outcome.ts = std::llround(double(QDateTime::currentMSecsSinceEpoch()));
    outcome.mono = monotonicNow();
    auto picture = m_facilities.capture.captureWindow(window.id);
    if (!picture || !picture->isValid())
        return;
    // Decided again on what is in front now: a switch while the picture was taken may have put a
    // private window over it, or another page into it.
    const auto windows = m_facilities.windows.windows();
    const auto still = windowToRead(windows, context.pid);
    if (!still || still->id != window.id || still->title != window.title || !mayRead(*still, windows, context, privacy)) {
        outcome.skipped = Skip::otherWindow;
        return;
    }
    outcome.captured = true;
    outcome.signature = core::FrameSignature(*picture);
    const auto previous = m_last.find(window.id);
    outcome.changed = previous == m_last.end() || outcome.signature.differs(previous->second);
    if (outcome.changed && m_recognizer) {
        const auto known = lines.find(window.id);
        BandedReading reading = BandedReading::read(*m_recognizer, *picture, known == lines.end() ? nullptr : known->second.get());
        // Redacted as a whole: a key block spans lines.
        const std::string text = core::redactRecognizedText(reading.text);
        outcome.text = std::string(core::Graphemes::prefix(text, maxCharacters));
        outcome.lines = std::move(reading.memory);
    }
}

bool ScreenTextSource::sameWindow(const Context& a, const Context& b)
{
    return a.appBundle == b.appBundle && a.pid == b.pid && a.window == b.window && a.url == b.url;
}

void ScreenTextSource::finish(const Context& context, const QString& reason, Outcome outcome)
{
    m_busy = false;
    if (outcome.listed) {
        // The lines of windows that are gone go with them.
        std::erase_if(m_lines, [&](const auto& entry) {
            return std::find(outcome.listed->begin(), outcome.listed->end(), entry.first) == outcome.listed->end();
        });
    }
    if (outcome.skipped == Skip::secureInput) {
        qCDebug(screenshots, "skip: secure input");
    } else if (outcome.skipped == Skip::noWindow) {
        qCDebug(screenshots, "skip: no window for %d", int(context.pid));
    } else if (outcome.skipped == Skip::otherWindow) {
        qCDebug(screenshots, "skip: window %llu is not the one allowed", static_cast<unsigned long long>(outcome.window));
        m_lines.erase(outcome.window);
    } else if (!outcome.captured) {
        qCWarning(screenshots, "capture: window %llu not shareable", static_cast<unsigned long long>(outcome.window));
    } else if (const auto now = m_allowed ? m_allowed() : std::nullopt; outcome.changed && (!now || !sameWindow(*now, context) || isPrivate(*now))) {
        // The reading ends well after its picture was taken: it is kept only while the same window
        // may still be read. Its signature is not kept either, so the window is read again later.
        qCDebug(screenshots, "skip: window %llu left the front while it was read", static_cast<unsigned long long>(outcome.window));
        m_lines.erase(outcome.window);
    } else if (outcome.changed) {
        // Stored before the text counts, so a window without text is not read again until it changes.
        if (m_last.size() >= maxSignatures) {
            m_last.clear();
            m_lines.clear();
        }
        m_last[outcome.window] = std::move(outcome.signature);
        if (outcome.lines)
            m_lines[outcome.window] = std::move(outcome.lines);
        else
            m_lines.erase(outcome.window);
        if (!outcome.text.empty() && m_sink) {
            core::Event event;
            event.ts = outcome.ts;
            event.mono = outcome.mono;
            event.bootID = m_bootID;
            event.kind = core::Event::Kind::screenshot;
            event.appBundle = context.appBundle;
            event.pid = context.pid;
            event.window = context.window;
            event.url = context.url;
            event.payload = {{"reason", core::JSONValue(reason.toStdString())}, {"ocr_text", core::JSONValue(std::move(outcome.text))},
                {"v", core::JSONValue(1)}};
            m_sink(std::move(event));
        }
    }
    emit readingEnded();
}

} // namespace tessellon::screen

#include "moc_ScreenTextSource.cpp"
