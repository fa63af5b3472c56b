// SPDX-License-Identifier: MIT
#include "Platform/DBus/SessionBusPoster.h"

#include "Platform/DBus/NotificationSignal.h"
#include "Platform/ReplyFiles.h"
#include "TessellonCore/JSONValue.h"


#include <dbus/dbus.h>

#include <cstdlib>
#include <thread>
#include <dlfcn.h>

namespace tessellon::platform {

namespace {

// The few libdbus calls a poster needs, looked up once in a library opened on first use.
struct LibDBus {
    decltype(&dbus_error_init) errorInit = nullptr;
    decltype(&dbus_error_free) errorFree = nullptr;
    decltype(&dbus_connection_open_private) openPrivate = nullptr;
    decltype(&dbus_bus_register) busRegister = nullptr;
    decltype(&dbus_connection_set_exit_on_disconnect) setExitOnDisconnect = nullptr;
    decltype(&dbus_connection_close) close = nullptr;
    decltype(&dbus_connection_unref) connectionUnref = nullptr;
    decltype(&dbus_connection_send) send = nullptr;
    decltype(&dbus_connection_send_with_reply_and_block) sendAndWait = nullptr;
    decltype(&dbus_message_new_signal) newSignal = nullptr;
    decltype(&dbus_message_new_method_call) newMethodCall = nullptr;
    decltype(&dbus_message_append_args) appendArgs = nullptr;
    decltype(&dbus_message_unref) messageUnref = nullptr;

    static const LibDBus* get()
    {
        static const std::unique_ptr<LibDBus> library = load();
        return library.get();
    }

private:
    static std::unique_ptr<LibDBus> load()
    {
        void* handle = ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        auto library = std::make_unique<LibDBus>();
        bool complete = true;
        const auto find = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
            complete = complete && function;
        };
        find(library->errorInit, "dbus_error_init");
        find(library->errorFree, "dbus_error_free");
        find(library->openPrivate, "dbus_connection_open_private");
        find(library->busRegister, "dbus_bus_register");
        find(library->setExitOnDisconnect, "dbus_connection_set_exit_on_disconnect");
        find(library->close, "dbus_connection_close");
        find(library->connectionUnref, "dbus_connection_unref");
        find(library->send, "dbus_connection_send");
        find(library->sendAndWait, "dbus_connection_send_with_reply_and_block");
        find(library->newSignal, "dbus_message_new_signal");
        find(library->newMethodCall, "dbus_message_new_method_call");
        find(library->appendArgs, "dbus_message_append_args");
        find(library->messageUnref, "dbus_message_unref");
        // The library stays loaded for the life of the process.
        return complete ? std::move(library) : nullptr;
    }
};

// A libdbus error that frees itself.
class Error {
public:
    explicit Error(const LibDBus& library)
        : m_library(library)
    {
        m_library.errorInit(&m_error);
    }
    ~Error() { m_library.errorFree(&m_error); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    DBusError* operator&() { return &m_error; }

private:
    const LibDBus& m_library;
    DBusError m_error;
};

std::string encode(const MessagePoster::Entries& entries)
{
    core::JSONValue::Object object;
    for (const auto& [key, value] : entries)
        object.insert_or_assign(key, core::JSONValue(value));
    return *core::JSONValue(std::move(object)).write();
}

} // namespace

std::optional<std::string> sessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return std::string(address);
    if (const auto runtime = userRuntimeFolder())
        return "unix:path=" + (*runtime / "bus").string();
    return std::nullopt;
}

struct SessionBusPoster::Connection {
    const LibDBus& library;
    DBusConnection* connection;
};

SessionBusPoster::SessionBusPoster() = default;

SessionBusPoster::~SessionBusPoster()
{
    constexpr auto linger = std::chrono::milliseconds(500);
    if (m_posted != std::chrono::steady_clock::time_point{})
        std::this_thread::sleep_until(m_posted + linger);
    if (m_connection) {
        m_connection->library.close(m_connection->connection);
        m_connection->library.connectionUnref(m_connection->connection);
    }
}

bool SessionBusPoster::connect() const
{
    if (m_tried)
        return m_connection != nullptr;
    m_tried = true;
    const LibDBus* library = LibDBus::get();
    const auto address = sessionBusAddress();
    if (!library || !address)
        return false;
    Error error(*library);
    DBusConnection* connection = library->openPrivate(address->c_str(), &error);
    if (!connection)
        return false;
    library->setExitOnDisconnect(connection, FALSE);
    if (!library->busRegister(connection, &error)) {
        library->close(connection);
        library->connectionUnref(connection);
        return false;
    }
    m_connection = std::make_unique<Connection>(Connection{*library, connection});
    return true;
}

bool SessionBusPoster::isSupported() const
{
    return connect();
}

bool SessionBusPoster::post(const std::string& name, const Entries& entries)
{
    if (!connect())
        return false;
    const LibDBus& library = m_connection->library;
    DBusConnection* connection = m_connection->connection;
    DBusMessage* signal = library.newSignal(NotificationSignal::path, NotificationSignal::interface, NotificationSignal::member);
    if (!signal)
        return false;
    const std::string infoText = encode(entries);
    const char* nameArgument = name.c_str();
    const char* infoArgument = infoText.c_str();
    const bool sent = library.appendArgs(signal, DBUS_TYPE_STRING, &nameArgument, DBUS_TYPE_STRING, &infoArgument, DBUS_TYPE_INVALID)
        && library.send(connection, signal, nullptr);
    library.messageUnref(signal);
    if (!sent)
        return false;
    m_posted = std::chrono::steady_clock::now();
    // Messages of one connection leave in order: once the bus answers a ping sent after the signal,
    // it holds the signal, so a process that ends right after posting does not lose it.
    DBusMessage* ping = library.newMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Peer", "Ping");
    if (!ping)
        return false;
    Error error(library);
    DBusMessage* answer = library.sendAndWait(connection, ping, 2000, &error);
    library.messageUnref(ping);
    if (!answer)
        return false;
    library.messageUnref(answer);
    return true;
}

} // namespace tessellon::platform
