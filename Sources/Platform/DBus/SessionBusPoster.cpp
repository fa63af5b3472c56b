// SPDX-License-Identifier: MIT
#include "Platform/DBus/SessionBusPoster.h"

#include "Platform/DBus/NotificationSignal.h"
#include "Platform/ReplyFiles.h"
#include "TessellonCore/JSONValue.h"


#include <dbus/dbus.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <dlfcn.h>
#include <sys/random.h>
#include <unistd.h>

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
    decltype(&dbus_connection_flush) flush = nullptr;
    decltype(&dbus_bus_add_match) addMatch = nullptr;
    decltype(&dbus_bus_remove_match) removeMatch = nullptr;
    decltype(&dbus_connection_read_write) readWrite = nullptr;
    decltype(&dbus_connection_pop_message) popMessage = nullptr;
    decltype(&dbus_message_is_signal) isSignal = nullptr;
    decltype(&dbus_message_get_args) getArgs = nullptr;
    decltype(&dbus_message_get_sender) getSender = nullptr;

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
        find(library->flush, "dbus_connection_flush");
        find(library->addMatch, "dbus_bus_add_match");
        find(library->removeMatch, "dbus_bus_remove_match");
        find(library->readWrite, "dbus_connection_read_write");
        find(library->popMessage, "dbus_connection_pop_message");
        find(library->isSignal, "dbus_message_is_signal");
        find(library->getArgs, "dbus_message_get_args");
        find(library->getSender, "dbus_message_get_sender");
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

// 128 random bits as hex: an "ask" no other process can guess.
std::string randomText()
{
    unsigned char bytes[16] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t count = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// One call to the bus with a string argument, waiting at most `limit`; its reply (to unref), or
// none when it failed or did not come in time.
DBusMessage* askBus(const LibDBus& library, DBusConnection* connection, const char* method, const char* argument,
    std::chrono::milliseconds limit)
{
    DBusMessage* call = library.newMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method);
    if (!call)
        return nullptr;
    DBusMessage* reply = nullptr;
    if (library.appendArgs(call, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID)) {
        Error error(library);
        reply = library.sendAndWait(connection, call, static_cast<int>(std::max<std::int64_t>(limit.count(), 1)), &error);
    }
    library.messageUnref(call);
    return reply;
}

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

MessagePoster::Answer SessionBusPoster::ask(const std::string& name, const Entries& entries, const std::string& answer,
    const std::string& application, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    // Without a bus no process can hear of anything, nor record what it heard.
    if (!connect())
        return Answer::nobodyToAsk;
    const LibDBus& library = m_connection->library;
    DBusConnection* connection = m_connection->connection;
    const auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()); };
    {
        DBusMessage* owned = askBus(library, connection, "NameHasOwner", application.c_str(), left());
        if (!owned)
            return Answer::none;
        dbus_bool_t hasOwner = false;
        Error error(library);
        const bool read = library.getArgs(owned, &error, DBUS_TYPE_BOOLEAN, &hasOwner, DBUS_TYPE_INVALID);
        library.messageUnref(owned);
        if (!read)
            return Answer::none;
        if (!hasOwner)
            return Answer::nobodyToAsk;
    }
    // Answers reach this connection only while it asks, so none pile up between questions. The
    // bus handles the rule before the post that follows it (one connection's messages keep their
    // order), so no answer can come before it.
    const std::string rule = std::string("type='signal',path='") + NotificationSignal::path + "',interface='"
        + NotificationSignal::interface + "',member='" + NotificationSignal::member + "',arg0='" + answer + "'";
    library.addMatch(connection, rule.c_str(), nullptr);
    const std::string asked = randomText();
    Entries withAsk = entries;
    withAsk.insert_or_assign("ask", asked);
    Answer result = Answer::none;
    const auto isOurAnswer = [&](DBusMessage* message) {
        if (!library.isSignal(message, NotificationSignal::interface, NotificationSignal::member))
            return false;
        Error error(library);
        const char* answerName = nullptr;
        const char* info = nullptr;
        if (!library.getArgs(message, &error, DBUS_TYPE_STRING, &answerName, DBUS_TYPE_STRING, &info, DBUS_TYPE_INVALID))
            return false;
        const auto data = core::JSONValue::parse(info);
        const core::JSONValue* ask = data ? (*data)["ask"] : nullptr;
        if (answerName != answer || !ask || !ask->string() || *ask->string() != asked)
            return false;
        // Only a process of our own user can vouch for what our user's recording holds.
        const char* sender = library.getSender(message);
        DBusMessage* user = sender ? askBus(library, connection, "GetConnectionUnixUser", sender, left()) : nullptr;
        if (!user)
            return false;
        dbus_uint32_t uid = 0;
        Error userError(library);
        const bool read = library.getArgs(user, &userError, DBUS_TYPE_UINT32, &uid, DBUS_TYPE_INVALID);
        library.messageUnref(user);
        return read && uid == ::getuid();
    };
    if (post(name, withAsk)) {
        while (result == Answer::none) {
            while (DBusMessage* message = library.popMessage(connection)) {
                if (isOurAnswer(message))
                    result = Answer::answered;
                library.messageUnref(message);
            }
            const auto wait = left().count();
            if (result != Answer::none || wait <= 0 || !library.readWrite(connection, static_cast<int>(wait)))
                break;
        }
    }
    library.removeMatch(connection, rule.c_str(), nullptr);
    library.flush(connection);
    while (DBusMessage* message = library.popMessage(connection))
        library.messageUnref(message);
    return result;
}

} // namespace tessellon::platform
