// SPDX-License-Identifier: MIT
#include "Platform/X11/X11ClientProcess.h"

#include "Platform/ApplicationIds.h"
#include "Platform/ProcessFacts.h"
#include "Platform/ProcessRun.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11WindowInfo.h"
#include "TessellonCore/ProcessStat.h"

#include <xcb/res.h>

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace tessellon::platform::x11 {

namespace {

// Far more parents than a terminal, its shell and a tool; a loop in a lying /proc is cut short.
constexpr int maxAncestors = 16;

// Programs that hold display connections for programs that are not here, each for its reason:
constexpr std::string_view relayPrograms[] = {
    // ssh -X and -Y (OpenSSH's and Dropbear's clients) forward a remote host's programs; sshd
    // a forwarded display's programs on the way.
    "ssh", "dbclient", "sshd",
    // Xpra's client draws the windows of a remote or detached session.
    "xpra",
    // Pipes that carry a display's socket anywhere.
    "socat", "nc", "ncat", "netcat", "nc.openbsd", "nc.traditional",
    // NX and X2Go sessions: their agents and proxies hold the remote programs' connections.
    "nxagent", "nxproxy", "x2goagent",
};

// Programs whose windows show another display whole, which may show anything:
constexpr std::string_view viewerPrograms[] = {
    // Nested servers: their windows show clients of their own.
    "xephyr", "xnest",
    // Viewers of another machine's screen.
    "vncviewer", "xtightvncviewer", "xtigervncviewer", "xvnc4viewer", "ssvncviewer", "xfreerdp", "rdesktop",
};

bool named(const QString& program, const std::string_view* begin, const std::string_view* end)
{
    const std::string name = program.toLower().toStdString();
    return std::find(begin, end, name) != end;
}

using ProcessFacts::Sockets;

constexpr qint64 maxNetBytes = 8 * 1024 * 1024;
constexpr int maxFds = 4096;

// The inodes of the process's sockets, named by readdir and readlink alone (a look at what a link
// leads to would reach into the program's file systems).
std::set<std::uint64_t> socketInodes(qint64 pid)
{
    std::set<std::uint64_t> inodes;
    const QByteArray folder = QStringLiteral("/proc/%1/fd").arg(pid).toLocal8Bit();
    DIR* fds = ::opendir(folder.constData());
    if (!fds)
        return inodes;
    int looked = 0;
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.' || ++looked > maxFds)
            continue;
        char target[64];
        const QByteArray link = folder + '/' + entry->d_name;
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        target[length] = 0;
        unsigned long long inode = 0;
        if (std::sscanf(target, "socket:[%llu]", &inode) == 1)
            inodes.insert(inode);
    }
    ::closedir(fds);
    return inodes;
}

QList<QByteArray> netLines(qint64 pid, const char* table)
{
    QFile file(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1String(table)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.read(maxNetBytes).split('\n');
    if (!lines.isEmpty())
        lines.removeFirst(); // the heading
    return lines;
}

QList<QByteArray> fields(const QByteArray& line)
{
    return line.simplified().split(' ');
}

Sockets readSockets(qint64 pid)
{
    Sockets sockets;
    const auto inodes = socketInodes(pid);
    if (inodes.empty())
        return sockets;
    const auto ours = [&](const QByteArray& inode) { return inodes.count(inode.toULongLong()) > 0; };
    // Num RefCount Protocol Flags Type St Inode Path: a listening stream socket (__SO_ACCEPTCON)
    // at a display's name, in the file system or abstract (@).
    for (const auto& line : netLines(pid, "unix")) {
        const auto f = fields(line);
        if (f.size() < 8 || !ours(f[6]) || f[4] != "0001" || !(f[3].toUInt(nullptr, 16) & 0x10000U))
            continue;
        QByteArray path = f[7];
        if (path.startsWith('@'))
            path.remove(0, 1);
        if (path.startsWith("/tmp/.X11-unix/"))
            sockets.listensOnDisplay = true;
    }
    // sl local rem st … inode: listening (0A) on a display's port, or established (01) to a
    // remote screen's.
    for (const char* table : {"tcp", "tcp6"}) {
        for (const auto& line : netLines(pid, table)) {
            const auto f = fields(line);
            if (f.size() < 10 || !ours(f[9]))
                continue;
            const auto port = [](const QByteArray& address) { return address.mid(address.lastIndexOf(':') + 1).toUInt(nullptr, 16); };
            const uint local = port(f[1]);
            const uint remote = port(f[2]);
            if (f[3] == "0A" && local >= 6000 && local < 6100)
                sockets.listensOnDisplay = true;
            if (f[3] == "01" && ((remote >= 5900 && remote < 6000) || remote == 3389))
                sockets.viewsRemoteScreen = true;
        }
    }
    return sockets;
}

// The process's sockets as read lately: a window list reads every client at each look.
Sockets socketsOf(qint64 pid)
{
    const auto run = readProcessRun(pid);
    if (!run)
        return {};
    const auto now = std::chrono::steady_clock::now();
    const auto kept = ProcessFacts::with(pid, *run, [&](const ProcessFacts::Entry& entry) {
        return entry.sockets && now - entry.socketsReadAt < std::chrono::seconds(2) ? entry.sockets : std::nullopt;
    });
    if (kept)
        return *kept;
    const Sockets sockets = readSockets(pid);
    ProcessFacts::with(pid, *run, [&](ProcessFacts::Entry& entry) {
        entry.sockets = sockets;
        entry.socketsReadAt = now;
    });
    return sockets;
}

// Whether `claimed` is `pid` itself, numbered in a namespace of its own (a sandbox's).
bool sameProcess(qint64 pid, qint64 claimed)
{
    if (pid == claimed)
        return true;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const auto& line : status.read(64 * 1024).split('\n')) {
        if (!line.startsWith("NSpid:"))
            continue;
        for (const auto& number : line.mid(6).simplified().split(' ')) {
            if (number.toLongLong() == claimed)
                return true;
        }
    }
    return false;
}

// The script an interpreter runs (xpra is Python's): its file name, the interpreter's own options
// passed over; empty when none or it can't be read.
QString scriptOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto words = commandLineWords(file.read(64 * 1024));
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (words[i].isEmpty() || words[i].startsWith(QLatin1Char('-')))
            continue;
        return words[i].section(QLatin1Char('/'), -1);
    }
    return {};
}

// The local processes in an answer to a client-ids question asked with the local-pid mask, in
// the answer's order; `first` stops at the first.
std::vector<qint64> localClientPids(X11Connection& x, xcb_res_query_client_ids_cookie_t cookie, bool first)
{
    std::vector<qint64> pids;
    auto reply = adopt(xcb_res_query_client_ids_reply(x.get(), cookie, nullptr));
    if (!reply)
        return pids;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem && !(first && !pids.empty());
         xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1)
            pids.push_back(*xcb_res_client_id_value_value(it.data));
    }
    return pids;
}

// The processes of every local client of the server; empty where the server can't tell.
std::set<qint64> connectedProcesses(X11Connection& x)
{
    if (!x.hasClientIds())
        return {};
    // No client named: every client's ids.
    const xcb_res_client_id_spec_t spec{XCB_NONE, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const auto pids = localClientPids(x, xcb_res_query_client_ids(x.get(), 1, &spec), false);
    return {pids.begin(), pids.end()};
}

qint64 resourcePid(X11Connection& x, xcb_window_t window)
{
    const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return takeLocalClientPid(x, xcb_res_query_client_ids(x.get(), 1, &spec));
}

// The managed windows with the process of each: the server's word where it can tell, as window
// reads take it (a window may claim any process in _NET_WM_PID), else the property.
std::vector<std::pair<xcb_window_t, qint64>> managedWindows(X11Connection& x)
{
    const auto clients = propertyCardinals(x, x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    std::vector<std::pair<xcb_window_t, qint64>> windows;
    if (x.hasClientIds()) {
        std::vector<xcb_res_query_client_ids_cookie_t> cookies;
        cookies.reserve(clients.size());
        for (const auto window : clients) {
            const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            cookies.push_back(xcb_res_query_client_ids(x.get(), 1, &spec));
        }
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (const qint64 pid = takeLocalClientPid(x, cookies[i]); pid > 0)
                windows.emplace_back(clients[i], pid);
        }
        return windows;
    }
    const xcb_atom_t pidAtom = x.atom("_NET_WM_PID");
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(clients.size());
    for (const auto window : clients)
        cookies.push_back(xcb_get_property(x.get(), 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
    for (std::size_t i = 0; i < clients.size(); ++i) {
        auto reply = adopt(xcb_get_property_reply(x.get(), cookies[i], nullptr));
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
            windows.emplace_back(clients[i], *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
    }
    return windows;
}

} // namespace

qint64 parentProcess(qint64 pid)
{
    if (pid <= 1)
        return 0;
    const auto stat = processStat(pid);
    return stat ? stat->parent : 0;
}

qint64 takeLocalClientPid(X11Connection& x, xcb_res_query_client_ids_cookie_t cookie)
{
    const auto pids = localClientPids(x, cookie, true);
    return pids.empty() ? 0 : pids.front();
}

bool isRelayProgram(const QString& program)
{
    return named(program, std::begin(relayPrograms), std::end(relayPrograms))
        || named(program, std::begin(viewerPrograms), std::end(viewerPrograms));
}

bool runsRelay(qint64 pid, const QString& executable)
{
    if (pid <= 0)
        return false;
    const QString program = executable.isEmpty() ? executableOf(pid) : executable;
    return isRelayProgram(program)
        || (program.startsWith(QLatin1String("python"), Qt::CaseInsensitive) && isRelayProgram(scriptOf(pid)));
}

bool isThisMachine(const QString& machine)
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return true;
    // A name with its domain or without: the first labels tell.
    const auto first = [](const QString& host) { return host.section(QLatin1Char('.'), 0, 0); };
    const QString here = QString::fromLocal8Bit(name);
    return machine.isEmpty() || machine.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || first(machine).compare(first(here), Qt::CaseInsensitive) == 0;
}

QString clientMachine(X11Connection& x, const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->type == XCB_NONE)
        return {};
    // No host is named with parentheses.
    if (reply->format != 8)
        return QStringLiteral("(unreadable)");
    return propertyText(x, reply);
}

WindowClient judgeClient(std::optional<qint64> serverPid, qint64 claimedPid, const QString& machine)
{
    // Where the server can't tell, the property is all there is.
    if (!serverPid)
        return {claimedPid, 0, false};
    // Another machine's numbers name nothing here.
    if (!isThisMachine(machine) || *serverPid <= 0)
        return {};
    const qint64 pid = *serverPid;
    const QString program = executableOf(pid);
    const bool claimsOther = claimedPid > 0 && processStat(claimedPid) && !sameProcess(pid, claimedPid);
    const qint64 claimed = claimsOther ? claimedPid : 0;
    if (named(program, std::begin(viewerPrograms), std::end(viewerPrograms)))
        return {0, 0, true};
    if (runsRelay(pid, program))
        return {0, claimed, false};
    // A process forked from a listening one (socat's and most forwarders' way) carries for it.
    Sockets sockets = socketsOf(pid);
    if (const qint64 parent = parentProcess(pid); parent > 1 && !program.isEmpty() && executableOf(parent) == program) {
        const Sockets parents = socketsOf(parent);
        sockets.listensOnDisplay = sockets.listensOnDisplay || parents.listensOnDisplay;
        sockets.viewsRemoteScreen = sockets.viewsRemoteScreen || parents.viewsRemoteScreen;
    }
    if (sockets.viewsRemoteScreen || (sockets.listensOnDisplay && !claimsOther))
        return {0, 0, true};
    if (sockets.listensOnDisplay)
        return {0, claimed, false};
    // It drew the window itself, naming another process: both are judged.
    return {pid, claimed, false};
}

qint64 clientPid(X11Connection& x, xcb_window_t window)
{
    const ProcessLook look;
    // Where the server can tell, a client it does not know locally has no process here, whatever
    // the window claims; nor has one whose connection another process carries.
    const auto machine = xcb_get_property(x.get(), 0, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_ANY, 0, 64);
    const qint64 claimed = propertyCardinal(x, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL).value_or(0);
    const std::optional<qint64> server = x.hasClientIds() ? std::optional(resourcePid(x, window)) : std::nullopt;
    const auto reply = adopt(xcb_get_property_reply(x.get(), machine, nullptr));
    return judgeClient(server, claimed, clientMachine(x, reply.get())).pid;
}

std::uint64_t bootTicksNow()
{
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return 0;
    const auto hertz = std::uint64_t(::sysconf(_SC_CLK_TCK));
    return std::uint64_t(now.tv_sec) * hertz + std::uint64_t(now.tv_nsec) * hertz / 1000000000u;
}

ClientApplication clientApplication(X11Connection& x, xcb_window_t window, const ApplicationIds& ids, std::uint64_t noticedTicks)
{
    const ProcessLook look;
    qint64 pid = clientPid(x, window);
    // The process that connected has ended (xclip's parent, once its child holds the clipboard),
    // or its number belongs to a process started since: its line of parents is no longer the
    // owner's.
    if (pid > 0) {
        const auto stat = processStat(pid);
        if (!stat || (noticedTicks && stat->startTime > noticedTicks))
            pid = 0;
    }
    if (pid > 0) {
        const auto windows = managedWindows(x);
        // Asked only once the search passes a process without a window: most owners' own process
        // or its parent has one.
        std::optional<std::set<qint64>> connected;
        std::set<qint64> seen;
        bool ownWindow = false;
        for (qint64 process = pid; process > 1 && seen.size() < maxAncestors && seen.insert(process).second;
             process = parentProcess(process)) {
            bool hasWindow = false;
            for (const auto& [managed, owner] : windows) {
                if (owner != process)
                    continue;
                hasWindow = true;
                // Read whole: whether its process runs privately goes with the copy.
                if (const auto info = readWindowInfos(x, {managed}, ids).front(); !info.applicationId.isEmpty())
                    return {info.applicationId, process, info.privateBrowsing};
            }
            // Its windows name nothing: a parent's application would be a guess, but the owner's own
            // window may name its process's.
            if (hasWindow && process == pid) {
                ownWindow = true;
                break;
            }
            if (hasWindow)
                return {QString(), process};
            // A program with a display connection of its own and no window listed yet (a terminal
            // whose first command copies before the window manager lists its window) may be a
            // private one: the application above it would be a guess.
            if (process != pid) {
                if (!connected)
                    connected = connectedProcesses(x);
                if (connected->count(process))
                    return {QString(), process};
            }
        }
        // No window up the line (a helper left behind by a private terminal, a program detached
        // from its session): its own program or helper window would name a source that can't be told.
        if (!ownWindow)
            return {};
    }
    auto hints = readWindowHints(x, window);
    // The program of a process that is not the owner's names nothing of it.
    hints.executable = pid > 0 ? executableOf(pid) : QString();
    return {ids.resolve(hints), pid};
}

} // namespace tessellon::platform::x11
