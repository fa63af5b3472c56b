// SPDX-License-Identifier: MIT
#include "Recorder/Recorder.h"

#include "Platform/Defaults.h"
#include "Platform/LongWork.h"
#include "Recorder/ProcessStats.h"
#include "TessellonCore/BootID.h"
#include "TessellonCore/EventStore.h"
#include "TessellonCore/PrivateSites.h"
#include "TessellonCore/RedactionVersion.h"
#include "TessellonCore/Secrets.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

namespace tessellon::recorder {

namespace {

Q_LOGGING_CATEGORY(lcRecorder, "sh.tessellon.app.recorder")

// Waits between tries to empty the log while another connection reads: doubling, up to a minute.
constexpr int firstLogRetryMs = 500;
constexpr int lastLogRetryMs = 60000;

constexpr std::string_view droppedWhenPrivate[] = {"window.", "browser.", "input.", "clipboard.", "screenshot"};
const char* const redactedKey = "storedSecretsRedacted";
// The rules the stored text last went through (the digest of the redaction's sources): when they
// change, text stored before is rewritten once more. Earlier releases kept a number here.
const char* const redactionRulesKey = "storedSecretsRedactionRules";
// How far a rewrite that was stopped got (the last event id done), and by which rules.
const char* const redactionProgressKey = "storedSecretsRedactionUpTo";
const char* const redactionProgressRulesKey = "storedSecretsRedactionUpToRules";
// Pauses before a busy store is tried again: doubling, up to the store's own busy time-out.
constexpr std::chrono::milliseconds firstBusyPause{50};
constexpr std::chrono::milliseconds lastBusyPause{2000};

QString redactionRules()
{
    const std::string_view version = core::redactionRulesVersion();
    return QString::fromLatin1(version.data(), qsizetype(version.size()));
}

bool byTheseRules(const platform::Defaults& defaults, const char* key)
{
    const QVariant stored = defaults.value(QString::fromLatin1(key));
    return stored.typeId() == QMetaType::QString && stored.toString() == redactionRules();
}

void redactStrings(core::JSONValue& value)
{
    if (const auto* text = value.string()) {
        if (!core::mayHoldSecrets(*text))
            return;
        auto redacted = core::redactSecrets(*text);
        if (redacted != *text)
            value = core::JSONValue(std::move(redacted));
    } else if (auto* array = value.array()) {
        for (auto& element : *array)
            redactStrings(element);
    } else if (auto* object = value.object()) {
        for (auto& [key, member] : *object)
            redactStrings(member);
    }
}

} // namespace

RecorderClock RecorderClock::system()
{
    return {
        [] {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::system_clock::now().time_since_epoch()).count();
            return (us + (us >= 0 ? 500 : -500)) / 1000;
        },
        [] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC_RAW, &now);
            return std::uint64_t(now.tv_sec) * 1000000000u + std::uint64_t(now.tv_nsec);
        },
    };
}

// One batch handed to the writer thread, and what came of it.
struct Recorder::Batch {
    std::uint64_t number = 0;
    std::vector<core::Event> events;
    bool done = false;
    std::optional<std::string> error;
    // The outcome goes back to the main thread: something waits for it, or the write failed. A
    // batch written that nobody waits for wakes nobody.
    bool wanted = false;
};

// The writer thread: one batch at a time.
struct Recorder::Writing {
    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<Batch> next;
    bool stopping = false;
    std::thread thread;
};

Recorder::Recorder(Writer writer, std::filesystem::path databasePath, RecorderClock clock, QObject* parent)
    : QObject(parent)
    , m_writer(std::move(writer))
    , m_databasePath(std::move(databasePath))
    , m_clock(std::move(clock))
    , m_writing(std::make_unique<Writing>())
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setTimerType(Qt::PreciseTimer);
    m_flushTimer.setInterval(flushDelayMs + flushToleranceMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &Recorder::flush);
    m_logTimer.setSingleShot(true);
    m_logTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_logTimer, &QTimer::timeout, this, [this] {
        (void)QtConcurrent::run(&platform::longWork(), [path = m_databasePath, self = QPointer<Recorder>(this), ticket = core::EventStore::workTicket()] {
            bool emptied = false;
            try {
                core::EventStore store(path);
                store.belongTo(ticket);
                emptied = store.emptyLog();
            } catch (const std::exception& failure) {
                qCInfo(lcRecorder) << "emptying the database's log failed:" << failure.what();
            }
            // Through the application object: the recorder may be gone; self is read on the main thread only.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, emptied] {
                if (!self)
                    return;
                if (emptied)
                    self->m_logDelayMs = 0;
                else
                    self->emptyLogLater();
            }, Qt::QueuedConnection);
        });
    });

    m_writing->thread = std::thread([writing = m_writing.get(), writer = m_writer, self = QPointer<Recorder>(this)] {
        for (;;) {
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock lock(writing->mutex);
                writing->wake.wait(lock, [&] { return writing->stopping || writing->next; });
                if (!writing->next)
                    return;
                batch = writing->next;
            }
            std::optional<std::string> error;
            try {
                writer(batch->events);
            } catch (const core::StoreError& failure) {
                error = failure.description;
            } catch (const std::exception& failure) {
                error = failure.what();
            } catch (...) {
                error = "append: unknown failure";
            }
            bool handBack = false;
            std::vector<core::Event> written; // let go here: only a failed batch is kept
            {
                std::lock_guard lock(writing->mutex);
                batch->error = std::move(error);
                batch->done = true;
                writing->next.reset();
                // A failed batch goes back to be kept for the retry.
                batch->wanted = batch->wanted || batch->error;
                handBack = batch->wanted;
                if (!handBack)
                    written.swap(batch->events);
            }
            writing->wake.notify_all();
            // self is only read here, never dereferenced off the main thread: the queued call
            // is dropped by Qt when the recorder is gone.
            if (handBack) {
                QMetaObject::invokeMethod(self.data(), [self, batch] {
                    if (self)
                        self->finishWrite(batch);
                }, Qt::QueuedConnection);
            }
        }
    });
    pthread_setname_np(m_writing->thread.native_handle(), "recorder writer");
}

Recorder::~Recorder()
{
    waitForWrites();
    {
        std::lock_guard lock(m_writing->mutex);
        m_writing->stopping = true;
    }
    m_writing->wake.notify_all();
    m_writing->thread.join();
}

Recorder::Writer Recorder::storeWriter(const std::filesystem::path& path)
{
    auto store = std::make_shared<core::EventStore>(path);
    // The session's last events are written as it ends, whatever else is stopped then.
    store->keepThroughInterruptions();
    auto takenIn = std::make_shared<bool>(false);
    return [store, takenIn, aside = setAsidePath(path)](const std::vector<core::Event>& events) {
        // Older than anything this launch records: taken in first, once the store takes writes.
        if (!*takenIn) {
            std::error_code error;
            if (std::filesystem::exists(aside, error)) {
                std::vector<core::Event> kept;
                {
                    core::EventStore from(aside);
                    from.keepThroughInterruptions();
                    kept = from.events(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
                }
                store->append(kept);
                for (const char* suffix : {"", "-wal", "-shm"})
                    std::filesystem::remove(aside.string() + suffix, error);
            }
            *takenIn = true;
        }
        store->append(events);
    };
}

std::filesystem::path Recorder::setAsidePath(const std::filesystem::path& database)
{
    return database.parent_path() / ("unwritten-" + database.filename().string());
}

bool Recorder::setAside(const std::filesystem::path& database, const std::vector<core::Event>& events)
{
    try {
        core::EventStore aside(setAsidePath(database));
        aside.keepThroughInterruptions();
        aside.append(events);
        return true;
    } catch (const std::exception& failure) {
        qCWarning(lcRecorder) << "the last events could not be set aside either:" << failure.what();
        return false;
    }
}

std::vector<core::Event> Recorder::takeUnwritten()
{
    m_flushTimer.stop();
    return std::exchange(m_buffer, {});
}

bool Recorder::isPrivate(const Context& at, const platform::ApplicationSet& bundles, const std::vector<std::string>& sites)
{
    return at.privateWindow || at.unchecked || (at.bundle && bundles.contains(*at.bundle)) || core::isPrivateSite(at.url, sites);
}

std::optional<core::SharedText> Recorder::redacted(std::vector<RedactedText>& kept, const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const RedactedText& each) { return each.text == *text; });
    if (found != kept.end()) {
        std::rotate(kept.begin(), found, found + 1);
        return kept.front().redacted;
    }
    if (kept.size() >= redactionsKept)
        kept.pop_back();
    kept.insert(kept.begin(), RedactedText{*text, core::SharedText(core::redactSecrets(*text))});
    return kept.front().redacted;
}

bool Recorder::record(const core::Event::Kind& kind, core::Event::Payload payload, std::optional<std::int64_t> ts,
    const std::optional<Context>& at)
{
    if (!m_on)
        return false;
    const Context& stamp = at ? *at : context;
    core::Event event;
    event.kind = kind;
    if (isPrivate(stamp, privateBundles, privateSites)) {
        for (const auto prefix : droppedWhenPrivate) {
            if (std::string_view(kind.rawValue).substr(0, prefix.size()) == prefix)
                return false;
        }
        if (kind == core::Event::Kind::appActivate) {
            event.kind = core::Event::Kind::privateActive;
            payload.clear();
        }
    } else {
        event.appBundle = stamp.bundle;
        event.pid = stamp.pid;
        event.window = redacted(m_windows, stamp.window);
        event.url = redacted(m_urls, stamp.url);
    }
    for (auto& [key, value] : payload.members())
        redactStrings(value);
    payload.members().try_emplace("v", 1);
    event.payload = std::move(payload);

    const std::int64_t now = m_clock.nowMs();
    event.ts = ts.value_or(now);
    const std::uint64_t age = std::uint64_t(std::max<std::int64_t>(0, now - event.ts)) * 1000000u;
    const std::uint64_t mono = m_clock.monoNs();
    // A time from before this boot has no monotonic reading: it gets the start of the clock.
    event.mono = age <= mono ? mono - age : 0;
    event.bootID = core::bootID();

    ++m_counts[event.kind.rawValue.str()];
    ++m_eventsThisSession;
    m_buffer.push_back(std::move(event));
    // While writes fail only the retry timer writes again, not every new event.
    if (m_buffer.size() >= batchSize && !m_lastWriteError)
        flush();
    else if (m_flushTimer.isActive() && mono - m_flushTimerStarted >= std::uint64_t(flushDelayMs) * 1000000u)
        flush();
    if (!m_flushTimer.isActive())
        startTimer();
    return true;
}

void Recorder::startTimer()
{
    m_flushTimerStarted = m_clock.monoNs();
    m_flushTimer.start();
}

bool Recorder::writing()
{
    if (!m_inFlight)
        return false;
    {
        std::lock_guard lock(m_writing->mutex);
        if (!m_inFlight->done || m_inFlight->wanted)
            return true;
    }
    // Written, and nothing waited for it: there is nothing more to do with it.
    m_inFlight.reset();
    return false;
}

void Recorder::awaitInFlight()
{
    bool handedBack = true;
    {
        std::lock_guard lock(m_writing->mutex);
        handedBack = !m_inFlight->done || m_inFlight->wanted;
        m_inFlight->wanted = true;
    }
    // Written meanwhile without being handed back: its outcome is taken here, as the writer would have.
    if (!handedBack) {
        QMetaObject::invokeMethod(this, [this, batch = m_inFlight] { finishWrite(batch); }, Qt::QueuedConnection);
    }
}

void Recorder::flush()
{
    m_flushTimer.stop();
    if (m_buffer.empty())
        return;
    if (writing()) {
        m_flushAgain = true;
        awaitInFlight();
        return;
    }
    m_flushAgain = false;
    auto batch = std::make_shared<Batch>();
    batch->number = ++m_batches;
    // A flush waits for it, or a success after a failure clears the error.
    batch->wanted = !m_flushed.empty() || m_lastWriteError.has_value();
    batch->events.swap(m_buffer);
    m_buffer.reserve(batchSize);
    m_inFlight = batch;
    {
        std::lock_guard lock(m_writing->mutex);
        m_writing->next = batch;
    }
    m_writing->wake.notify_all();
}

void Recorder::flushThen(std::function<void()> done)
{
    flush();
    if (!writing()) {
        done();
        return;
    }
    // What is still buffered now goes with the batch after the one in flight.
    m_flushed.emplace_back(m_inFlight->number + (m_buffer.empty() ? 0 : 1), std::move(done));
    awaitInFlight();
}

void Recorder::waitForWrites()
{
    // A finished write may hand the events that waited for it to the writer at once.
    while (const auto batch = m_inFlight) {
        {
            std::unique_lock lock(m_writing->mutex);
            m_writing->wake.wait(lock, [&] { return batch->done; });
        }
        finishWrite(batch);
    }
}

void Recorder::finishWrite(const std::shared_ptr<Batch>& batch)
{
    if (batch != m_inFlight)
        return;
    m_inFlight.reset();
    for (auto& then : std::exchange(m_afterWrite, {}))
        then();
    std::vector<std::function<void()>> written;
    std::erase_if(m_flushed, [&](auto& waiting) {
        if (waiting.first > batch->number)
            return false;
        written.push_back(std::move(waiting.second));
        return true;
    });
    for (auto& done : written)
        done();
    if (!batch->error) {
        if (m_lastWriteError) {
            m_lastWriteError.reset();
            emit writeErrorChanged();
        }
        if (m_flushAgain || m_buffer.size() >= batchSize)
            flush();
        else if (!m_buffer.empty() && !m_flushTimer.isActive())
            startTimer();
        return;
    }
    // Kept for the retry, older events first; the oldest go beyond the cap.
    auto& events = batch->events;
    events.insert(events.end(), std::make_move_iterator(m_buffer.begin()), std::make_move_iterator(m_buffer.end()));
    if (events.size() > maxBuffered)
        events.erase(events.begin(), events.end() - std::ptrdiff_t(maxBuffered));
    m_buffer = std::move(events);
    m_flushAgain = false;
    const bool changed = m_lastWriteError != batch->error;
    m_lastWriteError = batch->error;
    qCWarning(lcRecorder) << "writing activity failed:" << QString::fromStdString(*batch->error);
    startTimer();
    if (changed)
        emit writeErrorChanged();
}

void Recorder::setOn(bool on)
{
    if (on == m_on)
        return;
    if (!on) {
        record(core::Event::Kind::recorderPause, {{"reason", "off"}});
        m_on = false;
        flush();
        emit switched();
        return;
    }
    m_on = true;
    record(core::Event::Kind::recorderResume, {{"reason", "on"}});
    emit switched();
}

void Recorder::heartbeat(const std::map<std::string, std::string>& sources)
{
    core::JSONValue::Object counts;
    for (const auto& [kind, count] : m_counts)
        counts.emplace(kind, count);
    m_counts.clear();
    core::JSONValue::Object sourceMap;
    for (const auto& [name, state] : sources)
        sourceMap.emplace(name, state);
    core::Event::Payload payload;
    payload.emplace("counts", std::move(counts));
    payload.emplace("rss_mb", ProcessStats::residentMB());
    payload.emplace("cpu_pct", ProcessStats::cpuPercentSinceLastCall());
    payload.emplace("db_mb", m_databasePath.empty() ? 0.0 : ProcessStats::databaseMB(m_databasePath));
    payload.emplace("sources", std::move(sourceMap));
    record(core::Event::Kind::recorderHeartbeat, std::move(payload));
}

void Recorder::forgetOldDetail()
{
    flush();
    if (m_databasePath.empty())
        return;
    const std::int64_t cutoff = m_clock.nowMs() - detailKeptMs;
    // Not the writer's connection: the pass may take a while on a large database, and the
    // write-ahead log with the busy time-out keeps it apart from the batches. It starts once
    // the batch just handed over is stored, so that batch is passed over too.
    // Quitting ends it, also when the pool begins it only after the quit.
    auto pass = [path = m_databasePath, cutoff, self = QPointer<Recorder>(this), ticket = core::EventStore::workTicket()] {
        (void)QtConcurrent::run(&platform::longWork(), [path, cutoff, self, ticket] {
            try {
                core::EventStore store(path);
                store.belongTo(ticket);
                if (store.forgetDetail(cutoff))
                    return;
            } catch (const std::exception& failure) {
                qCInfo(lcRecorder) << "removing old detail failed:" << failure.what();
                return;
            }
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {
                if (self)
                    self->emptyLogLater();
            }, Qt::QueuedConnection);
        });
    };
    if (writing()) {
        m_afterWrite.push_back(std::move(pass));
        awaitInFlight();
    } else {
        pass();
    }
}

void Recorder::emptyLogLater()
{
    if (m_logTimer.isActive())
        return;
    m_logDelayMs = m_logDelayMs ? std::min(m_logDelayMs * 2, lastLogRetryMs) : firstLogRetryMs;
    m_logTimer.start(m_logDelayMs);
}

namespace {

// The rewrite of the stored texts while it runs. It goes in short batches, each committed, and
// remembers the last row done (with the rules it was done by), so quitting stops it between two
// rows and the next launch goes on from there.
struct StoredTextPass {
    std::atomic<bool> stop = false;
    // Begun in this launch and not yet at its end: what a quit must remember, even when the
    // worker already ended on the quit's interruption of store work.
    std::atomic<bool> unfinished = false;
    std::atomic<std::int64_t> upTo = 0;
    QFuture<void> running;
    QPointer<platform::Defaults> settings;
    // Wakes a pause before a busy store is tried again, when the pass is asked to stop.
    std::mutex mutex;
    std::condition_variable wake;
};

StoredTextPass& storedTextPass()
{
    static StoredTextPass pass;
    return pass;
}

void rememberProgress(platform::Defaults& settings, std::int64_t upTo)
{
    settings.setNumber(QString::fromLatin1(redactionProgressKey), double(upTo));
    settings.setString(QString::fromLatin1(redactionProgressRulesKey), redactionRules());
}

} // namespace

void Recorder::redactStoredSecretsOnce(platform::Defaults& defaults, const std::filesystem::path& databasePath,
    Recorder* recorder)
{
    if (defaults.boolValue(QString::fromLatin1(redactedKey), false) && byTheseRules(defaults, redactionRulesKey))
        return;
    StoredTextPass& pass = storedTextPass();
    if (pass.running.isRunning())
        return;
    // Where the last launch stopped, when it went by the same rules.
    std::int64_t from = 0;
    if (byTheseRules(defaults, redactionProgressRulesKey))
        from = std::max<std::int64_t>(0, std::int64_t(defaults.number(QString::fromLatin1(redactionProgressKey), 0)));
    pass.stop = false;
    pass.unfinished = true;
    pass.upTo = from;
    pass.settings = &defaults;
    QPointer<Recorder> retry(recorder);
    const std::uint64_t ticket = core::EventStore::workTicket();
    // The settings may be gone before the rewrite ends, and a continuation bound to a dead context
    // aborts (Qt 6.4 asserts on it): the outcome goes to the main thread through the application
    // object, which outlives the pool, and the settings are looked for there.
    pass.running = QtConcurrent::run(&platform::longWork(), [databasePath, retry, from, ticket, &pass] {
        using Clock = std::chrono::steady_clock;
        auto remembered = Clock::now();
        core::EventStore::Batches batches;
        batches.after = from;
        batches.stop = [&pass] { return pass.stop.load(); };
        batches.committed = [&](std::int64_t upTo) {
            pass.upTo = upTo;
            // Kept now and then, for an end that stopStoredTextRewrite() does not see (a kill).
            if (Clock::now() - remembered < std::chrono::seconds(2))
                return;
            remembered = Clock::now();
            QMetaObject::invokeMethod(QCoreApplication::instance(), [upTo, &pass] {
                if (pass.settings && !pass.stop)
                    rememberProgress(*pass.settings, upTo);
            }, Qt::QueuedConnection);
        };
        batches.waiting = [](const std::string& why) {
            qCInfo(lcRecorder) << "redacting stored text waits for the store:" << why.c_str();
        };
        // Text read from the screen was made by screen text's redaction, which the exact rules
        // alone do not repeat (a key's body read without its boundary lines): it goes through
        // both again, as when it was recorded.
        batches.screenText = [](const std::string& text) { return core::redactSecrets(core::redactRecognizedText(text)); };
        core::EventStore::Pass outcome = core::EventStore::Pass::stopped;
        // A store that another connection holds (a retention checkpoint waiting for a long read,
        // a burst of writes) is waited for and the pass goes on from its last batch: it ends in
        // the launch that began it unless the application quits.
        for (auto pause = firstBusyPause;; pause = std::min(pause * 2, lastBusyPause)) {
            batches.after = pass.upTo;
            try {
                core::EventStore store(databasePath);
                store.belongTo(ticket);
                outcome = store.rewriteText([](const std::string& text) { return core::redactSecrets(text); }, batches);
                break;
            } catch (const core::StoreError& failure) {
                if (!failure.busy || core::EventStore::interruptedSince(ticket)) {
                    qCInfo(lcRecorder) << "redacting stored text failed:" << failure.what();
                    return;
                }
                qCInfo(lcRecorder) << "redacting stored text waits for the store:" << failure.what();
            } catch (const std::exception& failure) {
                qCInfo(lcRecorder) << "redacting stored text failed:" << failure.what();
                return;
            }
            std::unique_lock lock(pass.mutex);
            if (pass.wake.wait_for(lock, pause, [&pass] { return pass.stop.load(); }))
                return;
        }
        if (outcome == core::EventStore::Pass::stopped)
            return;
        pass.unfinished = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [retry, outcome, &pass] {
            if (outcome == core::EventStore::Pass::doneLogKept && retry)
                retry->emptyLogLater();
            if (!pass.settings)
                return;
            pass.settings->setBool(QString::fromLatin1(redactedKey), true);
            pass.settings->setString(QString::fromLatin1(redactionRulesKey), redactionRules());
            pass.settings->remove(QString::fromLatin1(redactionProgressKey));
            pass.settings->remove(QString::fromLatin1(redactionProgressRulesKey));
        }, Qt::QueuedConnection);
    });
}

void Recorder::stopStoredTextRewrite()
{
    StoredTextPass& pass = storedTextPass();
    {
        std::lock_guard lock(pass.mutex);
        pass.stop = true;
    }
    pass.wake.notify_all();
    // The pass stops after the row it is at and commits: a moment. It may have ended already, on
    // the quit's interruption of store work, with batches committed since it last remembered.
    pass.running.waitForFinished();
    if (pass.unfinished.exchange(false) && pass.settings)
        rememberProgress(*pass.settings, pass.upTo);
}

} // namespace tessellon::recorder

#include "moc_Recorder.cpp"
