// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/ApplicationSet.h"
#include "Platform/WindowTracker.h"
#include "Screen/BandedReading.h"
#include "Screen/TextRecognizer.h"
#include "TessellonCore/Event.h"
#include "TessellonCore/FrameSignature.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessellon::platform {
class Accessibility;
class KeyboardGrab;
class ScreenCapture;
class WindowTracker;
} // namespace tessellon::platform

namespace tessellon::screen {

// When the screen-text source reads: this long after a change of context, and this long after its
// last reading.
struct ScreenTextTiming {
    std::chrono::milliseconds settle{5000};
    std::chrono::milliseconds periodic{60000};
};

// The recorder's screen-text source: reads the text of the front application's front window 5 s
// after a change of context and every 60 s otherwise, and hands each reading to the sink as a
// "screenshot" event. A window whose picture has not changed since its last reading is not read
// again. The picture never leaves the source; the text is redacted and at most 20,000 characters.
// What a window's last reading found in each band of lines is kept in memory, never stored, so a
// changed window recognises only its new lines (BandedReading); it is forgotten when the window
// goes or may not be read, when the privacy rules change, and whenever reading is not allowed.
//
// Nothing is read while a password field has the keyboard focus or another program holds the
// keyboard, nor from a private application, a private site, a private browser window, a window
// naming a secrets file, or this program; nor while the focus cannot be told in time. The window
// read must be the one the context describes (its title), with no private window over it; that is
// decided on the window actually picked, again once its picture is taken, and the reading is kept
// only if the same window may still be read when it ends. The main
// thread only decides from what it holds (permission, context, privacy) and hands the reading to a
// worker thread of the source: the focus query, the keyboard probe, the window list, the capture,
// its signature and the recognition run there, one reading at a time; a reading that falls due
// meanwhile is dropped. The accessibility, the keyboard probe, the window tracker's windows() and
// the capture are therefore used from that thread. Lives on the main thread; the callbacks are
// called there.
class ScreenTextSource : public QObject {
    Q_OBJECT

public:
    // Who is in front as the recorder sees it.
    struct Context {
        std::string appBundle; // the application id
        std::int32_t pid = 0;
        std::optional<std::string> window; // its title
        std::optional<std::string> url;    // a browser's address
        bool privateWindow = false;        // a private browser window
    };

    // The context to read in, or none when reading the screen is not allowed now (recording off,
    // the user away, a private context). Until one is set nothing is read.
    using AllowedContext = std::function<std::optional<Context>()>;
    // Receives each reading: kind "screenshot"; ts (wall clock at the capture's start), mono (the
    // raw monotonic clock then), bootID, appBundle, pid, window and url of the context; payload
    // "reason" ("switch", "return" or "periodic"), "ocr_text" and "v" 1.
    using Sink = std::function<void(core::Event)>;

    struct Facilities {
        platform::WindowTracker& windows;
        platform::ScreenCapture& capture;
        platform::Accessibility* accessibility = nullptr; // tells a focused password field
        platform::KeyboardGrab* keyboardGrab = nullptr;   // tells another program's keyboard grab
    };

    struct Privacy {
        platform::ApplicationSet apps;  // the private applications
        std::vector<std::string> sites; // host names; their subdomains count too
    };

    using Timing = ScreenTextTiming;

    static constexpr std::size_t maxCharacters = 20000;
    static constexpr std::size_t maxSignatures = 50;
    // A picture's longer side at most, and its scale at most, for recognition.
    static constexpr int longestSide = 1280;

    ScreenTextSource(Facilities facilities, std::unique_ptr<TextRecognizer> recognizer, Timing timing = {}, QObject* parent = nullptr);
    // Waits for a reading under way to finish; it is then dropped.
    ~ScreenTextSource() override;

    void setAllowedContext(AllowedContext allowed) { m_allowed = std::move(allowed); }
    void setSink(Sink sink) { m_sink = std::move(sink); }
    // Forgets every window's lines: a window may have become private.
    void setPrivacy(Privacy privacy);

    // Starts the periodic readings and removes the old shots folder (nothing is written there).
    void start(const std::string& oldShotsFolder = {});
    // A reading with this reason after the settle time; a later change within it replaces it.
    void contextChanged(const QString& reason);
    // A reading now, as the timers start one.
    void read(const QString& reason);

    bool isBusy() const { return m_busy; }
    // Whether the lines of this window's last reading are kept for its next one.
    bool remembersLinesOf(quint64 window) const { return m_lines.contains(window); }
    // The picture size for recognition of a window this size: the longer side at most
    // longestSide, and never more than twice the window's size.
    static std::pair<int, int> pictureSize(int width, int height);

signals:
    // A reading ended: reported, found unchanged, without text, failed, or skipped on the worker
    // (secure input, no window).
    void readingEnded();

private:
    enum class Skip { none, secureInput, noWindow, otherWindow };
    struct Outcome {
        Skip skipped = Skip::none;
        quint64 window = 0;
        std::int64_t ts = 0;    // wall clock at the capture's start
        std::uint64_t mono = 0; // the raw monotonic clock then
        bool captured = false;
        bool changed = false;
        core::FrameSignature signature;
        std::string text;
        std::shared_ptr<const BandedReading::Memory> lines;
        std::optional<std::vector<quint64>> listed; // the windows on screen, when they were asked for
    };
    using LineMemory = std::unordered_map<quint64, std::shared_ptr<const BandedReading::Memory>>;

    bool secureInput() const;
    bool isPrivate(const Context& context) const;
    static std::optional<platform::WindowInfo> windowToRead(const QList<platform::WindowInfo>& windows, std::int32_t pid);
    // Whether the window picked for the context is the one the context describes, not private, and
    // not under a private window.
    static bool mayRead(const platform::WindowInfo& window, const QList<platform::WindowInfo>& windows,
        const Context& context, const Privacy& privacy);
    static bool sameWindow(const Context& a, const Context& b);
    // On the worker: the picture, decided on again once taken, its signature and its text.
    void capture(const platform::WindowInfo& window, const Context& context, const Privacy& privacy, const LineMemory& lines,
        Outcome& outcome);
    void finish(const Context& context, const QString& reason, Outcome outcome);

    Facilities m_facilities;
    std::shared_ptr<TextRecognizer> m_recognizer;
    Timing m_timing;
    AllowedContext m_allowed;
    Sink m_sink;
    Privacy m_privacy;
    QTimer m_settle;
    QTimer m_periodic;
    QString m_settleReason;
    std::unordered_map<quint64, core::FrameSignature> m_last;
    // A reading takes a copy, so this may be cleared while one runs.
    LineMemory m_lines;
    bool m_busy = false;
    std::string m_bootID;
    QThreadPool m_worker;
};

} // namespace tessellon::screen
