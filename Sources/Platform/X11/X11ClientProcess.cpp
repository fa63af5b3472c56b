// SPDX-License-Identifier: MIT
#include "Platform/X11/X11ClientProcess.h"

#include "Platform/ApplicationIds.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11WindowInfo.h"
#include "TessellonCore/ProcessStat.h"

#include <xcb/res.h>


#include <set>
#include <vector>

namespace tessellon::platform::x11 {

namespace {

// Far more parents than a terminal, its shell and a tool; a loop in a lying /proc is cut short.
constexpr int maxAncestors = 16;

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
    const auto stat = core::readProcessStat(pid);
    return stat ? stat->parent : 0;
}

qint64 takeLocalClientPid(X11Connection& x, xcb_res_query_client_ids_cookie_t cookie)
{
    auto reply = adopt(xcb_res_query_client_ids_reply(x.get(), cookie, nullptr));
    if (!reply)
        return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1)
            return *xcb_res_client_id_value_value(it.data);
    }
    return 0;
}

qint64 clientPid(X11Connection& x, xcb_window_t window)
{
    // Where the server can tell, a client it does not know locally has no process here, whatever
    // the window claims.
    if (x.hasClientIds())
        return resourcePid(x, window);
    return propertyCardinal(x, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL).value_or(0);
}

ClientApplication clientApplication(X11Connection& x, xcb_window_t window, const ApplicationIds& ids)
{
    const qint64 pid = clientPid(x, window);
    if (pid > 0) {
        const auto windows = managedWindows(x);
        std::set<qint64> seen;
        for (qint64 process = pid; process > 1 && seen.size() < maxAncestors && seen.insert(process).second;
             process = parentProcess(process)) {
            bool hasWindow = false;
            for (const auto& [managed, owner] : windows) {
                if (owner != process)
                    continue;
                hasWindow = true;
                if (auto id = ids.resolve(readWindowHints(x, managed)); !id.isEmpty())
                    return {id, process};
            }
            // Its windows name nothing: a parent's application would be a guess, but the owner's own
            // window may name its process's.
            if (hasWindow && process == pid)
                break;
            if (hasWindow)
                return {QString(), process};
        }
    }
    auto hints = readWindowHints(x, window);
    if (hints.executable.isEmpty())
        hints.executable = executableOf(pid);
    return {ids.resolve(hints), pid};
}

} // namespace tessellon::platform::x11
