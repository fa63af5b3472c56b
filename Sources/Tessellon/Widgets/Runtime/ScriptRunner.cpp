// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Runtime/ScriptRunner.h"

#include "Tessellon/Widgets/Runtime/KeeperProtocol.h"
#include "Tessellon/Widgets/Runtime/Processes.h"
#include "Tessellon/Widgets/Runtime/ScriptLauncher.h"
#include "Tessellon/Widgets/Runtime/ScriptRun.h"
#include "TessellonCore/DataPaths.h"
#include "TessellonCore/Descriptors.h"
#include "TessellonCore/Graphemes.h"
#include "TessellonCore/Modules.h"
#include "TessellonCore/NumberText.h"

#include <QPromise>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QStringList>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessellon::widgets {

namespace {

using Clock = std::chrono::steady_clock;
using core::closeFD;
using scripts::Launcher;
using scripts::NoLauncher;
using scripts::otherBuild;
using scripts::Outcome;
using scripts::Plan;
using scripts::Requested;
using scripts::requestStrings;
using scripts::Answer;
using scripts::takeWords;

constexpr std::size_t errorCharacters = 500;
constexpr std::string_view reservedNames[] = {"TESSELLON_DATA", "TESSELLON_DATA_FILE", "TESSELLON_STORAGE", "TESSELLON_TMP"};
// The kernel refuses a single variable over 128 KiB and all of them over a quarter of the stack
// (2 MiB by default): the script would not start at all. Larger values reach it in the data file.
constexpr std::size_t dataTextLimit = 64 * 1024;
constexpr std::size_t variableLimit = 32 * 1024;
constexpr std::size_t variablesLimit = 512 * 1024;

std::string decoded(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

std::string lastCharacters(const std::string& text, std::size_t count)
{
    const auto bounds = core::Graphemes::boundaries(text);
    const std::size_t characters = bounds.size() - 1;
    if (characters <= count)
        return text;
    return text.substr(bounds[characters - count]);
}

constexpr std::string_view strangeKeeper = "the script launcher named a process that is not the run's keeper";

void sendSignal(int pidfd, int signal)
{
    ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

// Whether the pidfd's process is a child of this process not yet reaped; `ended` tells whether it
// has ended (and can be reaped without a wait). Any other process's pidfd says no.
bool unreapedChild(int pidfd, bool* ended = nullptr)
{
    siginfo_t info{};
    if (pidfd < 0 || ::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    if (ended)
        *ended = info.si_pid != 0;
    return true;
}

// The id of a pidfd's process, as /proc/self/fdinfo tells it; -1 when it is gone or unknown.
pid_t pidOf(int pidfd)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", pidfd);
    std::FILE* file = std::fopen(path, "re");
    if (!file)
        return -1;
    pid_t pid = -1;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "Pid:", 4) == 0) {
            pid = pid_t(std::strtol(line + 4, nullptr, 10));
            break;
        }
    }
    std::fclose(file);
    return pid > 0 ? pid : -1;
}

// Ends a run from outside, its keeper killed, held or not answering: every process of the keeper's
// session and every process below any of them or the keeper, also one that left the session, then
// the keeper. Each is stopped as it is found and none is killed before all are found: a killed
// process's children would go to init, where nothing names them as the run's any more. The
// keeper's id still names its session: it is this process's child, not reaped. The keeper itself
// is signalled through its pidfd. Reads every process's line in /proc a few times: on the
// runner's thread, or at quit.
void endRunTree(pid_t keeper, int pidfd)
{
    sendSignal(pidfd, SIGSTOP);
    std::unordered_set<pid_t> stopped;
    for (int round = 0; round < 1000; ++round) {
        const auto table = processes::all();
        std::unordered_set<pid_t> tree{keeper};
        for (const auto& process : table)
            if (process.session == keeper)
                tree.insert(process.pid);
        for (bool grown = true; grown;) {
            grown = false;
            for (const auto& process : table)
                if (tree.count(process.parent) && tree.insert(process.pid).second)
                    grown = true;
        }
        bool found = false;
        for (const pid_t pid : tree) {
            if (pid != keeper && stopped.insert(pid).second) {
                ::kill(pid, SIGSTOP);
                found = true;
            }
        }
        if (!found)
            break;
    }
    for (const pid_t pid : stopped)
        ::kill(pid, SIGKILL);
    sendSignal(pidfd, SIGKILL);
}

QFuture<ScriptRunner::Result> finishedWith(ScriptRunner::Result result)
{
    QPromise<ScriptRunner::Result> promise;
    promise.start();
    promise.addResult(std::move(result));
    promise.finish();
    return promise.future();
}

} // namespace


// A run's promise and output handler, on the thread that owns the runner.
struct ScriptRunner::Pending {
    QPromise<Result> promise;
    OutputHandler onOutput;
};

namespace {

// What the runner's thread of its own hands the owner's: output to pass on, or the result.
struct Delivery {
    std::uint64_t run = 0;
    std::string text;
    std::optional<ScriptResult> result;
};

} // namespace

// The runner's thread of its own. It follows each run's pipes, its keeper's word and end and its
// deadlines in one epoll set with one timer, and hands the owner's thread the output to pass on
// and the result, so that thread never waits for a program to start or a kill to land. The
// owner's thread asks the launcher for a run's keeper itself while that takes no moment (see
// start()); else this thread does, and starts the launcher when there is none. It sleeps while
// nothing happens: the timer is set only while a run has a deadline.
//
// A run that does not stream, the usual watch, is followed by the owner's thread until it ends or
// has a deadline (see followHere()): its keeper's end wakes that thread, which takes the result
// itself, so a short run wakes it once and this thread not at all. Whatever would have it wait (a
// keeper that is not reaped at once or did not end its run itself, pipes that something outside
// the run still holds, a deadline) hands the run to this thread as it stands.
class ScriptRunner::Worker {
public:
    explicit Worker(ScriptRunner& owner)
        : m_owner(&owner)
        , m_keeper(owner.m_keeper)
        , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
        , m_epoll(::epoll_create1(EPOLL_CLOEXEC))
        , m_timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK))
        , m_thread([this] {
            m_launcher.watchedBy(m_epoll);
            add(m_wake, EPOLLIN, &m_wakeWatch);
            add(m_timer, EPOLLIN, &m_timerWatch);
            loop();
        })
    {
    }
    ~Worker()
    {
        stop(std::chrono::milliseconds(0));
        m_hereNotifier.reset();
        closeFD(m_hereEpoll);
        closeFD(m_hereTimer);
        closeFD(m_epoll);
        closeFD(m_timer);
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts the run. While a launcher runs and nothing is queued, the calling thread asks it
    // itself and puts the run's descriptors and first deadline in this thread's set and timer,
    // so this thread is not woken until the run has news; else the run is queued for this thread.
    void start(std::uint64_t id, Plan plan, const Limits& limits, bool streams)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_stop && m_jobs.empty()) {
                auto outcome = m_launcher.request(plan, true);
                if (const auto* requested = std::get_if<Requested>(&outcome)) {
                    auto run = made(id, *requested, limits, streams);
                    if (!streams && hereSet()) {
                        followHere(std::move(run));
                        return;
                    }
                    watchIn(*run);
                    armBy(run->deadline());
                    m_handed.push_back(std::move(run));
                    return;
                }
            }
            m_jobs.push_back(Job{id, std::move(plan), limits, streams});
        }
        wake();
    }

    // Ends every run as ScriptRunner::stop() says, hands over every result and ends the thread.
    void stop(std::chrono::milliseconds deadline)
    {
        if (!m_thread.joinable())
            return;
        while (!m_here.empty()) {
            handOver(std::move(m_here.back()));
            m_here.pop_back();
        }
        {
            const std::lock_guard lock(m_mutex);
            m_stop = deadline;
        }
        wake();
        m_thread.join();
        closeFD(m_wake);
    }

    std::vector<Delivery> take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_delivered, {});
    }

    std::vector<int> groups() const
    {
        const std::lock_guard lock(m_mutex);
        return m_groups;
    }

private:
    using Run = scripts::Run;
    using Phase = scripts::Phase;
    using Role = scripts::Role;
    using Watch = scripts::Watch;
    using Descriptor = scripts::Descriptor;
    using Words = scripts::Words;

    struct Job {
        std::uint64_t id = 0;
        Plan plan;
        Limits limits;
        bool streams = false;
    };

    // The launcher's answers, by request, that no run has taken yet, whichever thread read them.
    // One for a run that learned its keeper otherwise is never asked for: only the newest are kept.
    // Each answer's pidfd is the book's until a run takes it.
    class ReplyBook {
    public:
        ReplyBook() = default;
        ReplyBook(const ReplyBook&) = delete;
        ReplyBook& operator=(const ReplyBook&) = delete;
        ~ReplyBook()
        {
            for (auto& [sequence, answer] : m_answers)
                closeFD(answer.pidfd);
        }

        void store(const std::vector<Answer>& answers)
        {
            for (const auto& answer : answers) {
                forget(answer.sequence);
                m_answers.emplace(answer.sequence, answer);
            }
            while (m_answers.size() > 1024)
                forget(m_answers.begin()->first);
        }

        // The answers for those of the runs that wait for one, taken.
        std::vector<std::pair<Run*, Answer>> claimFor(const std::vector<std::unique_ptr<Run>>& runs)
        {
            std::vector<std::pair<Run*, Answer>> claimed;
            for (const auto& run : runs) {
                if (run->answered || run->phase == Phase::done)
                    continue;
                if (const auto found = m_answers.find(run->sequence); found != m_answers.end()) {
                    claimed.emplace_back(run.get(), found->second);
                    m_answers.erase(found);
                }
            }
            return claimed;
        }

        void forget(std::uint32_t sequence)
        {
            if (const auto found = m_answers.find(sequence); found != m_answers.end()) {
                closeFD(found->second.pidfd);
                m_answers.erase(found);
            }
        }

    private:
        std::map<std::uint32_t, Answer> m_answers;
    };

    void wake() const
    {
        const std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }

    void deliver(Delivery delivery)
    {
        bool first = false;
        {
            const std::lock_guard lock(m_mutex);
            first = m_delivered.empty();
            m_delivered.push_back(std::move(delivery));
        }
        // The owner's thread, finishing a run itself, hands the results over at the end of its turn.
        if (first && std::this_thread::get_id() != m_ownerThread)
            QMetaObject::invokeMethod(m_owner, [owner = m_owner] { owner->deliver(); }, Qt::QueuedConnection);
    }

    void loop()
    {
        ::pthread_setname_np(::pthread_self(), "script runs");
        for (;;) {
            std::deque<Job> jobs;
            std::optional<std::chrono::milliseconds> stopping;
            {
                const std::lock_guard lock(m_mutex);
                jobs.swap(m_jobs);
                stopping = m_stop;
                takeHanded();
            }
            if (stopping) {
                for (const auto& job : jobs)
                    deliver({job.id, {}, Result{-1, {}, std::string(stoppedText)}});
                endAll(*stopping);
                return;
            }
            for (auto& job : jobs)
                begin(std::move(job));
            turn();
        }
    }

    void begin(Job job)
    {
        Outcome outcome = NoLauncher{};
        for (int attempt = 0; attempt < 2 && std::holds_alternative<NoLauncher>(outcome); ++attempt) {
            pid_t gone = -1;
            {
                const std::lock_guard lock(m_mutex);
                outcome = m_launcher.request(job.plan);
                gone = m_launcher.takeGone();
            }
            if (Launcher::bury(gone)) {
                outcome = std::string(otherBuild);
                break;
            }
            if (!std::holds_alternative<NoLauncher>(outcome))
                break;
            // Started off the lock: the owner's thread may take it meanwhile.
            auto spawned = Launcher::spawn(m_keeper);
            if (auto* failure = std::get_if<std::string>(&spawned)) {
                outcome = std::move(*failure);
                break;
            }
            const std::lock_guard lock(m_mutex);
            m_launcher.adopt(std::get<Launcher::Spawned>(spawned));
        }
        if (std::holds_alternative<NoLauncher>(outcome))
            outcome = std::string("the script launcher takes no requests");
        if (auto* failure = std::get_if<std::string>(&outcome)) {
            deliver({job.id, {}, Result{-1, {}, std::move(*failure)}});
            return;
        }
        m_runs.push_back(made(job.id, std::get<Requested>(outcome), job.limits, job.streams));
    }

    static std::unique_ptr<Run> made(std::uint64_t id, const Requested& requested, const Limits& limits, bool streams)
    {
        auto run = std::make_unique<Run>(id, limits, streams);
        run->launcher = requested.launcher;
        run->sequence = requested.sequence;
        run->output.fd = requested.output;
        run->error.fd = requested.error;
        run->control.fd = requested.control;
        return run;
    }

    // Sets the timer to go off by then, at the latest. Under the lock.
    void armBy(std::optional<Clock::time_point> at)
    {
        if (at && *at < m_armed)
            arm(*at);
    }

    // Sets the timer to go off then; never, without a time. Under the lock.
    void arm(std::optional<Clock::time_point> at)
    {
        setTimer(m_timer, at);
        m_armed = at.value_or(Clock::time_point::max());
    }

    // Sets a timer of the steady clock to go off then; never, without a time.
    static void setTimer(int timer, std::optional<Clock::time_point> at)
    {
        itimerspec when{};
        if (at) {
            const auto since = std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(at->time_since_epoch()).count());
            when.it_value.tv_sec = since / 1000000000;
            when.it_value.tv_nsec = since % 1000000000;
        }
        ::timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr);
    }

    // The earliest deadline of any of the runs.
    static std::optional<Clock::time_point> firstDeadline(const std::vector<std::unique_ptr<Run>>& runs)
    {
        std::optional<Clock::time_point> next;
        for (const auto& run : runs) {
            const auto due = run->deadline();
            if (due && (!next || *due < *next))
                next = due;
        }
        return next;
    }

    void add(int fd, std::uint32_t events, Watch* watch) const
    {
        epoll_event entry{};
        entry.events = events;
        entry.data.ptr = watch;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &entry);
    }

    // Puts the descriptor in the run's set for those events, or changes what it is there for.
    static void watch(Run& run, Descriptor& descriptor, int events, Watch* watch)
    {
        if (descriptor.fd < 0 || descriptor.events == events)
            return;
        epoll_event entry{};
        entry.events = std::uint32_t(events);
        entry.data.ptr = watch;
        ::epoll_ctl(run.epoll, descriptor.events < 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, descriptor.fd, &entry);
        descriptor.events = events;
    }

    // Puts the run's descriptors in the set as its state asks: the control socket always (for its
    // end, and for the keeper's words when an answer is awaited), the pipes once watched, the
    // keeper's pidfd once opened. A descriptor leaves the set as it is closed.
    void watchIn(Run& run) const
    {
        run.epoll = m_epoll;
        if (!run.outputWaitsUntil) {
            watch(run, run.output, EPOLLIN, &run.watches[0]);
            watch(run, run.error, EPOLLIN, &run.watches[1]);
        }
        // A known keeper's end is watched as such: the launcher's copy of its control socket,
        // held until then, holds back the socket's close while the launcher is held.
        if (!run.keeperReaped())
            watch(run, run.pidfd, EPOLLIN, &run.watches[2]);
        // The keeper's words too while its id is not known: each names it, so its end can be
        // watched even while a held launcher neither answers nor lets the socket close.
        watch(run, run.control, run.phase == Phase::asked || run.pid < 0 ? int(EPOLLIN) : 0, &run.watches[3]);
    }

    // Whether the pidfd's process can be the run's keeper: a child of this process not yet reaped
    // (so no other process can have its id), not a launcher and no other run's keeper. Its id then.
    pid_t keeperLike(const Run& run, int pidfd) const
    {
        const pid_t pid = pidOf(pidfd);
        if (pid <= 0 || pid == run.launcher || !unreapedChild(pidfd))
            return -1;
        const std::lock_guard lock(m_mutex);
        if (pid == m_launcher.pid() || std::find(m_groups.begin(), m_groups.end(), pid) != m_groups.end())
            return -1;
        return pid;
    }

    // Takes the process as the run's keeper: it sent the keeper's words on the run's socket, as
    // the kernel tells (no launcher can make another process send them), and it is one that can
    // be. The runner acts on its pidfd, taken here.
    void setKeeper(Run& run, int pidfd, pid_t pid)
    {
        run.pidfd.fd = pidfd;
        run.pid = pid;
        {
            const std::lock_guard lock(m_mutex);
            m_groups.push_back(pid);
        }
        if (run.phase == Phase::starting)
            run.enter(Phase::running, run.watchdog);
    }

    // The keeper: the first sender of the keeper's words that can be it. A sender that cannot (the
    // launcher writing on its copy of the socket) is not listened to, and no later word replaces
    // the one taken. An answer that named another process than the sender is the launcher's lie;
    // after a lie, or an answer that there is none, the sender is still taken, to be ended and
    // reaped: a process of ours is never left running unwatched, whichever came first.
    void keeperFromWords(Run& run)
    {
        if (run.pid > 0 || run.phase == Phase::done)
            return;
        int sender = -1;
        pid_t pid = -1;
        for (const pid_t told : run.senders) {
            sender = static_cast<int>(::syscall(SYS_pidfd_open, told, 0));
            pid = sender >= 0 ? keeperLike(run, sender) : -1;
            if (pid == told)
                break;
            closeFD(sender);
            pid = -1;
        }
        run.senders.clear();
        if (pid <= 0)
            return;
        const bool lie = run.offered >= 0 && pidOf(run.offered) != pid;
        if (run.offered >= 0 && !lie) {
            closeFD(sender);
            sender = std::exchange(run.offered, -1);
        }
        setKeeper(run, sender, pid);
        if (lie)
            strange(run);
        else if (!run.refusal.empty())
            endRefused(run);
    }

    // A launcher that names another process is not asked again, and the run fails.
    void strange(Run& run)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_launcher.drop(run.launcher);
        }
        wake();
        refuse(run, std::string(strangeKeeper));
    }

    // The launcher's answer has the run fail. A keeper already taken from its words is ended and
    // reaped; else one whose words come later, until the answer's deadline, is.
    void refuse(Run& run, std::string why)
    {
        closeFD(run.offered);
        run.refusal = std::move(why);
        if (run.pid > 0) {
            endRefused(run);
            return;
        }
        readWords(run);
        keeperFromWords(run);
        if (run.pid > 0 || run.phase == Phase::done)
            return;
        if (run.control.fd < 0) {
            noKeeper(run, run.refusal);
            return;
        }
        leave(run);
    }

    // Ends the keeper of a run that fails by the launcher's answer: on this thread at once (the
    // owner's thread hands it over), through its pidfd, then it is reaped.
    static void endRefused(Run& run)
    {
        run.failure = run.refusal;
        run.close(run.control);
        run.enter(Phase::ending, Clock::now());
    }

    // Takes the launcher's answers that came (when a run waits for one, or `always`): each names
    // its run's keeper, or says why there is none. A launcher that has gone is reaped; one of
    // another build refuses at once, and the runs waiting on it fail.
    void takeReplies(bool always = false)
    {
        if (!always && std::none_of(m_runs.begin(), m_runs.end(), [](const auto& run) { return !run->answered && run->phase != Phase::done; }))
            return;
        std::vector<std::pair<Run*, Answer>> claimed;
        pid_t gone = -1;
        {
            const std::lock_guard lock(m_mutex);
            m_replies.store(m_launcher.replies());
            gone = m_launcher.takeGone();
            claimed = m_replies.claimFor(m_runs);
        }
        const bool refused = Launcher::bury(gone);
        applyReplies(claimed);
        if (refused)
            for (const auto& run : m_runs)
                if (run->pid < 0 && run->phase != Phase::done)
                    noKeeper(*run, std::string(otherBuild));
    }

    // The launcher's answers, read on the owner's thread too (the launcher waits once its socket is
    // full), for the runs there and this thread's. Its end is this thread's to find.
    void takeRepliesHere()
    {
        std::vector<std::pair<Run*, Answer>> claimed;
        {
            const std::lock_guard lock(m_mutex);
            m_replies.store(m_launcher.replies(true));
            claimed = m_replies.claimFor(m_here);
        }
        applyReplies(claimed);
    }

    // Each run's keeper, or why it has none. The answer's pidfd is kept until the keeper's words
    // say the same process sent them; one that cannot be the keeper (no pidfd, the id of another
    // process, not a child of this one) is the launcher's lie.
    void applyReplies(const std::vector<std::pair<Run*, Answer>>& claimed)
    {
        for (auto [run, answer] : claimed) {
            run->answered = true;
            if (run->pid > 0) {
                // The keeper was taken from its words first: the answer must name it. A keeper
                // already reaped leaves the answer's pidfd naming no process: its id must then.
                const pid_t named = answer.pidfd >= 0 ? pidOf(answer.pidfd) : -1;
                const bool same = answer.pid == run->pid && answer.pidfd >= 0
                    && (named == run->pid || (named < 0 && run->keeperReaped()));
                closeFD(answer.pidfd);
                if (!same)
                    strange(*run);
                continue;
            }
            if (answer.pid <= 0) {
                closeFD(answer.pidfd);
                refuse(*run, std::strerror(answer.pid < 0 ? -answer.pid : EINVAL));
                continue;
            }
            if (answer.pidfd < 0 || keeperLike(*run, answer.pidfd) != answer.pid) {
                closeFD(answer.pidfd);
                strange(*run);
                continue;
            }
            closeFD(run->offered);
            run->offered = answer.pidfd;
            keeperFromWords(*run);
        }
    }

    // A run that has no keeper: it fails with the reason.
    void noKeeper(Run& run, std::string why)
    {
        run.failure = run.refusal.empty() ? std::move(why) : run.refusal;
        run.close(run.control); // a keeper made after all ends at once
        run.enter(Phase::reaped, Clock::now()); // nothing of ours to reap
        finish(run);
    }

    // The owner's thread's own set: its runs' control sockets and a timer for the first deadline,
    // behind one notifier. Made at the first run that can be followed there; false when it cannot
    // be made.
    bool hereSet()
    {
        if (m_hereNotifier)
            return true;
        m_hereEpoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_hereTimer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        epoll_event entry{};
        entry.events = EPOLLIN;
        entry.data.ptr = &m_timerWatch;
        if (m_hereEpoll < 0 || m_hereTimer < 0 || ::epoll_ctl(m_hereEpoll, EPOLL_CTL_ADD, m_hereTimer, &entry) != 0) {
            closeFD(m_hereEpoll);
            closeFD(m_hereTimer);
            return false;
        }
        m_hereNotifier = std::make_unique<QSocketNotifier>(m_hereEpoll, QSocketNotifier::Read);
        QObject::connect(m_hereNotifier.get(), &QSocketNotifier::activated, m_owner, [this] { hereTurn(); });
        return true;
    }

    // Follows the run on the owner's thread: only its keeper's end is watched (the socket's hang
    // up), and its first deadline hands it to this thread.
    void followHere(std::unique_ptr<Run> run)
    {
        run->epoll = m_hereEpoll;
        watch(*run, run->control, 0, &run->watches[3]);
        m_here.push_back(std::move(run));
        armHere();
    }

    // The owner's thread's timer, for the first deadline of its runs; off without one.
    void armHere()
    {
        const auto next = firstDeadline(m_here);
        const auto at = next.value_or(Clock::time_point::max());
        if (at == m_hereArmed)
            return;
        setTimer(m_hereTimer, next);
        m_hereArmed = at;
    }

    // On the owner's thread, when its set has news: each of its runs that ended is finished there,
    // each that would have it wait goes to this thread, and the results are handed over at once.
    void hereTurn()
    {
        std::array<epoll_event, 64> events;
        const int count = ::epoll_wait(m_hereEpoll, events.data(), int(events.size()), 0);
        for (int i = 0; i < count; ++i) {
            if (static_cast<const Watch*>(events[std::size_t(i)].data.ptr)->role == Role::timer) {
                std::uint64_t ticks = 0;
                (void)!::read(m_hereTimer, &ticks, sizeof ticks);
                m_hereArmed = Clock::time_point::max();
            }
        }
        takeRepliesHere();
        const auto now = Clock::now();
        std::vector<std::unique_ptr<Run>> runs;
        runs.swap(m_here);
        for (auto& run : runs) {
            if (settleHere(*run, now))
                m_here.push_back(std::move(run));
            else if (run->phase != Phase::done)
                handOver(std::move(run));
        }
        armHere();
        bool delivered = false;
        {
            const std::lock_guard lock(m_mutex);
            delivered = !m_delivered.empty();
        }
        if (delivered)
            m_owner->deliver();
    }

    // A run followed on the owner's thread: finished when its keeper ended it as it should, and
    // what it wrote is all in the pipes. True while it stays there; false once finished, or when it
    // is for this thread to follow.
    bool settleHere(Run& run, Clock::time_point now)
    {
        if (run.phase == Phase::done)
            return false;
        const Words words = readWords(run);
        keeperFromWords(run);
        if (!words.closed) {
            const auto due = run.deadline();
            return !due || now < *due;
        }
        leave(run);
        if (run.pid < 0)
            return false;
        // The launcher lets the socket go once the keeper can be reaped; a keeper that cannot be yet
        // (the launcher gone first) is waited for on this thread, and so is one that was killed,
        // whose leftovers this thread ends.
        siginfo_t info{};
        if (::waitid(P_PIDFD, static_cast<id_t>(run.pidfd.fd), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != run.pid
            || info.si_code != CLD_EXITED)
            return false;
        // Reaped without a wait; pipes that something outside the run still holds get the drain
        // time on this thread.
        keeperEnded(run, KeeperEnd::byItself);
        if (run.output.fd >= 0 || run.error.fd >= 0)
            return false;
        finish(run);
        return false;
    }

    // Hands a run the owner's thread followed to this thread, as it stands.
    void handOver(std::unique_ptr<Run> run)
    {
        if (run->control.fd >= 0 && run->control.events >= 0)
            ::epoll_ctl(m_hereEpoll, EPOLL_CTL_DEL, run->control.fd, nullptr);
        run->control.events = -1;
        run->epoll = m_epoll;
        {
            const std::lock_guard lock(m_mutex);
            m_handed.push_back(std::move(run));
        }
        wake();
    }

    // Takes the runs the owner's thread started meanwhile. Under the lock.
    void takeHanded()
    {
        for (auto& run : m_handed)
            m_runs.push_back(std::move(run));
        m_handed.clear();
    }

    // One wait for whatever comes first, and what it brought.
    void turn()
    {
        for (const auto& run : m_runs)
            watchIn(*run);
        if (m_launcher.socket() >= 0) {
            // Its end, and its answers while a run whose keeper spoke first still waits for one
            // (nothing else may wake this thread then); else they are read whenever it wakes.
            const bool awaited = std::any_of(m_runs.begin(), m_runs.end(),
                [](const auto& run) { return !run->answered && run->pid > 0 && run->phase != Phase::done; });
            const std::uint32_t events = awaited ? std::uint32_t(EPOLLIN) : 0u;
            if (m_launcher.pid() != m_launcherWatched) {
                add(m_launcher.socket(), events, &m_launcherWatch);
                m_launcherWatched = m_launcher.pid();
                m_launcherEvents = events;
            } else if (events != m_launcherEvents) {
                epoll_event entry{};
                entry.events = events;
                entry.data.ptr = &m_launcherWatch;
                ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, m_launcher.socket(), &entry);
                m_launcherEvents = events;
            }
        }
        {
            // The runs handed over meanwhile count too: their first deadline may have set it.
            const std::lock_guard lock(m_mutex);
            takeHanded();
            const auto next = firstDeadline(m_runs);
            if (next.value_or(Clock::time_point::max()) != m_armed)
                arm(next);
        }
        std::array<epoll_event, 64> events;
        const int count = ::epoll_wait(m_epoll, events.data(), int(events.size()), -1);
        if (count < 0 && errno != EINTR)
            return;
        {
            const std::lock_guard lock(m_mutex);
            takeHanded();
        }
        takeReplies();
        for (int i = 0; i < count; ++i) {
            const auto& watch = *static_cast<const Watch*>(events[std::size_t(i)].data.ptr);
            const auto happened = events[std::size_t(i)].events;
            if (watch.role == Role::wake || watch.role == Role::timer) {
                std::uint64_t ticks = 0;
                (void)!::read(watch.role == Role::wake ? m_wake : m_timer, &ticks, sizeof ticks);
                continue;
            }
            if (watch.role == Role::launcher) {
                // Gone: what it answered is taken, and the next run starts another. Runs it did
                // not answer ask their keeper.
                if (happened & (EPOLLHUP | EPOLLERR)) {
                    takeReplies(true);
                    pid_t gone = -1;
                    if (m_launcher.socket() >= 0) {
                        const std::lock_guard lock(m_mutex);
                        gone = m_launcher.detach();
                    }
                    Launcher::bury(gone);
                }
                continue;
            }
            Run& run = *watch.run;
            if (run.phase == Phase::done)
                continue;
            switch (watch.role) {
            case Role::output:
                readOutput(run);
                break;
            case Role::error:
                readErrors(run);
                break;
            case Role::end:
                keeperEnded(run);
                break;
            case Role::control:
                onWords(run, readWords(run));
                break;
            case Role::wake:
            case Role::timer:
            case Role::launcher:
                break;
            }
        }
        const auto now = Clock::now();
        for (const auto& run : m_runs)
            if (run->phase != Phase::done)
                expire(*run, now);
        std::erase_if(m_runs, [](const auto& run) { return run->phase == Phase::done; });
        // One that named a process not its keeper.
        pid_t dropped = -1;
        {
            const std::lock_guard lock(m_mutex);
            dropped = m_launcher.takeGone();
        }
        Launcher::bury(dropped);
    }

    // What the run's deadlines ask for by now.
    void expire(Run& run, Clock::time_point now)
    {
        if (run.outputWaitsUntil && now >= *run.outputWaitsUntil)
            run.outputWaitsUntil.reset();
        if (run.watched() && now >= run.watchdog) {
            // The watchdog: asked to stop, then ended by the keeper after the grace.
            signalGroup(run, SIGTERM);
            run.enter(Phase::terminating, now + run.limits.grace);
        }
        if (run.phase == Phase::leaving && run.pid > 0)
            keeperEnded(run);
        if (now >= run.due) {
            switch (run.phase) {
            case Phase::starting: // neither the launcher's answer nor a word of the keeper
            case Phase::quiet:
                ask(run);
                break;
            case Phase::terminating:
                endNow(run);
                break;
            case Phase::asked:
            case Phase::draining:
            case Phase::ending:
            case Phase::leaving:
                giveUp(run);
                break;
            case Phase::reaped:
                finish(run);
                break;
            case Phase::running: // the watchdog's, taken above
            case Phase::done:
                break;
            }
        }
        if (run.phase == Phase::reaped && run.output.fd < 0 && run.error.fd < 0)
            finish(run);
    }

    // The stop: every group is asked to end, the shells get up to the deadline, then each keeper
    // kills what is left and ends, and one that does not within a second is ended from outside.
    void endAll(std::chrono::milliseconds deadline)
    {
        takeReplies();
        for (const auto& run : m_runs)
            signalGroup(*run, SIGTERM);
        const auto until = Clock::now() + deadline;
        for (;;) {
            std::vector<pollfd> watched;
            bool unnamed = false;
            for (const auto& run : m_runs) {
                if (run->phase == Phase::done || run->shellStatus || exited(*run))
                    continue;
                unnamed = unnamed || run->pid < 0;
                watched.push_back({run->control.fd, POLLIN, 0});
                watched.push_back({run->pidfd.fd, POLLIN, 0});
            }
            if (unnamed && m_launcher.socket() >= 0)
                watched.push_back({m_launcher.socket(), POLLIN, 0});
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (watched.empty() || left <= 0)
                break;
            ::poll(watched.data(), watched.size(), int(std::min<std::int64_t>(left, 50)));
            takeReplies();
            for (const auto& run : m_runs) {
                readWords(*run);
                keeperFromWords(*run);
            }
        }
        for (const auto& run : m_runs)
            run->close(run->control);
        const auto answered = Clock::now() + std::chrono::seconds(1);
        for (;;) {
            std::vector<pollfd> ends;
            for (const auto& run : m_runs) {
                if (run->phase == Phase::done || exited(*run))
                    continue;
                if (run->pidfd.fd >= 0)
                    ends.push_back({run->pidfd.fd, POLLIN, 0});
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(answered - Clock::now()).count();
            if (ends.empty() || left <= 0)
                break;
            ::poll(ends.data(), ends.size(), int(std::min<std::int64_t>(left, 50)));
        }
        for (const auto& run : m_runs)
            finish(*run);
        m_runs.clear();
        pid_t launcher = -1;
        {
            const std::lock_guard lock(m_mutex);
            launcher = m_launcher.detach();
        }
        Launcher::bury(launcher);
    }

    // Sends the signal to every process of the group; sound while the keeper is not reaped (its id
    // names the group until then).
    static void signalGroup(const Run& run, int signal)
    {
        if (!run.keeperReaped() && run.pid > 0)
            ::kill(-run.pid, signal);
    }

    static bool exited(const Run& run)
    {
        if (run.keeperReaped())
            return true;
        if (run.pid < 0)
            return false;
        bool ended = false;
        return unreapedChild(run.pidfd.fd, &ended) && ended;
    }

    // Asks the keeper to kill everything of the run now, also what left the group, and to end.
    static void endNow(Run& run)
    {
        run.close(run.control);
        run.enter(Phase::ending, Clock::now() + run.limits.reply);
    }

    // The keeper closed its side of the socket: nothing else closes it, so it is ending.
    static void leave(Run& run)
    {
        if (run.phase < Phase::leaving)
            run.enter(Phase::leaving, Clock::now() + run.limits.reply);
    }

    // Takes what the keeper said, without acting on it but for its id.
    static Words readWords(Run& run)
    {
        Words words;
        if (run.control.fd < 0)
            return words;
        words.closed = takeWords(run.control.fd, [&](const keeper::Message& message, pid_t sender) {
            // Who sent it, as the kernel tells: not the id it carries.
            if (sender > 0 && std::find(run.senders.begin(), run.senders.end(), sender) == run.senders.end() && run.senders.size() < 8)
                run.senders.push_back(sender);
            if (message.kind == keeper::failed)
                run.failure = std::strerror(message.value);
            else if (message.kind == keeper::ended)
                run.shellStatus = message.value;
            else if (message.kind == keeper::alive)
                words.alive = true;
        });
        if (words.closed)
            run.close(run.control);
        return words;
    }

    // Acts on what the keeper said.
    void onWords(Run& run, const Words& words)
    {
        keeperFromWords(run);
        if (!run.refusal.empty())
            return; // it fails: only its sender is waited for, to be ended
        if (run.shellStatus && run.phase < Phase::draining) {
            // The keeper ends once what the shell left has had the drain time.
            run.enter(Phase::draining, Clock::now() + run.limits.drain + run.limits.reply);
        } else if (words.alive && run.phase == Phase::asked) {
            // There, with a shell that runs on without its output, or its id now known.
            if (run.pid > 0)
                run.enter(Phase::running, run.watchdog);
            else
                run.enter(Phase::starting, Clock::now() + run.limits.reply);
        }
        if (words.closed)
            leave(run);
    }

    void take(Run& run, std::string chunk)
    {
        const std::string passed = run.kept.take(std::move(chunk));
        if (passed.empty() || !run.streams)
            return;
        const QString text = run.decoder.decode(QByteArrayView(passed.data(), static_cast<qsizetype>(passed.size())));
        if (!text.isEmpty())
            deliver({run.id, text.toStdString(), std::nullopt});
    }

    void readOutput(Run& run)
    {
        std::string chunk;
        const bool more = scripts::drain(run.output.fd, chunk, scripts::readPerTurn);
        take(run, std::move(chunk));
        if (!more) {
            run.close(run.output);
            pipesClosed(run);
        }
    }

    void readErrors(Run& run)
    {
        const bool more = scripts::drain(run.error.fd, run.errors, scripts::readPerTurn);
        // Only the tail is kept; a generous byte window so no character is split early.
        if (run.errors.size() > 64 * 1024)
            run.errors.erase(0, run.errors.size() - 16 * 1024);
        if (!more) {
            run.close(run.error);
            pipesClosed(run);
        }
    }

    // The shell closed its output, ended most likely: the keeper ends soon. One that has not after
    // a while is asked whether it is there; one that says nothing is held or gone.
    static void pipesClosed(Run& run)
    {
        if (run.output.fd < 0 && run.error.fd < 0 && run.control.fd >= 0 && run.phase == Phase::running)
            run.enter(Phase::quiet, Clock::now() + run.limits.reply);
    }

    // Asks the keeper whether it is there; gives up on it when the question cannot be put.
    void ask(Run& run)
    {
        const keeper::Message ping{keeper::ping, 0, 0};
        if (run.control.fd >= 0 && ::send(run.control.fd, &ping, sizeof ping, MSG_NOSIGNAL | MSG_DONTWAIT) == sizeof ping) {
            run.enter(Phase::asked, Clock::now() + run.limits.reply);
            onWords(run, readWords(run)); // what it said meanwhile
            return;
        }
        giveUp(run);
    }

    // The keeper did not answer or end in time: the runner ends the run itself.
    void giveUp(Run& run)
    {
        run.close(run.control);
        if (run.pid < 0) {
            // Neither the launcher nor a keeper answered: the launcher is done with (unless another
            // has taken its place), and a keeper it made after all ends as its control socket has
            // closed.
            pid_t held = -1;
            {
                const std::lock_guard lock(m_mutex);
                if (m_launcher.pid() == run.launcher)
                    held = m_launcher.detach();
            }
            Launcher::bury(held);
            noKeeper(run, "the script launcher did not answer");
            return;
        }
        // The keeper is held, hung or gone.
        endRunTree(run.pid, run.pidfd.fd);
        keeperEnded(run, KeeperEnd::endedFromOutside);
    }

    // How the keeper's end came about, as far as the runner knows.
    enum class KeeperEnd { unknown, byItself, endedFromOutside };

    // The keeper has ended or is ending: what it said is taken, it is reaped, and the pipes are
    // read to their end.
    void keeperEnded(Run& run, KeeperEnd how = KeeperEnd::unknown)
    {
        readWords(run); // what it said before it went is still in the socket
        keeperFromWords(run);
        if (run.pid < 0)
            return; // reaped once the launcher's answer names it
        reap(run, how);
        run.outputWaitsUntil.reset();
        if (run.output.fd >= 0)
            readOutput(run);
        if (run.error.fd >= 0)
            readErrors(run);
        // What still holds the pipes (a process the keeper could not reach) gets a moment to
        // finish writing before the run ends.
        run.enter(Phase::reaped, Clock::now() + run.limits.drain);
    }

    // Reaps the keeper. One that did not end its run itself (killed) leaves the run to the runner,
    // which ends what is left of it first, while the keeper's id still names its session.
    static void reap(Run& run, KeeperEnd how)
    {
        if (run.keeperReaped())
            return;
        // Called once the keeper has ended or is ending: the wait is for its last moment at most.
        if (how == KeeperEnd::unknown) {
            siginfo_t info{};
            int got;
            do {
                got = ::waitid(P_PIDFD, static_cast<id_t>(run.pidfd.fd), &info, WEXITED | WNOWAIT);
            } while (got < 0 && errno == EINTR);
            if (got == 0 && info.si_pid == run.pid && info.si_code != CLD_EXITED)
                endRunTree(run.pid, run.pidfd.fd);
        }
        siginfo_t reaped{};
        while (::waitid(P_PIDFD, static_cast<id_t>(run.pidfd.fd), &reaped, WEXITED) < 0 && errno == EINTR) {
        }
        run.close(run.control);
        run.close(run.pidfd);
        run.enter(Phase::reaped, Clock::now() + run.limits.drain);
    }

    // Takes what the pipes still hold, has the keeper end (or ends the run itself when the keeper
    // does not), reaps it and hands over the result. Waits only when the keeper has not ended.
    void finish(Run& run)
    {
        if (run.phase == Phase::done)
            return;
        if (!run.keeperReaped()) {
            readWords(run);
            keeperFromWords(run);
            run.close(run.control);
            if (run.pid > 0) {
                if (!exited(run)) {
                    pollfd end{run.pidfd.fd, POLLIN, 0};
                    ::poll(&end, 1, 500);
                }
                const bool ended = exited(run);
                if (!ended)
                    endRunTree(run.pid, run.pidfd.fd);
                reap(run, ended ? KeeperEnd::unknown : KeeperEnd::endedFromOutside);
            }
        }
        run.phase = Phase::done;
        closeFD(run.offered);
        if (run.output.fd >= 0) {
            std::string chunk;
            scripts::drain(run.output.fd, chunk);
            take(run, std::move(chunk));
        }
        if (run.error.fd >= 0)
            scripts::drain(run.error.fd, run.errors);
        run.close(run.output);
        run.close(run.error);
        {
            const std::lock_guard lock(m_mutex);
            std::erase(m_groups, run.pid);
            m_replies.forget(run.sequence);
        }
        if (run.streams) {
            const QString rest = run.decoder.decode(QByteArrayView());
            if (!rest.isEmpty())
                deliver({run.id, rest.toStdString(), std::nullopt});
        }
        Result result;
        if (!run.failure.empty()) {
            result.stderr = run.failure;
            deliver({run.id, {}, std::move(result)});
            return;
        }
        // A shell whose end the keeper never told was killed with the rest: the status of a SIGKILL.
        const int status = run.shellStatus.value_or(SIGKILL);
        result.status = !run.shellStatus ? SIGKILL : WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
        result.stderr = lastCharacters(decoded(run.errors), errorCharacters);
        const bool cut = run.kept.wasCut();
        result.stdout = std::move(run.kept).output();
        if (cut) {
            if (!result.stderr.empty() && result.stderr.back() != '\n')
                result.stderr += '\n';
            result.stderr += outputCutNote;
        }
        deliver({run.id, {}, std::move(result)});
    }

    ScriptRunner* m_owner;
    std::filesystem::path m_keeper;
    int m_wake;
    int m_epoll;
    int m_timer; // the next deadline of any run
    Watch m_wakeWatch{nullptr, Role::wake};
    Watch m_timerWatch{nullptr, Role::timer};
    Watch m_launcherWatch{nullptr, Role::launcher};
    pid_t m_launcherWatched = -1; // the launcher whose request socket is in the set
    std::uint32_t m_launcherEvents = 0; // what it is in the set for
    mutable std::mutex m_mutex;
    std::deque<Job> m_jobs;
    std::vector<std::unique_ptr<Run>> m_handed; // requested by the owner's thread, not yet taken
    Clock::time_point m_armed = Clock::time_point::max(); // when the timer goes off
    std::vector<Delivery> m_delivered;
    std::vector<int> m_groups;
    std::optional<std::chrono::milliseconds> m_stop;
    Launcher m_launcher;                      // its socket is used by both threads, under the lock
    std::vector<std::unique_ptr<Run>> m_runs; // the thread's own
    ReplyBook m_replies; // under the lock
    // The owner's thread's: the runs it follows, and its set.
    std::vector<std::unique_ptr<Run>> m_here;
    int m_hereEpoll = -1;
    int m_hereTimer = -1;
    Clock::time_point m_hereArmed = Clock::time_point::max();
    std::unique_ptr<QSocketNotifier> m_hereNotifier;
    std::thread::id m_ownerThread = std::this_thread::get_id(); // made on the owner's thread
    std::thread m_thread; // last: it starts once the rest is made
};

ScriptRunner::ScriptRunner(QObject* parent)
    : QObject(parent)
{
}

ScriptRunner::ScriptRunner(std::filesystem::path keeper, QObject* parent)
    : QObject(parent)
    , m_keeper(std::move(keeper))
{
}

ScriptRunner::~ScriptRunner()
{
    stop(std::chrono::milliseconds(0));
}

QFuture<ScriptRunner::Result> ScriptRunner::run(const std::filesystem::path& script, const std::filesystem::path& folder,
                                                std::map<std::string, std::string> environment, OutputHandler onOutput,
                                                const Limits& limits)
{
    if (m_stopped)
        return finishedWith(Result{-1, {}, std::string(stoppedText)});
    if (m_storage.empty() || folder.native() != m_storageOf.native()) {
        m_storage = storageFolder(folder);
        m_storageOf = folder;
    }
    std::map<std::string, std::string, std::less<>> variables{{"TESSELLON_STORAGE", m_storage.native()}};
    for (auto& [name, value] : environment)
        variables.insert_or_assign(name, std::move(value));
    Plan plan{requestStrings(folder, m_storage, script, variables), limits.drain};
    if (!m_worker)
        m_worker = std::make_unique<Worker>(*this);
    const bool streams = bool(onOutput);
    auto pending = std::make_unique<Pending>();
    pending->promise.start();
    pending->onOutput = std::move(onOutput);
    auto future = pending->promise.future();
    const auto id = ++m_nextRun;
    m_pending.emplace(id, std::move(pending));
    m_worker->start(id, std::move(plan), limits, streams);
    return future;
}

void ScriptRunner::deliver()
{
    if (!m_worker)
        return;
    for (auto& delivery : m_worker->take()) {
        const auto found = m_pending.find(delivery.run);
        if (found == m_pending.end())
            continue;
        auto& pending = *found->second;
        if (!delivery.result) {
            if (pending.onOutput)
                pending.onOutput(delivery.text);
            continue;
        }
        // Off the map first: what the result wakes may start another run.
        const auto finished = std::move(found->second);
        m_pending.erase(found);
        finished->promise.addResult(std::move(*delivery.result));
        finished->promise.finish();
    }
}

std::vector<int> ScriptRunner::groups() const
{
    return m_worker ? m_worker->groups() : std::vector<int>{};
}

void ScriptRunner::stop(std::chrono::milliseconds deadline)
{
    m_stopped = true;
    if (!m_worker)
        return;
    m_worker->stop(deadline);
    deliver();
    m_worker.reset();
    // Nothing is left; should a run have been missed, its caller still hears.
    for (auto& [id, pending] : std::exchange(m_pending, {})) {
        pending->promise.addResult(Result{-1, {}, std::string(stoppedText)});
        pending->promise.finish();
    }
}

std::filesystem::path ScriptRunner::storageFolder(const std::filesystem::path& folder)
{
    auto normal = folder.lexically_normal();
    if (!normal.has_filename())
        normal = normal.parent_path();
    return core::DataPaths::widgetData() / normal.filename();
}

std::string ScriptRunner::variableName(std::string_view key)
{
    std::string upper;
    icu::UnicodeString::fromUTF8(icu::StringPiece(key.data(), static_cast<int32_t>(key.size()))).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    std::string name = "TESSELLON_";
    bool inRun = false;
    for (const char c : upper) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (kept) {
            name += c;
            inRun = false;
        } else if (!inRun) {
            name += '_';
            inRun = true;
        }
    }
    return name;
}

std::map<std::string, std::string> ScriptRunner::environment(const core::JSONValue::Object& data)
{
    const core::JSONValue::WriteOptions compact{false, true};
    std::map<std::string, std::string> variables;
    auto whole = core::JSONValue(data).write(compact).value_or("{}");
    if (whole.size() > dataTextLimit) {
        // The largest members leave first, until the rest fits.
        std::vector<std::pair<std::size_t, std::string>> sizes;
        for (const auto& [key, value] : data)
            sizes.emplace_back(key.size() + value.write(compact).value_or("").size(), key);
        std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        auto kept = data;
        std::size_t estimate = whole.size();
        for (const auto& [size, key] : sizes) {
            if (estimate <= dataTextLimit)
                break;
            kept.erase(key);
            estimate -= std::min(estimate, size);
        }
        whole = core::JSONValue(kept).write(compact).value_or("{}");
        while (whole.size() > dataTextLimit && !kept.empty()) {
            kept.erase(std::max_element(kept.begin(), kept.end(), [&](const auto& a, const auto& b) {
                return a.second.write(compact).value_or("").size() < b.second.write(compact).value_or("").size();
            }));
            whole = core::JSONValue(kept).write(compact).value_or("{}");
        }
    }
    variables["TESSELLON_DATA"] = std::move(whole);
    std::size_t budget = variablesLimit;
    // The object is ordered by key, so a later key wins a shared name.
    for (const auto& [key, value] : data) {
        std::string text;
        if (const auto flag = value.boolean())
            text = *flag ? "true" : "false";
        else if (const auto* string = value.string())
            text = *string;
        else if (const auto number = value.number())
            text = core::numberText(*number);
        else
            continue;
        std::string name = variableName(key);
        if (std::find(std::begin(reservedNames), std::end(reservedNames), name) != std::end(reservedNames))
            continue;
        const std::size_t cost = name.size() + text.size() + 2;
        if (text.size() > variableLimit || cost > budget)
            continue;
        budget -= cost;
        variables[std::move(name)] = std::move(text);
    }
    return variables;
}

std::optional<core::JSONValue::Object> ScriptRunner::jsonResult(std::string_view output)
{
    auto objectOf = [](std::string_view bytes) -> std::optional<core::JSONValue::Object> {
        auto value = core::JSONValue::parse(bytes);
        if (!value || !value->isObject())
            return std::nullopt;
        return std::move(*value->object());
    };
    if (auto whole = objectOf(output))
        return whole;
    const QString text = QString::fromUtf8(output.data(), static_cast<qsizetype>(output.size()));
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    const QStringList lines = text.split(breaks, Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    return objectOf(lines.last().toStdString());
}

} // namespace tessellon::widgets

#include "moc_ScriptRunner.cpp"
