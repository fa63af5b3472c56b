// SPDX-License-Identifier: MIT
// A clipboard owner for the tests, as slow, silent, lying or short-lived as it is told to be.
//
//   ClipboardOwner [--text TEXT] [--data TYPE:BYTES] [--hint VALUE] [--delay TARGET:MS] [--refuse TARGET]
//                  [--never TARGET] [--wrong-time TARGET] [--exit-on TARGET] [--incr CHUNK] [--stall]
//                  [--endless] [--class INSTANCE,CLASS] [--unlisted] [--in-child] [--manager] [--saves] [--wait]
//
// --text offers UTF8_STRING; --data offers TYPE with BYTES bytes (in the order given); --hint offers
// x-kde-passwordManagerHint with VALUE. TARGETS lists TARGETS, TIMESTAMP, the types, then the hint.
// --delay answers TARGET after MS ms, --refuse answers it with no property, --never not at all,
// --wrong-time with another time stamp, --exit-on exits when it is asked for. --incr sends data
// larger than CHUNK bytes in CHUNK pieces; --stall stops after the first piece, --endless never ends.
// --class maps a window with that WM_CLASS and _NET_WM_PID, while the selection is owned by a bare
// unmapped window (as Qt does); --unlisted leaves that window unmapped, so no window manager lists
// it; --in-child has a windowless child process own it instead.
// --manager owns CLIPBOARD_MANAGER too, with the same window, as a clipboard manager does.
// --saves owns CLIPBOARD_MANAGER from the start and does what a toolkit asks of it as its program
// ends (SAVE_TARGETS, as GTK does): it reads the clipboard's text, answers, and takes the clipboard
// with that text once its owner has left ("saved", then "owned PID").
// --wait takes the selection only on the line "own" on standard input. Standard output says
// "shown PID" (of the window's process), "owned PID" (of the owner's), "request TARGET" and
// "answered TARGET"; the line "quit", or the end of input, ends it.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::vector<std::pair<std::string, std::string>> types; // name, data
    std::map<std::string, int> delays;
    std::set<std::string> refuse, never, wrongTime, exitOn;
    std::size_t chunk = 0;
    bool stall = false, endless = false, inChild = false, wait = false, unlisted = false, manager = false, saves = false;
    std::string instance, windowClass;
};

struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property, type;
    std::string data;
    std::size_t sent = 0;
};

struct Pending {
    Clock::time_point due;
    xcb_selection_request_event_t request;
};

class Owner {
public:
    explicit Owner(Options options)
        : m_options(std::move(options))
        , m_c(xcb_connect(nullptr, nullptr))
    {
        const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            XCB_COPY_FROM_PARENT, 0, nullptr);
        if (m_options.saves)
            xcb_set_selection_owner(m_c, m_window, atom("CLIPBOARD_MANAGER"), XCB_CURRENT_TIME);
        xcb_flush(m_c);
    }
    ~Owner() { xcb_disconnect(m_c); }

    void own()
    {
        if (m_options.manager)
            xcb_set_selection_owner(m_c, m_window, atom("CLIPBOARD_MANAGER"), XCB_CURRENT_TIME);
        xcb_set_selection_owner(m_c, m_window, atom("CLIPBOARD"), XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        say("owned " + std::to_string(::getpid()));
    }

    // Until "quit" or the end of input.
    void run()
    {
        while (true) {
            const auto now = Clock::now();
            for (auto it = m_pending.begin(); it != m_pending.end();) {
                if (it->due <= now) {
                    const auto request = it->request;
                    it = m_pending.erase(it);
                    answer(request);
                } else {
                    ++it;
                }
            }
            // Events last before the wait: any reply wait may have read them off the socket.
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                handle(event);
                std::free(event);
            }
            if (xcb_connection_has_error(m_c))
                return;
            int timeout = -1;
            if (!m_pending.empty()) {
                const auto next = std::min_element(m_pending.begin(), m_pending.end(),
                    [](const Pending& a, const Pending& b) { return a.due < b.due; })->due;
                timeout = int(std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()));
            }
            pollfd fds[2] = {{xcb_get_file_descriptor(m_c), POLLIN, 0}, {0, POLLIN, 0}};
            ::poll(fds, 2, timeout);
            if (fds[1].revents) {
                char line[256];
                if (!std::fgets(line, sizeof line, stdin))
                    return;
                if (std::strncmp(line, "own", 3) == 0)
                    own();
                else if (std::strncmp(line, "quit", 4) == 0)
                    return;
            }
        }
    }

private:
    xcb_atom_t atom(const std::string& name)
    {
        auto* reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(name.size()), name.c_str()), nullptr);
        const auto a = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return a;
    }
    std::string name(xcb_atom_t a)
    {
        auto* reply = xcb_get_atom_name_reply(m_c, xcb_get_atom_name(m_c, a), nullptr);
        std::string text = reply ? std::string(xcb_get_atom_name_name(reply), std::size_t(xcb_get_atom_name_name_length(reply))) : "";
        std::free(reply);
        return text;
    }
    static void say(const std::string& line)
    {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    void handle(xcb_generic_event_t* event)
    {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
            const std::string target = name(request.target);
            if (m_options.saves && request.selection == atom("CLIPBOARD_MANAGER") && target == "SAVE_TARGETS") {
                save(request);
                return;
            }
            say("request " + target);
            if (m_options.exitOn.count(target))
                std::exit(0);
            if (m_options.never.count(target))
                return;
            const auto delay = m_options.delays.find(target);
            m_pending.push_back({Clock::now() + std::chrono::milliseconds(delay == m_options.delays.end() ? 0 : delay->second), request});
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->state != XCB_PROPERTY_DELETE)
                return;
            for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
                if (it->requestor == notify->window && it->property == notify->atom) {
                    if (!sendChunk(*it))
                        m_transfers.erase(it);
                    break;
                }
            }
        }
    }

    // The clipboard's text read from its owner, the requestor told it was saved, and the clipboard
    // taken once that owner has left.
    void save(const xcb_selection_request_event_t& request)
    {
        const xcb_atom_t saved = atom("_SAVED_TEXT");
        xcb_convert_selection(m_c, m_window, atom("CLIPBOARD"), atom("UTF8_STRING"), saved, XCB_CURRENT_TIME);
        xcb_flush(m_c);
        bool answered = false, read = false;
        while (!answered) {
            xcb_generic_event_t* event = xcb_wait_for_event(m_c);
            if (!event)
                return;
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                answered = true;
                read = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property == saved;
            }
            std::free(event);
        }
        if (!read)
            return;
        auto* reply = xcb_get_property_reply(m_c, xcb_get_property(m_c, 1, m_window, saved, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), nullptr);
        if (!reply)
            return;
        const std::string text(static_cast<const char*>(xcb_get_property_value(reply)), std::size_t(xcb_get_property_value_length(reply)));
        std::free(reply);
        m_options.types = {{"UTF8_STRING", text}};
        // Success: the property named, empty.
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, atom("NULL"), 32, 0, nullptr);
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = request.property;
        xcb_send_event(m_c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(m_c);
        say("saved");
        for (int i = 0; i < 1000; ++i) {
            auto* owner = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom("CLIPBOARD")), nullptr);
            const bool left = owner && owner->owner == XCB_NONE;
            std::free(owner);
            if (left)
                break;
            ::usleep(10000);
        }
        own();
    }

    // False once the transfer is over.
    bool sendChunk(Transfer& transfer)
    {
        if (m_options.stall && transfer.sent > 0)
            return true;
        std::size_t size = std::min(m_options.chunk, transfer.data.size() - transfer.sent);
        if (m_options.endless)
            size = m_options.chunk;
        const std::string piece = m_options.endless ? std::string(size, 'x') : transfer.data.substr(transfer.sent, size);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, transfer.type, 8,
            std::uint32_t(piece.size()), piece.data());
        xcb_flush(m_c);
        transfer.sent += size;
        return size > 0;
    }

    void answer(const xcb_selection_request_event_t& request)
    {
        const std::string target = name(request.target);
        xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
        const std::string hint = "x-kde-passwordManagerHint";
        const auto offered = std::find_if(m_options.types.begin(), m_options.types.end(), [&](const auto& t) { return t.first == target; });
        if (m_options.refuse.count(target)) {
            property = XCB_NONE;
        } else if (target == "TARGETS") {
            std::vector<xcb_atom_t> targets{atom("TARGETS"), atom("TIMESTAMP")};
            for (const auto& t : m_options.types)
                targets.push_back(atom(t.first));
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                std::uint32_t(targets.size()), targets.data());
        } else if (offered != m_options.types.end()) {
            if (m_options.chunk && offered->second.size() > m_options.chunk) {
                const std::uint32_t announced = std::uint32_t(offered->second.size());
                const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
                xcb_change_window_attributes(m_c, request.requestor, XCB_CW_EVENT_MASK, mask);
                xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, atom("INCR"), 32, 1, &announced);
                m_transfers.push_back({request.requestor, property, request.target, offered->second, 0});
            } else {
                xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                    std::uint32_t(offered->second.size()), offered->second.data());
            }
        } else {
            property = XCB_NONE;
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = m_options.wrongTime.count(target) ? request.time + 7 : request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(m_c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(m_c);
        say("answered " + target);
    }

    Options m_options;
    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    std::vector<Pending> m_pending;
    std::vector<Transfer> m_transfers;
};

// A window as an application shows it, so that the window manager lists it with its process.
xcb_connection_t* showWindow(const Options& options)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string classes = options.instance + '\0' + options.windowClass + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, std::uint32_t(classes.size()),
        classes.data());
    const char pidName[] = "_NET_WM_PID";
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof pidName - 1, pidName), nullptr);
    const std::uint32_t pid = std::uint32_t(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, reply->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::free(reply);
    if (options.unlisted) {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        std::printf("shown %d\n", int(::getpid()));
        std::fflush(stdout);
        return c;
    }
    xcb_map_window(c, window);
    // Listed once the window manager has framed it.
    const char listName[] = "_NET_CLIENT_LIST";
    auto* list = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof listName - 1, listName), nullptr);
    for (int i = 0; i < 200; ++i) {
        auto* clients = xcb_get_property_reply(c, xcb_get_property(c, 0, screen->root, list->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        bool listed = false;
        if (clients && clients->format == 32) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(clients));
            listed = std::find(ids, ids + xcb_get_property_value_length(clients) / 4, window) != ids + xcb_get_property_value_length(clients) / 4;
        }
        std::free(clients);
        if (listed)
            break;
        ::usleep(10000);
    }
    std::free(list);
    std::printf("shown %d\n", int(::getpid()));
    std::fflush(stdout);
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        const auto split = [](const std::string& text, char at) {
            const auto cut = text.find(at);
            return std::make_pair(text.substr(0, cut), cut == std::string::npos ? "" : text.substr(cut + 1));
        };
        if (arg == "--text") {
            options.types.emplace_back("UTF8_STRING", value());
        } else if (arg == "--data") {
            const auto [type, bytes] = split(value(), ':');
            options.types.emplace_back(type, std::string(std::stoul(bytes), 'd'));
        } else if (arg == "--hint") {
            options.types.emplace_back("x-kde-passwordManagerHint", value());
        } else if (arg == "--delay") {
            const auto [target, ms] = split(value(), ':');
            options.delays[target] = std::stoi(ms);
        } else if (arg == "--refuse") {
            options.refuse.insert(value());
        } else if (arg == "--never") {
            options.never.insert(value());
        } else if (arg == "--wrong-time") {
            options.wrongTime.insert(value());
        } else if (arg == "--exit-on") {
            options.exitOn.insert(value());
        } else if (arg == "--incr") {
            options.chunk = std::stoul(value());
        } else if (arg == "--stall") {
            options.stall = true;
        } else if (arg == "--endless") {
            options.endless = true;
        } else if (arg == "--class") {
            const auto [instance, windowClass] = split(value(), ',');
            options.instance = instance;
            options.windowClass = windowClass;
        } else if (arg == "--in-child") {
            options.inChild = true;
        } else if (arg == "--unlisted") {
            options.unlisted = true;
        } else if (arg == "--manager") {
            options.manager = true;
        } else if (arg == "--saves") {
            options.saves = true;
            options.wait = true;
        } else if (arg == "--wait") {
            options.wait = true;
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    xcb_connection_t* shown = options.instance.empty() ? nullptr : showWindow(options);
    if (options.inChild) {
        // The same program again, without a window of its own: a fresh process, which the
        // window's connection does not reach.
        std::vector<char*> args;
        for (int i = 0; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--in-child")
                continue;
            if (arg == "--class") {
                ++i;
                continue;
            }
            args.push_back(argv[i]);
        }
        args.push_back(nullptr);
        pid_t child = 0;
        if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args.data(), environ) != 0)
            return 1;
        ::waitpid(child, nullptr, 0);
        xcb_disconnect(shown);
        return 0;
    }
    Owner owner(options);
    if (!options.wait)
        owner.own();
    owner.run();
    return 0;
}
