// SPDX-License-Identifier: MIT
#include "Platform/X11/X11WindowInfo.h"

#include "Platform/BrowserProcesses.h"
#include "Platform/BrowserTrees.h"
#include "Platform/ProcessRun.h"
#include "Platform/X11/X11ClientProcess.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11TextProperty.h"
#include "Platform/X11/X11WindowIdentities.h"
#include "TessellonCore/PrivateSites.h"
#include "TessellonCore/ProcessStat.h"

#include <xcb/res.h>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace tessellon::platform::x11 {

namespace {

// Where a window is and whether it shows.
struct PlaceCookies {
    xcb_get_property_cookie_t extents;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_window_attributes_cookie_t attributes;
};

// How many windows up a dialog's owner is followed (its owner's owner …).
constexpr int maxTieDepth = 4;

struct Cookies {
    xcb_get_property_cookie_t netName, name, pid, wmClass, gtkId, kdeFile, machine, transientFor, hints, clientLeader;
    PlaceCookies place;
    std::optional<xcb_res_query_client_ids_cookie_t> client; // when the server has X-Resource
};

std::string takeBytes(X11Connection& x, xcb_get_property_cookie_t cookie)
{
    auto reply = adopt(xcb_get_property_reply(x.get(), cookie, nullptr));
    if (!reply || reply->type == XCB_NONE || reply->format != 8)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), std::size_t(xcb_get_property_value_length(reply.get())));
}

QString utf8(const std::string& bytes)
{
    std::size_t length = bytes.size();
    while (length > 0 && bytes[length - 1] == 0)
        --length;
    return QString::fromUtf8(bytes.data(), qsizetype(length));
}

// A text property as its type says it is encoded.
QString takeText(X11Connection& x, xcb_get_property_cookie_t cookie)
{
    const auto reply = adopt(xcb_get_property_reply(x.get(), cookie, nullptr));
    return propertyText(x, reply.get());
}

qint64 takePid(X11Connection& x, xcb_get_property_cookie_t cookie)
{
    auto reply = adopt(xcb_get_property_reply(x.get(), cookie, nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

PlaceCookies requestPlace(X11Connection& x, xcb_window_t window)
{
    auto* c = x.get();
    return PlaceCookies{
        xcb_get_property(c, 0, window, x.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
        xcb_get_geometry(c, window),
        xcb_translate_coordinates(c, window, x.root(), 0, 0),
        xcb_get_window_attributes(c, window),
    };
}

std::optional<xcb_res_query_client_ids_cookie_t> requestClient(X11Connection& x, xcb_window_t window)
{
    // The extension and its version are asked once per connection.
    if (!x.hasClientIds())
        return std::nullopt;
    const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return xcb_res_query_client_ids(x.get(), 1, &spec);
}

Cookies request(X11Connection& x, xcb_window_t window)
{
    auto* c = x.get();
    const xcb_atom_t utf8String = x.atom("UTF8_STRING");
    return Cookies{
        xcb_get_property(c, 0, window, x.atom("_NET_WM_NAME"), XCB_ATOM_ANY, 0, 1024),
        xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024),
        xcb_get_property(c, 0, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
        xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
        xcb_get_property(c, 0, window, x.atom("_GTK_APPLICATION_ID"), utf8String, 0, 256),
        xcb_get_property(c, 0, window, x.atom("_KDE_NET_WM_DESKTOP_FILE"), utf8String, 0, 256),
        xcb_get_property(c, 0, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_ANY, 0, 64),
        xcb_get_property(c, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
        xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9),
        xcb_get_property(c, 0, window, x.atom("WM_CLIENT_LEADER"), XCB_ATOM_WINDOW, 0, 1),
        requestPlace(x, window),
        requestClient(x, window),
    };
}

// Sets the frame and whether the window shows; false when the window is gone.
bool takePlace(X11Connection& x, const PlaceCookies& c, WindowInfo& info)
{
    auto geometry = adopt(xcb_get_geometry_reply(x.get(), c.geometry, nullptr));
    auto origin = adopt(xcb_translate_coordinates_reply(x.get(), c.origin, nullptr));
    if (geometry && origin)
        info.frame = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    // The window manager's decorations (title bar, borders) belong to the window: its title
    // shows there, so what hides or captures the window must cover them too.
    if (auto extents = adopt(xcb_get_property_reply(x.get(), c.extents, nullptr));
        extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) >= 16 && !info.frame.isEmpty()) {
        const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
        const auto side = [](std::uint32_t value) { return static_cast<int>(std::min<std::uint32_t>(value, 512)); };
        info.frame = info.frame.adjusted(-side(sides[0]), -side(sides[2]), side(sides[1]), side(sides[3]));
    }
    // A minimised window is unmapped; one on another desktop has its frame unmapped.
    const auto attributes = adopt(xcb_get_window_attributes_reply(x.get(), c.attributes, nullptr));
    info.isShown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    return geometry != nullptr;
}

xcb_window_t takeWindow(X11Connection& x, xcb_get_property_cookie_t cookie)
{
    auto reply = adopt(xcb_get_property_reply(x.get(), cookie, nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return XCB_NONE;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// The windows a window belongs to: the one it is a dialog of (WM_TRANSIENT_FOR; a desktop
// portal's dialog names the window of the program that asked), its group's leader and its client's.
std::vector<xcb_window_t> takeTies(X11Connection& x, const Cookies& c, xcb_window_t window)
{
    std::vector<xcb_window_t> ties{takeWindow(x, c.transientFor)};
    std::vector<xcb_window_t> leaders{takeWindow(x, c.clientLeader)};
    if (auto hints = adopt(xcb_get_property_reply(x.get(), c.hints, nullptr));
        hints && hints->format == 32 && xcb_get_property_value_length(hints.get()) >= 36) {
        const auto* fields = static_cast<const std::uint32_t*>(xcb_get_property_value(hints.get()));
        constexpr std::uint32_t windowGroupHint = 1u << 6;
        if (fields[0] & windowGroupHint)
            leaders.push_back(fields[8]);
    }
    // A program's own leader (a hidden window of its own connection) tells nothing new; only
    // another's is followed.
    const std::uint32_t clientBits = ~xcb_get_setup(x.get())->resource_id_mask;
    for (const auto leader : leaders) {
        if ((leader & clientBits) != (window & clientBits))
            ties.push_back(leader);
    }
    std::erase_if(ties, [&](xcb_window_t tie) { return tie == XCB_NONE || tie == window || tie == x.root(); });
    std::sort(ties.begin(), ties.end());
    ties.erase(std::unique(ties.begin(), ties.end()), ties.end());
    return ties;
}

// Without the executable, which takes reading /proc.
WindowHints windowHintsFrom(const std::string& wmClass, const std::string& gtkId, const std::string& kdeFile)
{
    WindowHints hints;
    const auto split = wmClass.find('\0');
    hints.wmClassInstance = utf8(wmClass.substr(0, split));
    if (split != std::string::npos)
        hints.wmClassName = utf8(wmClass.substr(split + 1));
    hints.gtkApplicationId = utf8(gtkId);
    hints.kdeDesktopFile = utf8(kdeFile);
    return hints;
}

WindowHints hintsFrom(const std::string& wmClass, const std::string& gtkId, const std::string& kdeFile, qint64 pid)
{
    auto hints = windowHintsFrom(wmClass, gtkId, kdeFile);
    hints.executable = executableOf(pid);
    return hints;
}

// Who drew a window: the process the X server saw connect, where it can tell, unless another
// process carries that connection (judgeClient); a window's own _NET_WM_PID may name any process
// (a sandbox's own numbering, a lie). Where the server can't tell, the property is all there is.
WindowClient takeClient(X11Connection& x, const Cookies& c)
{
    const qint64 claimed = takePid(x, c.pid);
    const auto machineReply = adopt(xcb_get_property_reply(x.get(), c.machine, nullptr));
    const QString machine = clientMachine(x, machineReply.get());
    const std::optional<qint64> server = c.client ? std::optional(takeLocalClientPid(x, *c.client)) : std::nullopt;
    return judgeClient(server, claimed, machine);
}

// Whether the local process a carried window names as its own runs a browser privately, judged as
// a window of that process would be.
bool claimedPrivately(const QString& applicationId, qint64 claimed)
{
    const auto engine = BrowserProcesses::programEngine(claimed);
    auto family = core::browserFamily(applicationId.toStdString());
    if (family == core::BrowserFamily::none)
        family = BrowserProcesses::engineFamily(engine);
    if (family == core::BrowserFamily::none && engine == BrowserProcesses::Engine::webView)
        family = core::BrowserFamily::other;
    return family != core::BrowserFamily::none && BrowserProcesses::runsPrivately(family, claimed);
}

// The process behind a window, as the owner of what is learned of it.
core::AliasOwner ownerOf(qint64 pid)
{
    const auto stat = processStat(pid);
    return stat ? core::AliasOwner{stat->pid, stat->startTime} : core::AliasOwner{};
}

// A window of a browser's program is that browser's whatever its class or entry says (a user's
// own entry, a wrapper script, --class): its id goes by the family that an entry starting the same
// program has, else by the program's own name. (Its engine, told at every read, comes before both.)
void noteBrowser(const ApplicationIds& ids, const QString& applicationId, const QString& executable, qint64 pid)
{
    const std::string id = applicationId.toStdString();
    if (id.empty() || executable.isEmpty() || core::browserFamily(id) != core::BrowserFamily::none)
        return;
    for (const QString& other : ids.idsOfProgram(executable)) {
        if (core::browserFamily(other.toStdString()) != core::BrowserFamily::none) {
            core::addBrowserAlias(id, other.toStdString(), ownerOf(pid));
            return;
        }
    }
    const auto family = core::browserProgramFamily(executable.toStdString());
    if (family == core::BrowserFamily::none)
        return;
    std::string target = executable.toLower().toStdString();
    if (core::browserFamily(target) != family)
        target = core::browserApplicationIds(family).front();
    core::addBrowserAlias(id, target, ownerOf(pid));
}

// A window whose client has no process here (a display reached over TCP, `ssh -X`, a container)
// shows neither its program nor its profile: a browser is known by what the server still tells.
// Its class or instance named after a browser's program or id (or Firefox's own instance name)
// makes its id that browser's, as a local program's executable does; a browser's brand heading
// its title's last part makes the window private, as any browser window whose process can't be
// read is.
bool noteRemoteBrowser(const QString& applicationId, const WindowHints& classes, const QString& title)
{
    const std::string id = applicationId.toStdString();
    auto family = core::BrowserFamily::none;
    for (const QString& name : {classes.wmClassInstance, classes.wmClassName}) {
        const std::string named = name.toLower().toStdString();
        if (family == core::BrowserFamily::none)
            family = core::browserFamily(named);
        if (family == core::BrowserFamily::none)
            family = core::browserProgramFamily(named);
    }
    if (family == core::BrowserFamily::none && classes.wmClassInstance == QLatin1String("Navigator"))
        family = core::BrowserFamily::firefox;
    if (family != core::BrowserFamily::none && !id.empty() && core::browserFamily(id) == core::BrowserFamily::none) {
        if (family == core::BrowserFamily::chromium || family == core::BrowserFamily::firefox)
            core::addBrowserAlias(id, family == core::BrowserFamily::chromium ? "chromium" : "firefox");
        else
            core::addBrowserAlias(id, core::browserApplicationIds(family).front());
    }
    return core::browserBrandLeadsLastPart(title.toStdString());
}

WindowInfo takeInfo(X11Connection& x, xcb_window_t window, const Cookies& c, const ApplicationIds& ids,
    X11WindowIdentities* identities, int depth = 0, bool* gone = nullptr);

// Whether a window is private by a window it belongs to: a dialog shows what its owner shows (a
// file chooser names a private page's title), whichever program draws it. An owner private by its
// own facts makes it private; so does one that is gone, and one of another program whose state only
// its browser's tree could tell. Within one program, a window whose owner's state needs the tree
// is left to the program's own rule (a browser's windows are judged with their process's).
bool tiedToPrivate(X11Connection& x, xcb_window_t window, const Cookies& c, qint64 pid, const ApplicationIds& ids,
    X11WindowIdentities* identities, int depth)
{
    const auto ties = takeTies(x, c, window);
    if (ties.empty())
        return false;
    if (depth >= maxTieDepth)
        return true;
    std::vector<Cookies> cookies;
    for (const auto tie : ties)
        cookies.push_back(request(x, tie));
    bool tied = false;
    for (std::size_t i = 0; i < ties.size(); ++i) {
        bool gone = false;
        const auto owner = takeInfo(x, ties[i], cookies[i], ids, identities, depth + 1, &gone);
        if (tied)
            continue;
        const auto privacy = core::windowPrivacy(owner.applicationId.toStdString(), owner.title.toStdString(), owner.privateBrowsing);
        const bool sameProgram = pid > 0 && owner.pid == pid;
        tied = gone || privacy == core::WindowPrivacy::privateWindow || (privacy == core::WindowPrivacy::unknown && !sameProgram);
    }
    return tied;
}

WindowInfo takeInfo(X11Connection& x, xcb_window_t window, const Cookies& c, const ApplicationIds& ids,
    X11WindowIdentities* identities, int depth, bool* gone)
{
    WindowInfo info;
    info.id = window;
    // As window managers show it: the UTF-8 name, else the legacy one decoded by its type
    // (xterm writes non-Latin-1 titles there as compound text).
    QString title = takeText(x, c.netName);
    QString legacyName = takeText(x, c.name);
    info.title = title.isEmpty() ? std::move(legacyName) : std::move(title);
    const WindowClient client = takeClient(x, c);
    info.pid = client.pid;
    const std::string wmClass = takeBytes(x, c.wmClass);
    const std::string gtkId = takeBytes(x, c.gtkId);
    const std::string kdeFile = takeBytes(x, c.kdeFile);
    const bool exists = takePlace(x, c.place, info);
    if (gone)
        *gone = !exists;
    const auto resolve = [&] {
        const auto hints = hintsFrom(wmClass, gtkId, kdeFile, info.pid);
        QString id = ids.resolve(hints);
        noteBrowser(ids, id, hints.executable, info.pid);
        return id;
    };
    info.applicationId = identities
        ? identities->applicationId(window, info.pid, windowHintsFrom(wmClass, gtkId, kdeFile), ids.generation(), resolve)
        : resolve();
    const bool remoteBrowser = info.pid == 0 && c.client && noteRemoteBrowser(info.applicationId, windowHintsFrom(wmClass, {}, {}), info.title);
    info.privateBrowsing = remoteBrowser;
    // The program's own engine, whatever it is called and whatever entry names it: its family's
    // rule, and its command line read. A web view's program may be any (a mail reader, a help
    // viewer): its command line and class are read, its titles judged as any program's.
    const auto engine = BrowserProcesses::programEngine(info.pid);
    if (const auto own = BrowserProcesses::engineFamily(engine); own != core::BrowserFamily::none)
        core::addProgramBrowser(info.applicationId.toStdString(), own, ownerOf(info.pid));
    auto family = core::browserFamily(info.applicationId.toStdString());
    if (family == core::BrowserFamily::none)
        family = BrowserProcesses::engineFamily(engine);
    if (family == core::BrowserFamily::none && engine == BrowserProcesses::Engine::webView)
        family = core::BrowserFamily::other;
    if (family != core::BrowserFamily::none) {
        const auto classes = windowHintsFrom(wmClass, {}, {});
        info.privateBrowsing = remoteBrowser || BrowserProcesses::windowClassPrivate(classes.wmClassInstance, classes.wmClassName)
            || BrowserProcesses::runsPrivately(family, info.pid);
    }
    // Another user's browser shows neither its program nor its profile, and its class may name
    // nothing: a browser's brand heading its title's last part tells it, and its mode can't be
    // read. A browser that can be read is judged by what it runs, its brand aside.
    const bool unreadable = !info.privateBrowsing && BrowserProcesses::programUnreadable(info.pid);
    if (unreadable && core::browserBrandLeadsLastPart(info.title.toStdString()))
        info.privateBrowsing = true;
    // Nor may its title or class say anything: its accessibility tree may still show a browser
    // (a web document, a browser engine's toolkit). Asked on a worker; until it answers, or its
    // time runs out, the window counts as private.
    else if (unreadable)
        info.privateBrowsing = BrowserTrees::looksLikeBrowser(window, info.pid, info.title);
    // A window is judged by the other process it names too, where that can be read (a carried one's
    // program, a lie's victim); a window that shows another display may show anything.
    if (!info.privateBrowsing && client.claimed > 0)
        info.privateBrowsing = claimedPrivately(info.applicationId, client.claimed);
    if (client.showsDisplay)
        info.privateBrowsing = true;
    if (info.privateBrowsing) {
        for (const auto sequence : {c.transientFor.sequence, c.hints.sequence, c.clientLeader.sequence})
            xcb_discard_reply(x.get(), sequence);
    } else if (tiedToPrivate(x, window, c, info.pid, ids, identities, depth)) {
        info.privateBrowsing = true;
    }
    info.isOwn = info.pid == ::getpid();
    return info;
}

// Replies that will not be read.
void discard(X11Connection& x, const Cookies& c)
{
    for (const auto sequence : {c.netName.sequence, c.name.sequence, c.pid.sequence, c.wmClass.sequence, c.gtkId.sequence,
             c.kdeFile.sequence, c.machine.sequence, c.transientFor.sequence, c.hints.sequence, c.clientLeader.sequence,
             c.place.extents.sequence, c.place.geometry.sequence, c.place.origin.sequence,
             c.place.attributes.sequence})
        xcb_discard_reply(x.get(), sequence);
    if (c.client)
        xcb_discard_reply(x.get(), c.client->sequence);
}

} // namespace

std::vector<WindowInfo> readWindowInfos(X11Connection& x, const std::vector<xcb_window_t>& windows, const ApplicationIds& ids,
    X11WindowIdentities* identities)
{
    // A process with several windows, or one that window names for another, is read once.
    const ProcessLook look;
    std::vector<Cookies> cookies;
    cookies.reserve(windows.size());
    for (const auto window : windows)
        cookies.push_back(request(x, window));

    std::vector<WindowInfo> infos;
    infos.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i)
        infos.push_back(takeInfo(x, windows[i], cookies[i], ids, identities));
    return infos;
}

std::optional<WindowInfo> readWindowAtGuess(X11Connection& x, QPoint point, const WindowPlacement* guess, xcb_window_t& topLevel,
    const ApplicationIds& ids, X11WindowIdentities* identities)
{
    const ProcessLook look;
    auto* c = x.get();
    const auto at = xcb_translate_coordinates(c, x.root(), x.root(), std::int16_t(point.x()), std::int16_t(point.y()));
    std::optional<Cookies> cookies;
    xcb_query_tree_cookie_t tree{};
    if (guess) {
        cookies = request(x, guess->client);
        tree = xcb_query_tree(c, guess->client);
    }
    const auto reply = adopt(xcb_translate_coordinates_reply(c, at, nullptr));
    topLevel = reply ? reply->child : XCB_NONE;
    if (!guess)
        return std::nullopt;
    if (topLevel == XCB_NONE || topLevel != guess->topLevel) {
        discard(x, *cookies);
        xcb_discard_reply(c, tree.sequence);
        return std::nullopt;
    }
    auto info = takeInfo(x, guess->client, *cookies, ids, identities);
    // Taken out of that frame (withdrawn, or managed anew) since it was placed: not the guess.
    const auto parent = adopt(xcb_query_tree_reply(c, tree, nullptr));
    if (!parent || parent->parent != guess->parent || !info.isShown || !info.frame.contains(point))
        return std::nullopt;
    return info;
}

std::optional<WindowPlacement> readWindowPlacement(X11Connection& x, xcb_window_t client)
{
    WindowPlacement placement{XCB_NONE, client, XCB_NONE};
    xcb_window_t window = client;
    // Window managers put a client a level or two below its frame.
    for (int depth = 0; depth < 8; ++depth) {
        const auto tree = adopt(xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), window), nullptr));
        if (!tree || tree->parent == XCB_NONE)
            return std::nullopt;
        if (window == client)
            placement.parent = tree->parent;
        if (tree->parent == x.root()) {
            placement.topLevel = window;
            return placement;
        }
        window = tree->parent;
    }
    return std::nullopt;
}

WindowHints readWindowHints(X11Connection& x, xcb_window_t window)
{
    const Cookies c = request(x, window);
    std::free(xcb_get_property_reply(x.get(), c.netName, nullptr));
    std::free(xcb_get_property_reply(x.get(), c.name, nullptr));
    for (const auto sequence : {c.transientFor.sequence, c.hints.sequence, c.clientLeader.sequence})
        xcb_discard_reply(x.get(), sequence);
    const qint64 pid = takeClient(x, c).pid;
    const std::string wmClass = takeBytes(x, c.wmClass);
    const std::string gtkId = takeBytes(x, c.gtkId);
    const std::string kdeFile = takeBytes(x, c.kdeFile);
    WindowInfo place;
    takePlace(x, c.place, place);
    return hintsFrom(wmClass, gtkId, kdeFile, pid);
}

std::optional<WindowInfo> readWindowAt(X11Connection& x, const std::vector<xcb_window_t>& windows, QPoint point,
    const ApplicationIds& ids, X11WindowIdentities* identities)
{
    std::vector<PlaceCookies> cookies;
    cookies.reserve(windows.size());
    for (const auto window : windows)
        cookies.push_back(requestPlace(x, window));
    std::optional<xcb_window_t> found;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        WindowInfo place;
        takePlace(x, cookies[i], place);
        if (!found && place.isShown && place.frame.contains(point))
            found = windows[i];
    }
    if (!found)
        return std::nullopt;
    auto info = readWindowInfos(x, {*found}, ids, identities).front();
    // Moved, hidden or gone between the two reads: as if it had not been there.
    if (!info.isShown || !info.frame.contains(point))
        return std::nullopt;
    return info;
}

QString propertyText(X11Connection& x, const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->type == XCB_NONE || reply->format != 8)
        return {};
    const std::string_view bytes(static_cast<const char*>(xcb_get_property_value(reply)), std::size_t(xcb_get_property_value_length(reply)));
    // STRING is told apart first: COMPOUND_TEXT's interning costs a round trip, once per
    // connection, only where a window uses another type.
    auto encoding = TextEncoding::other;
    if (reply->type != XCB_ATOM_STRING && reply->type == x.atom("UTF8_STRING"))
        encoding = TextEncoding::utf8;
    else if (reply->type != XCB_ATOM_STRING && reply->type == x.atom("COMPOUND_TEXT"))
        encoding = TextEncoding::compoundText;
    return decodeTextProperty(bytes, encoding);
}

} // namespace tessellon::platform::x11
