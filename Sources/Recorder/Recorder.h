// SPDX-License-Identifier: MIT
#pragma once

#include "Platform/ApplicationSet.h"
#include "TessellonCore/Event.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::platform {
class Defaults;
}

namespace tessellon::recorder {

// Who is in front as the recorder sees it.
struct Context {
    std::optional<std::string> bundle; // application id
    std::optional<std::int32_t> pid;
    std::optional<std::string> window; // title of the focused window
    std::optional<std::string> url;    // address of the front browser tab
    bool privateWindow = false;        // the front browser window is a private one
    bool unchecked = false;            // a supported browser whose address is still being looked up

    friend bool operator==(const Context&, const Context&) = default;
};

// Where the recorder's times come from; tests give their own.
struct RecorderClock {
    std::function<std::int64_t()> nowMs;   // wall clock, ms since 1970, rounded
    std::function<std::uint64_t()> monoNs; // raw monotonic clock, ns

    static RecorderClock system();
};

// The one gate between the recording sources and the activity database: drops events while off,
// drops or blanks them in a private context, redacts secrets, stamps and buffers them, and writes
// batches (200 events, or 2 s after the first) through the writer on a thread of its own, so a busy
// or failing database never holds the main thread. A failed batch stays buffered (the newest
// 10,000 events at most) and is retried every 2 s. Main thread only.
class Recorder : public QObject {
    Q_OBJECT

public:
    // Stores one batch in one transaction; throws (StoreError) when it fails. Runs on the writer thread.
    using Writer = std::function<void(const std::vector<core::Event>&)>;

    static constexpr std::size_t batchSize = 200;
    static constexpr int flushDelayMs = 2000;
    // How late the flush may come after those 2 s, never early: an event that finds the batch due
    // writes it itself, and the timer waits till the end of the tolerance, so a steady stream of
    // events (a switch a second) does not wake the main thread once more for each batch.
    static constexpr int flushToleranceMs = 200;
    static constexpr std::size_t maxBuffered = 10000;
    static constexpr std::int64_t detailKeptMs = 2592000000; // 30 days

    // `databasePath` is the file the writer writes to: the retention pass and the heartbeat's size
    // figure read it; empty leaves both out.
    explicit Recorder(Writer writer, std::filesystem::path databasePath = {}, RecorderClock clock = RecorderClock::system(),
        QObject* parent = nullptr);
    // Waits for the batch being written; events still buffered are lost (call flush() and
    // waitForWrites() first).
    ~Recorder() override;

    // A writer over its own connection to the database at `path`; throws StoreError when it cannot open.
    // Its first write takes in the events a quit set aside beside the store, before its own.
    static Writer storeWriter(const std::filesystem::path& path);
    // Where a quit sets aside the events the store would not take in time: a private store beside it.
    static std::filesystem::path setAsidePath(const std::filesystem::path& database);
    // Keeps the events in the set-aside store of `database`; false when they could not be kept.
    static bool setAside(const std::filesystem::path& database, const std::vector<core::Event>& events);
    // Takes the events still buffered (a write that failed) out of the recorder.
    std::vector<core::Event> takeUnwritten();

    Context context; // kept current by the owner
    platform::ApplicationSet privateBundles;
    std::vector<std::string> privateSites;

    static bool isPrivate(const Context& at, const platform::ApplicationSet& bundles, const std::vector<std::string>& sites);
    bool isPrivate() const { return isPrivate(context, privateBundles, privateSites); }
    bool isOn() const { return m_on; }
    // The wall-clock time events are stamped with now, ms since 1970.
    std::int64_t nowMs() const { return m_clock.nowMs(); }
    std::int64_t eventsThisSession() const { return m_eventsThisSession; }
    const std::optional<std::string>& lastWriteError() const { return m_lastWriteError; }
    std::size_t bufferedCount() const { return m_buffer.size(); }
    const std::filesystem::path& databasePath() const { return m_databasePath; }

    // Turning off records "recorder.pause" first and flushes; turning on records "recorder.resume".
    void setOn(bool on);
    // Buffers one event; false when it was dropped (off, or a private context's kind). `ts` for
    // an event that began earlier, `at` for one that belongs to another moment's context.
    bool record(const core::Event::Kind& kind, core::Event::Payload payload = {}, std::optional<std::int64_t> ts = std::nullopt,
        const std::optional<Context>& at = std::nullopt);
    // Hands the buffer to the writer now (after the batch in flight, when there is one).
    void flush();
    // The same, then calls `done` on the main thread once every event buffered at this call has
    // been written, or its write failed; at once when there is nothing to write.
    void flushThen(std::function<void()> done);
    // Blocks until no batch is in flight, and applies its outcome. For termination and tests.
    void waitForWrites();
    // Records "recorder.heartbeat" with the counts since the last one, process figures and `sources`.
    void heartbeat(const std::map<std::string, std::string>& sources);
    // Flushes, then removes detail older than 30 days on a connection of its own, off the main thread.
    // Errors are ignored: the next pass tries again. While another connection reads an older snapshot
    // the write-ahead log keeps the removed text: emptying it is tried again until it succeeds.
    void forgetOldDetail();
    // Once per installation (the setting "storedSecretsRedacted"), and once more whenever the
    // redaction's rules changed since ("storedSecretsRedactionRules", their digest): rewrites the stored
    // texts through the secret redaction in the background, on its own connection. When a reader of an older
    // snapshot keeps the old texts in the write-ahead log, `recorder` (while it lives) tries again
    // to empty it, as after forgetOldDetail().
    // The rewrite goes in short batches, each committed, so the recorder's writes wait for one at
    // most, and it remembers how far it got; a later call goes on from there. A store held by
    // another connection is waited for: the pass ends in the launch that began it unless stopped.
    static void redactStoredSecretsOnce(platform::Defaults& defaults, const std::filesystem::path& databasePath,
        Recorder* recorder = nullptr);
    // Stops a rewrite that runs, within a batch, and keeps where it got to in its settings. For
    // quitting, on the main thread.
    static void stopStoredTextRewrite();

signals:
    // lastWriteError() changed.
    void writeErrorChanged();
    // isOn() changed.
    void switched();

private:
    struct Writing;
    struct Batch;

    void startTimer();
    // Whether a batch is in flight (one written that nobody waited for is let go).
    bool writing();
    // The batch in flight is handed back to the main thread once written.
    void awaitInFlight();
    void emptyLogLater();
    void finishWrite(const std::shared_ptr<Batch>& batch);
    // A text of the context as stored; the redaction of the few texts seen last is kept (the user
    // goes back and forth between a few windows), and shared by the events that carry it.
    struct RedactedText {
        std::string text;
        core::SharedText redacted;
    };
    static constexpr std::size_t redactionsKept = 8;
    static std::optional<core::SharedText> redacted(std::vector<RedactedText>& kept, const std::optional<std::string>& text);

    Writer m_writer;
    std::filesystem::path m_databasePath;
    RecorderClock m_clock;
    bool m_on = true;
    std::int64_t m_eventsThisSession = 0;
    std::optional<std::string> m_lastWriteError;
    std::vector<core::Event> m_buffer;
    std::map<std::string, std::int64_t, std::less<>> m_counts;
    QTimer m_flushTimer;
    std::uint64_t m_flushTimerStarted = 0; // the monotonic clock then, ns
    bool m_flushAgain = false;
    std::shared_ptr<Batch> m_inFlight;
    std::vector<std::function<void()>> m_afterWrite; // run once the batch in flight is done
    std::uint64_t m_batches = 0; // batches handed to the writer so far
    // Flushes waiting for the batch of that number to be done.
    std::vector<std::pair<std::uint64_t, std::function<void()>>> m_flushed;
    std::unique_ptr<Writing> m_writing;
    // Tries to empty the database's log again, waiting longer after each failed try.
    QTimer m_logTimer;
    int m_logDelayMs = 0;
    // The redactions of the context's last few titles and addresses, the latest first.
    std::vector<RedactedText> m_windows, m_urls;
};

} // namespace tessellon::recorder
