// SPDX-License-Identifier: MIT
// GLib's headers use "signals" as a name, which Qt defines as a macro: include them first.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

#include "Platform/Linux/AtspiAccessibility.h"
#include "Platform/Linux/AtspiConnections.h"
#include "TessellonCore/PrivateSites.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tessellon::platform {

namespace {

Q_LOGGING_CATEGORY(lcAccessibility, "sh.tessellon.app.accessibility")

using namespace std::chrono_literals;
constexpr auto pointBudget = 100ms;
// How long a process found without an application on the accessibility bus is taken to have none
// for element look-ups. Any registration with the bus's registry forgets them all at once; without
// the registry's signals a process that registers later is found after the shorter time.
constexpr auto noApplicationMemory = 60s;
constexpr auto noApplicationMemoryUnwatched = 3s;
constexpr auto registryName = "org.a11y.atspi.Registry";
constexpr auto registryRoot = "/org/a11y/atspi/accessible/root";
constexpr auto addressBudget = 200ms;
// A read of a browser's window that keeps running out of time gets at most 2^this times the budget.
constexpr int maxAddressDoublings = 2;
// How long a caller waits for the focus query, which may queue behind another query.
constexpr auto focusWait = 500ms;
constexpr int maxTextLength = 1000;
// How far up a click's element is named by an ancestor.
constexpr int maxClimbs = 3;
constexpr int maxSearch = 2000;

// Owns one reference of a GObject.
template <typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* object) : m_object(object) {}
    Ref(const Ref& other) : m_object(other.m_object ? static_cast<T*>(g_object_ref(other.m_object)) : nullptr) {}
    Ref(Ref&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref()
    {
        if (m_object)
            g_object_unref(m_object);
    }
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

using Element = Ref<AtspiAccessible>;

// The accessibility thread's main context, once the thread runs; and whether the library has set
// a connection up on it (see AtspiConnections.h).
std::atomic<GMainContext*> ownContext{nullptr};
std::atomic<bool> setUpHere{false};

// Sets libatspi's call timeout to what is left of an operation's budget.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds budget) : m_budget(budget) { m_timer.start(); }
    bool passed() const { return m_timer.elapsed() >= m_budget.count(); }
    // Call before every libatspi call; false when no time is left.
    bool arm() const
    {
        const auto left = m_budget.count() - m_timer.elapsed();
        if (left <= 0)
            return false;
        atspi_set_timeout(int(std::max<qint64>(left, 10)), int(std::max<qint64>(left, 10)));
        return true;
    }

private:
    std::chrono::milliseconds m_budget;
    QElapsedTimer m_timer;
};

void drop(GError*& error)
{
    if (error)
        g_error_free(error);
    error = nullptr;
}

QString take(gchar* text)
{
    const QString result = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return result;
}

std::vector<Element> childrenOf(AtspiAccessible* object, const Deadline& deadline, int limit = 10000)
{
    std::vector<Element> result;
    GError* error = nullptr;
    if (!deadline.arm())
        return result;
    const int count = atspi_accessible_get_child_count(object, &error);
    drop(error);
    for (int i = 0; i < std::min(count, limit) && deadline.arm(); ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error);
        drop(error);
        if (child)
            result.emplace_back(child);
    }
    return result;
}

bool hasState(AtspiAccessible* object, AtspiStateType state)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    if (!states)
        return false;
    const bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
}

QString axRole(AtspiRole role, AtspiAccessible* object, const QString& roleName)
{
    static const QHash<int, QString> known{
        {ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("AXButton")},
        {ATSPI_ROLE_TOGGLE_BUTTON, QStringLiteral("AXButton")},
        {ATSPI_ROLE_LINK, QStringLiteral("AXLink")},
        {ATSPI_ROLE_ENTRY, QStringLiteral("AXTextField")},
        {ATSPI_ROLE_PASSWORD_TEXT, QStringLiteral("AXTextField")},
        {ATSPI_ROLE_CHECK_BOX, QStringLiteral("AXCheckBox")},
        {ATSPI_ROLE_RADIO_BUTTON, QStringLiteral("AXRadioButton")},
        {ATSPI_ROLE_COMBO_BOX, QStringLiteral("AXComboBox")},
        {ATSPI_ROLE_SLIDER, QStringLiteral("AXSlider")},
        {ATSPI_ROLE_PAGE_TAB, QStringLiteral("AXTab")},
        {ATSPI_ROLE_MENU_ITEM, QStringLiteral("AXMenuItem")},
        {ATSPI_ROLE_CHECK_MENU_ITEM, QStringLiteral("AXMenuItem")},
        {ATSPI_ROLE_RADIO_MENU_ITEM, QStringLiteral("AXMenuItem")},
        {ATSPI_ROLE_TABLE_CELL, QStringLiteral("AXCell")},
        {ATSPI_ROLE_TABLE_ROW, QStringLiteral("AXRow")},
        {ATSPI_ROLE_LIST_ITEM, QStringLiteral("AXRow")},
        {ATSPI_ROLE_DOCUMENT_WEB, QStringLiteral("AXWebArea")},
        {ATSPI_ROLE_FRAME, QStringLiteral("AXWindow")},
        {ATSPI_ROLE_WINDOW, QStringLiteral("AXWindow")},
        {ATSPI_ROLE_DIALOG, QStringLiteral("AXWindow")},
        {ATSPI_ROLE_LABEL, QStringLiteral("AXStaticText")},
        {ATSPI_ROLE_STATIC, QStringLiteral("AXStaticText")},
        {ATSPI_ROLE_HEADING, QStringLiteral("AXHeading")},
        {ATSPI_ROLE_IMAGE, QStringLiteral("AXImage")},
        {ATSPI_ROLE_LIST, QStringLiteral("AXList")},
        {ATSPI_ROLE_TABLE, QStringLiteral("AXTable")},
        {ATSPI_ROLE_MENU, QStringLiteral("AXMenu")},
        {ATSPI_ROLE_MENU_BAR, QStringLiteral("AXMenuBar")},
        {ATSPI_ROLE_TOOL_BAR, QStringLiteral("AXToolbar")},
        {ATSPI_ROLE_SCROLL_BAR, QStringLiteral("AXScrollBar")},
        {ATSPI_ROLE_PANEL, QStringLiteral("AXGroup")},
        {ATSPI_ROLE_FILLER, QStringLiteral("AXGroup")},
        {ATSPI_ROLE_SECTION, QStringLiteral("AXGroup")},
    };
    if (role == ATSPI_ROLE_TEXT)
        return hasState(object, ATSPI_STATE_MULTI_LINE) ? QStringLiteral("AXTextArea") : QStringLiteral("AXTextField");
    if (const auto found = known.find(role); found != known.end())
        return *found;
    // Other roles in the same style: "tree item" gives "AXTreeItem".
    QString result = QStringLiteral("AX");
    for (const QString& word : roleName.split(u' ', Qt::SkipEmptyParts))
        result += word.left(1).toUpper() + word.mid(1);
    return result;
}

QString textOf(AtspiAccessible* object, const Deadline& deadline)
{
    QString result;
    AtspiText* text = atspi_accessible_get_text_iface(object);
    if (!text)
        return result;
    GError* error = nullptr;
    const int length = deadline.arm() ? atspi_text_get_character_count(text, &error) : 0;
    drop(error);
    if (length > 0 && deadline.arm())
        result = take(atspi_text_get_text(text, 0, std::min(length, maxTextLength), &error));
    drop(error);
    g_object_unref(text);
    return result;
}

AccessibleElement describe(AtspiAccessible* object, const Deadline& deadline, bool withActions)
{
    AccessibleElement element;
    GError* error = nullptr;
    if (!deadline.arm())
        return element;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    drop(error);
    element.roleName = take(atspi_accessible_get_role_name(object, &error));
    drop(error);
    element.role = axRole(role, object, element.roleName);
    element.password = role == ATSPI_ROLE_PASSWORD_TEXT;
    if (!deadline.arm())
        return element;
    element.name = take(atspi_accessible_get_name(object, &error));
    drop(error);
    element.description = take(atspi_accessible_get_description(object, &error));
    drop(error);
    element.focused = hasState(object, ATSPI_STATE_FOCUSED);
    element.pid = atspi_accessible_get_process_id(object, &error);
    drop(error);

    if (AtspiComponent* component = atspi_accessible_get_component_iface(object); component && deadline.arm()) {
        if (AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error)) {
            if (rect->width > 0 && rect->height > 0)
                element.frame = QRect(rect->x, rect->y, rect->width, rect->height);
            g_free(rect);
        }
        drop(error);
        g_object_unref(component);
    }
    // A password field's text is never read.
    if (!element.password) {
        if (AtspiText* text = atspi_accessible_get_text_iface(object)) {
            g_object_unref(text);
            element.value = textOf(object, deadline);
        } else if (AtspiValue* value = atspi_accessible_get_value_iface(object); value && deadline.arm()) {
            element.value = QString::number(atspi_value_get_current_value(value, &error));
            drop(error);
            g_object_unref(value);
        }
    }
    if (withActions) {
        if (AtspiAction* action = atspi_accessible_get_action_iface(object); action && deadline.arm()) {
            const int count = atspi_action_get_n_actions(action, &error);
            drop(error);
            for (int i = 0; i < count && i < 16 && deadline.arm(); ++i) {
                element.actions << take(atspi_action_get_action_name(action, i, &error));
                drop(error);
            }
            g_object_unref(action);
        }
    }
    return element;
}

// The applications on the desktop, those of `pid` only when it is not 0.
std::vector<Element> applications(qint64 pid, const Deadline& deadline)
{
    std::vector<Element> result;
    Element desktop(atspi_get_desktop(0));
    if (!desktop)
        return result;
    for (Element& app : childrenOf(desktop.get(), deadline)) {
        if (pid != 0) {
            GError* error = nullptr;
            if (!deadline.arm())
                break;
            const qint64 appPid = atspi_accessible_get_process_id(app.get(), &error);
            drop(error);
            if (appPid != pid)
                continue;
        }
        result.push_back(std::move(app));
    }
    return result;
}

bool isAddressField(AtspiAccessible* object, bool inToolBar, const Deadline& deadline)
{
    GError* error = nullptr;
    if (!deadline.arm())
        return false;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    drop(error);
    const auto namedAsAddress = [&] {
        const QString name = take(atspi_accessible_get_name(object, &error)).toLower();
        drop(error);
        return name.contains(QLatin1String("address")) || name.contains(QLatin1String("location"))
            || name.contains(QLatin1String("url"));
    };
    // Firefox's address bar is a combo box ("Search or enter address") whose text is the address.
    if (role == ATSPI_ROLE_COMBO_BOX)
        return deadline.arm() && namedAsAddress();
    if (role != ATSPI_ROLE_ENTRY && role != ATSPI_ROLE_TEXT)
        return false;
    if (!hasState(object, ATSPI_STATE_EDITABLE) || hasState(object, ATSPI_STATE_MULTI_LINE))
        return false;
    return inToolBar || namedAsAddress();
}

// What an element in a browser's tool bars tells by the browser's own attributes, which no
// translation changes: Firefox's address field ("urlbar-input") and the elements it shows in
// private windows only (the private-browsing indicator, the button that ends the private
// session); Chromium's address field ("OmniboxViewViews").
struct Marks {
    bool addressField = false;
    bool privateIndicator = false;
};

Marks browserMarks(AtspiAccessible* object, const Deadline& deadline)
{
    Marks marks;
    GError* error = nullptr;
    if (!deadline.arm())
        return marks;
    GHashTable* attributes = atspi_accessible_get_attributes(object, &error);
    drop(error);
    if (!attributes)
        return marks;
    const auto value = [attributes](const char* key) {
        const auto* text = static_cast<const char*>(g_hash_table_lookup(attributes, key));
        return QLatin1String(text ? text : "");
    };
    const QLatin1String id = value("id");
    const QLatin1String classes = value("class");
    marks.addressField = id == QLatin1String("urlbar-input") || classes == QLatin1String("OmniboxViewViews");
    marks.privateIndicator = classes.contains(QLatin1String("private-browsing-indicator"))
        || id.contains(QLatin1String("private-browsing-indicator")) || id == QLatin1String("reset-pbm-toolbar-button");
    g_hash_table_unref(attributes);
    return marks;
}

// libatspi keeps global state without locks (its bus connection, caches, call timeout and event
// queue), so every call into it in this process is made on this one thread, which also runs the
// library's dispatch on a main context of its own; every connection the library makes is set up
// on that context from the start (see atspi_dbus_connection_setup_with_g_main below).
// Made on first use; it lives as long as the process.
class AtspiThread {
public:
    static AtspiThread& instance()
    {
        static auto* thread = new AtspiThread; // never destroyed: it may be inside a call at exit
        return *thread;
    }

    // Runs `work` on the thread and waits for it; at once when called there. With a limit, waits
    // at most that long and gives false when the work has not finished (it still runs later, so
    // it must own what it touches).
    bool run(std::function<void()> work, std::optional<std::chrono::milliseconds> limit = std::nullopt)
    {
        if (g_thread_self() == m_thread) {
            work();
            return true;
        }
        auto job = std::make_shared<Job>();
        job->work = std::move(work);
        // Below the library's own idle work, so events that have come in are handled first.
        g_main_context_invoke_full(m_context, G_PRIORITY_DEFAULT_IDLE + 1, &AtspiThread::runJob, new std::shared_ptr<Job>(job),
            [](gpointer data) { delete static_cast<std::shared_ptr<Job>*>(data); });
        std::unique_lock lock(job->mutex);
        const auto done = [&] { return job->done; };
        if (!limit) {
            job->finished.wait(lock, done);
            return true;
        }
        return job->finished.wait_for(lock, *limit, done);
    }

    // -1 not tried yet, 0 failed, 1 ready; may be read on any thread.
    int state() const { return m_initialized; }

    // The rest is for the thread only.

    // Connects once; later calls give the first answer.
    bool init()
    {
        if (m_initialized < 0)
            m_initialized = connect() ? 1 : 0;
        return m_initialized == 1;
    }

    // The element that gained the keyboard focus last, as focus events tell.
    Element lastFocus;

    // Any thread: whether the process had no application on the bus when its elements were last
    // asked for, and none has registered since: clicks in it (a terminal, say) are not answered by
    // listing every application again, nor handed to this thread at all.
    bool isWithoutApplication(qint64 pid) const
    {
        if (pid == 0)
            return false;
        std::lock_guard lock(m_withoutMutex);
        const auto found = m_without.find(pid);
        return found != m_without.end()
            && std::chrono::steady_clock::now() - found->second < (m_watching ? noApplicationMemory : noApplicationMemoryUnwatched);
    }
    // How many registrations have been seen: taken before a look that may find a process without an
    // application, so that one registering meanwhile is not taken to have none.
    std::uint64_t registrations() const
    {
        std::lock_guard lock(m_withoutMutex);
        return m_registrations;
    }
    void rememberWithoutApplication(qint64 pid, std::uint64_t registrationsBefore)
    {
        std::lock_guard lock(m_withoutMutex);
        if (registrationsBefore != m_registrations)
            return;
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(m_without, [&](const auto& entry) { return now - entry.second > noApplicationMemory; });
        m_without[pid] = now;
    }

private:
    struct Job {
        std::function<void()> work;
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };

    AtspiThread()
        : m_context(g_main_context_new())
    {
        ownContext = m_context;
        std::promise<GThread*> started;
        auto thread = started.get_future();
        std::thread([this, &started] {
            g_main_context_push_thread_default(m_context);
            GMainLoop* loop = g_main_loop_new(m_context, FALSE);
            started.set_value(g_thread_self());
            g_main_loop_run(loop);
        }).detach();
        m_thread = thread.get();
    }

    bool connect()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return false;
        atspi_set_timeout(1000, 1000);
        // This is the one call in the process, so 1 ("already started") means some other code got
        // there first, and perhaps failed: the library then keeps no bus and aborts on the next call.
        if (atspi_init() != 0)
            return false;
        if (!setUpHere)
            qCWarning(lcAccessibility) << "libatspi's connections are not set up on the accessibility thread";
        atspi_set_main_context(m_context);
        Element desktop(atspi_get_desktop(0));
        if (!desktop)
            return false;
        // The registry answers only when the accessibility bus really runs.
        GError* error = nullptr;
        atspi_accessible_get_child_count(desktop.get(), &error);
        if (error) {
            qCInfo(lcAccessibility) << "the accessibility bus does not answer:" << error->message;
            drop(error);
            return false;
        }
        watchRegistrations();
        m_listener = atspi_event_listener_new(&AtspiThread::onFocus, this, nullptr);
        if (!atspi_event_listener_register(m_listener, "object:state-changed:focused", &error))
            qCInfo(lcAccessibility) << "focus events are not followed";
        drop(error);
        return true;
    }

    // The registry tells every application that registers (and leaves) by a change of the
    // desktop's children. libatspi's own connection keeps those signals to itself, so a connection
    // of our own to the same bus hears them, on this thread; without one the memory is short.
    void watchRegistrations()
    {
        DBusConnection* library = atspi_get_a11y_bus();
        const std::string address = accessibilityBusAddress();
        if (!library || address.empty())
            return;
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
        if (!bus || !dbus_bus_register(bus, &error)) {
            dbus_error_free(&error);
            if (bus) {
                dbus_connection_close(bus);
                dbus_connection_unref(bus);
            }
            return;
        }
        dbus_connection_set_exit_on_disconnect(bus, FALSE);
        char* ours = dbus_connection_get_server_id(bus);
        char* theirs = dbus_connection_get_server_id(library);
        const bool sameBus = ours && theirs && std::strcmp(ours, theirs) == 0;
        dbus_free(ours);
        dbus_free(theirs);
        const std::string rule = std::string("type='signal',sender='") + registryName + "',path='" + registryRoot
            + "',interface='org.a11y.atspi.Event.Object',member='ChildrenChanged'";
        if (sameBus)
            dbus_bus_add_match(bus, rule.c_str(), &error);
        if (sameBus && !dbus_error_is_set(&error))
            m_registry = nameOwner(bus, registryName);
        dbus_error_free(&error);
        if (m_registry.empty()) {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
            return;
        }
        dbus_connection_add_filter(bus, &AtspiThread::onBusMessage, this, nullptr);
        atspi_dbus_connection_setup_with_g_main(bus, m_context);
        m_registrationBus = bus;
        std::lock_guard lock(m_withoutMutex);
        m_watching = true;
    }

    // Where libatspi finds the bus: the variable, else the session's bus launcher.
    static std::string accessibilityBusAddress()
    {
        if (const QByteArray address = qgetenv("AT_SPI_BUS_ADDRESS"); !address.isEmpty())
            return address.toStdString();
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* session = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        dbus_error_free(&error);
        if (!session)
            return {};
        dbus_connection_set_exit_on_disconnect(session, FALSE);
        const std::string address =
            stringAnswer(session, dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
        dbus_connection_close(session);
        dbus_connection_unref(session);
        return address;
    }

    static std::string nameOwner(DBusConnection* bus, const char* name)
    {
        DBusMessage* ask = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetNameOwner");
        dbus_message_append_args(ask, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        return stringAnswer(bus, ask);
    }

    // Sends the call (taking it) and gives the string it answers; empty without an answer in a second.
    static std::string stringAnswer(DBusConnection* bus, DBusMessage* ask)
    {
        DBusError error;
        dbus_error_init(&error);
        std::string answer;
        if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, ask, 1000, &error)) {
            const char* text = nullptr;
            if (dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
                answer = text;
            dbus_message_unref(reply);
        }
        dbus_message_unref(ask);
        dbus_error_free(&error);
        return answer;
    }

    static DBusHandlerResult onBusMessage(DBusConnection*, DBusMessage* message, void* data)
    {
        auto* self = static_cast<AtspiThread*>(data);
        if (dbus_message_is_signal(message, "org.a11y.atspi.Event.Object", "ChildrenChanged")
            && dbus_message_has_path(message, registryRoot) && dbus_message_has_sender(message, self->m_registry.c_str())) {
            std::lock_guard lock(self->m_withoutMutex);
            ++self->m_registrations;
            self->m_without.clear();
        }
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }

    static gboolean runJob(gpointer data)
    {
        const auto& job = *static_cast<std::shared_ptr<Job>*>(data);
        job->work();
        {
            std::lock_guard lock(job->mutex);
            job->done = true;
        }
        job->finished.notify_all();
        return G_SOURCE_REMOVE;
    }

    static void onFocus(AtspiEvent* event, void* data)
    {
        auto* self = static_cast<AtspiThread*>(data);
        if (event->detail1 && event->source) {
            self->lastFocus = Element(static_cast<AtspiAccessible*>(g_object_ref(event->source)));
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }

    GMainContext* m_context = nullptr;
    GThread* m_thread = nullptr;
    DBusConnection* m_registrationBus = nullptr; // ours, kept for the process's life
    std::string m_registry; // the registry's unique name on the bus
    mutable std::mutex m_withoutMutex;
    std::map<qint64, std::chrono::steady_clock::time_point> m_without;
    std::uint64_t m_registrations = 0;
    bool m_watching = false;
    std::atomic<int> m_initialized{-1};
    AtspiEventListener* m_listener = nullptr;
};

AtspiThread& atspiThread()
{
    return AtspiThread::instance();
}

// Runs `work` on the accessibility thread and gives its result.
template <typename Work>
auto onThread(Work work) -> decltype(work())
{
    std::optional<decltype(work())> result;
    atspiThread().run([&] { result.emplace(work()); });
    return std::move(*result);
}

// Whether the object has a name or a description.
bool isLabelled(AtspiAccessible* object, const Deadline& deadline)
{
    GError* error = nullptr;
    if (!deadline.arm())
        return false;
    if (!take(atspi_accessible_get_name(object, &error)).isEmpty()) {
        drop(error);
        return true;
    }
    drop(error);
    if (!deadline.arm())
        return false;
    const bool described = !take(atspi_accessible_get_description(object, &error)).isEmpty();
    drop(error);
    return described;
}

// Whether the object has the state: none when it cannot be told in time.
std::optional<bool> stateOf(AtspiAccessible* object, AtspiStateType state, const Deadline& deadline)
{
    if (!deadline.arm())
        return std::nullopt;
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    if (!states)
        return std::nullopt;
    const bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
}

// Whether the focused object is a password field: none when its role cannot be told in time.
std::optional<bool> isPassword(AtspiAccessible* object, const Deadline& deadline)
{
    if (!deadline.arm())
        return std::nullopt;
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    if (error) {
        drop(error);
        return std::nullopt;
    }
    return role == ATSPI_ROLE_PASSWORD_TEXT;
}

} // namespace

GMainContext* atspiConnectionContext()
{
    GMainContext* own = ownContext.load();
    if (own)
        setUpHere = true;
    return own;
}

bool runOnAtspiThread(std::function<void(bool connected)> work, std::chrono::milliseconds limit)
{
    return atspiThread().run([work = std::move(work)] { work(atspiThread().init()); }, limit);
}

// Each instance's own state; touched on the accessibility thread only.
struct AtspiAccessibility::Private {
    std::vector<Element> kept;
    // Per browser process: the window last read, its address field and whether it is private; or,
    // while the search for the field has not ended, where it goes on: the elements still to look
    // at, breadth first, each with whether it lies in a tool bar, and how far the first of them has
    // been looked at (told no field, and its children taken up to `nextChild` of `childCount`);
    // and how many reads in a row ran out of time.
    struct KnownWindow {
        Element window;
        Element field;
        bool privateIndicator = false;
        std::deque<std::pair<Element, bool>> queue;
        int seen = 0;
        bool frontTold = false;
        bool frontInToolBar = false;
        int childCount = -1;
        int nextChild = 0;
        int unfinished = 0;
    };
    QHash<qint64, KnownWindow> browserWindows;
};

AtspiAccessibility::AtspiAccessibility(QObject* parent)
    : Accessibility(parent)
    , d(std::make_unique<Private>())
{
}

AtspiAccessibility::~AtspiAccessibility()
{
    // The references are given back where they were taken.
    atspiThread().run([this] { d.reset(); });
}

bool AtspiAccessibility::isSupported()
{
    // Known after the first answer: asked again often (the permission check), it never waits.
    if (const int state = atspiThread().state(); state >= 0)
        return state == 1;
    bool supported = false;
    atspiThread().run([&] { supported = atspiThread().init(); });
    return supported;
}

void AtspiAccessibility::prepare()
{
    if (atspiThread().state() < 0)
        atspiThread().run([] { atspiThread().init(); }, std::chrono::milliseconds(0));
}

std::optional<AccessibleElement> AtspiAccessibility::focusedElement()
{
    std::optional<AccessibleElement> result;
    atspiThread().run([&] {
        if (!atspiThread().init())
            return;
        const Deadline deadline(pointBudget);
        Element& last = atspiThread().lastFocus;
        if (last && stateOf(last.get(), ATSPI_STATE_FOCUSED, deadline).value_or(false)) {
            result = describe(last.get(), deadline, false);
            return;
        }
        // No focus event seen (or it is stale): search the active windows.
        std::deque<Element> queue;
        for (Element& app : applications(0, deadline)) {
            for (Element& window : childrenOf(app.get(), deadline)) {
                if (deadline.arm() && hasState(window.get(), ATSPI_STATE_ACTIVE))
                    queue.push_back(std::move(window));
            }
        }
        for (int seen = 0; !queue.empty() && seen < maxSearch && deadline.arm(); ++seen) {
            Element current = std::move(queue.front());
            queue.pop_front();
            if (seen > 0 && hasState(current.get(), ATSPI_STATE_FOCUSED)) {
                last = current;
                result = describe(current.get(), deadline, false);
                return;
            }
            for (Element& child : childrenOf(current.get(), deadline))
                queue.push_back(std::move(child));
        }
    });
    return result;
}

std::optional<bool> AtspiAccessibility::passwordFocused()
{
    // Owned by the job, which may finish after the caller stopped waiting.
    auto answer = std::make_shared<std::optional<bool>>();
    const bool answered = atspiThread().run([answer] {
        // Without the service no field can be told a password field.
        if (!atspiThread().init()) {
            *answer = false;
            return;
        }
        const Deadline deadline(pointBudget);
        Element& last = atspiThread().lastFocus;
        if (last) {
            const auto focused = stateOf(last.get(), ATSPI_STATE_FOCUSED, deadline);
            if (!focused)
                return;
            if (*focused) {
                *answer = isPassword(last.get(), deadline);
                return;
            }
        }
        // No focus event seen, or the focus moved where no event told: search the active windows,
        // below them. Only a search that ends in time says no field has the focus.
        std::deque<Element> queue;
        for (Element& app : applications(0, deadline)) {
            for (Element& window : childrenOf(app.get(), deadline)) {
                if (stateOf(window.get(), ATSPI_STATE_ACTIVE, deadline).value_or(false)) {
                    for (Element& child : childrenOf(window.get(), deadline))
                        queue.push_back(std::move(child));
                }
            }
        }
        for (int seen = 0; !queue.empty(); ++seen) {
            if (seen >= maxSearch || deadline.passed())
                return;
            Element current = std::move(queue.front());
            queue.pop_front();
            const auto focused = stateOf(current.get(), ATSPI_STATE_FOCUSED, deadline);
            if (!focused)
                return;
            if (*focused) {
                last = current;
                *answer = isPassword(current.get(), deadline);
                return;
            }
            for (Element& child : childrenOf(current.get(), deadline))
                queue.push_back(std::move(child));
        }
        if (!deadline.passed())
            *answer = false;
    }, focusWait);
    return answered ? *answer : std::nullopt;
}

bool AtspiAccessibility::isWithoutApplication(qint64 pid)
{
    return atspiThread().state() == 1 && atspiThread().isWithoutApplication(pid);
}

std::optional<AccessibleElement> AtspiAccessibility::elementAt(QPoint point, qint64 pid)
{
    return onThread([&]() -> std::optional<AccessibleElement> {
        if (!atspiThread().init())
            return std::nullopt;
        auto& thread = atspiThread();
        if (thread.isWithoutApplication(pid))
            return std::nullopt;
        const auto registrations = thread.registrations();
        const Deadline deadline(pointBudget);
        GError* error = nullptr;
        auto apps = applications(pid, deadline);
        if (pid != 0 && apps.empty() && !deadline.passed())
            thread.rememberWithoutApplication(pid, registrations);
        for (Element& app : apps) {
            for (Element& window : childrenOf(app.get(), deadline)) {
                if (!deadline.arm() || !hasState(window.get(), ATSPI_STATE_SHOWING))
                    continue;
                Element current = window;
                for (int depth = 0; depth < 64 && deadline.arm(); ++depth) {
                    AtspiComponent* component = atspi_accessible_get_component_iface(current.get());
                    if (!component)
                        break;
                    AtspiAccessible* child = deadline.arm()
                        ? atspi_component_get_accessible_at_point(component, point.x(), point.y(), ATSPI_COORD_TYPE_SCREEN, &error)
                        : nullptr;
                    drop(error);
                    g_object_unref(component);
                    if (!child)
                        break;
                    Element next(child);
                    if (next.get() == current.get())
                        break;
                    current = std::move(next);
                }
                if (current.get() == window.get())
                    continue;
                // An unlabelled element (a panel, a cell's inner part) is named by an ancestor.
                Element target = current;
                for (int climbs = 0; climbs < maxClimbs && deadline.arm() && !isLabelled(target.get(), deadline); ++climbs) {
                    AtspiAccessible* parent = deadline.arm() ? atspi_accessible_get_parent(target.get(), &error) : nullptr;
                    drop(error);
                    if (!parent)
                        break;
                    Element above(parent);
                    if (above.get() == window.get())
                        break;
                    target = std::move(above);
                }
                if (!isLabelled(target.get(), deadline))
                    target = current;
                if (deadline.passed())
                    return std::nullopt;
                AccessibleElement element = describe(target.get(), deadline, false);
                if (deadline.passed())
                    return std::nullopt;
                return element;
            }
        }
        return std::nullopt;
    });
}

QList<AccessibleElement> AtspiAccessibility::outline(qint64 pid, const OutlineLimits& limits, QString* error)
{
    return onThread([&]() -> QList<AccessibleElement> {
        const auto fail = [error](QString why) {
            if (error)
                *error = std::move(why);
            return QList<AccessibleElement>{};
        };
        if (!atspiThread().init())
            return fail(QStringLiteral("the accessibility service is not running"));
        const Deadline deadline(limits.budget);
        const auto apps = applications(pid, deadline);
        if (apps.empty())
            return fail(notShown());
        Element window;
        for (const Element& app : apps) {
            for (Element& candidate : childrenOf(app.get(), deadline)) {
                if (!window)
                    window = candidate;
                if (deadline.arm() && hasState(candidate.get(), ATSPI_STATE_ACTIVE)) {
                    window = candidate;
                    break;
                }
            }
        }
        if (!window)
            return fail(QStringLiteral("the app has no window"));

        d->kept.clear();
        QList<AccessibleElement> elements;
        std::vector<std::pair<Element, int>> stack;
        stack.emplace_back(window, 0);
        while (!stack.empty() && elements.size() < limits.maxElements && !deadline.passed()) {
            auto [current, depth] = std::move(stack.back());
            stack.pop_back();
            AccessibleElement element = describe(current.get(), deadline, true);
            element.depth = depth;
            // An application's children are its top-level windows, whatever role the toolkit gives them.
            if (depth == 0)
                element.role = QStringLiteral("AXWindow");
            d->kept.push_back(current);
            element.handle = d->kept.size();
            elements << element;
            if (depth >= limits.maxDepth)
                continue;
            auto below = childrenOf(current.get(), deadline);
            for (auto it = below.rbegin(); it != below.rend(); ++it)
                stack.emplace_back(std::move(*it), depth + 1);
        }
        return elements;
    });
}

std::optional<BrowserWindow> AtspiAccessibility::browserWindow(qint64 pid)
{
    return readBrowserWindow(pid, nullptr);
}

std::optional<BrowserWindow> AtspiAccessibility::browserWindowTitled(qint64 pid, const QString& title)
{
    return readBrowserWindow(pid, &title);
}

std::optional<BrowserWindow> AtspiAccessibility::readBrowserWindow(qint64 pid, const QString* title)
{
    return onThread([&]() -> std::optional<BrowserWindow> {
        if (pid == 0 || !atspiThread().init())
            return std::nullopt;
        auto& known = d->browserWindows[pid];
        // A slow application gets more time with every read in a row that it made run out.
        const Deadline deadline(addressBudget * (1 << std::min(known.unfinished, maxAddressDoublings)));
        BrowserWindow result;
        const auto unfinished = [&] {
            ++known.unfinished;
            result.unfinished = true;
            return result;
        };
        Element window;
        bool marked = false;
        bool active = false;
        // Every window's name is read: one marked private makes the process's windows that show no
        // mode of their own (a picture in picture, a detached tool window) private too.
        std::vector<std::pair<Element, bool>> named;
        for (const Element& app : applications(pid, deadline)) {
            for (Element& candidate : childrenOf(app.get(), deadline)) {
                if (!deadline.arm())
                    break;
                GError* error = nullptr;
                const QString name = take(atspi_accessible_get_name(candidate.get(), &error));
                drop(error);
                named.emplace_back(candidate, core::isPrivateBrowserTitle(name.toStdString()));
                if (title) {
                    // A window named as the title, or more: the one that says more wins.
                    if (marked || !name.startsWith(*title) || title->isEmpty())
                        continue;
                    marked = name.size() > title->size();
                    if (!window || marked)
                        window = std::move(candidate);
                    continue;
                }
                if (active)
                    continue;
                if (!window)
                    window = candidate;
                if (deadline.arm() && hasState(candidate.get(), ATSPI_STATE_ACTIVE)) {
                    window = std::move(candidate);
                    active = true;
                }
            }
        }
        if (!window)
            return deadline.passed() ? std::optional(unfinished()) : std::nullopt;
        // Not all names read in time: the process may hold a private window not seen.
        result.privateSibling = deadline.passed();
        for (const auto& [other, privateName] : named)
            result.privateSibling = result.privateSibling || (privateName && other.get() != window.get());
        if (!deadline.arm())
            return unfinished();
        GError* error = nullptr;
        result.name = take(atspi_accessible_get_name(window.get(), &error));
        drop(error);
        if (deadline.passed())
            return unfinished();
        // What this window showed before, while its address field is still on screen: a window's
        // private state never changes.
        if (known.window.get() == window.get() && known.field) {
            const auto showing = stateOf(known.field.get(), ATSPI_STATE_SHOWING, deadline);
            if (!showing)
                return unfinished();
            if (*showing) {
                result.privateIndicator = known.privateIndicator;
                const QString text = textOf(known.field.get(), deadline);
                if (deadline.passed())
                    return unfinished();
                known.unfinished = 0;
                result.address = text;
                return result;
            }
        }
        // A search that ran out of time goes on where it stopped; any other starts from the window.
        if (known.window.get() != window.get() || known.field || known.queue.empty()) {
            const int slow = known.window.get() == window.get() ? known.unfinished : 0;
            known = {};
            known.window = window;
            known.unfinished = slow;
            // WORKAROUND (Chromium 156): a browser window's children read as none until the window's
            // attributes have been asked for.
            if (deadline.arm()) {
                GHashTable* attributes = atspi_accessible_get_attributes(window.get(), &error);
                drop(error);
                if (attributes)
                    g_hash_table_unref(attributes);
            }
            known.queue.emplace_back(window, false);
        }
        // Breadth first: the tool bars' marks come before the address field below them. An answer
        // that did not come in time is asked for again next time; those that came are kept.
        Element field;
        while (!known.queue.empty() && known.seen < maxSearch) {
            if (!deadline.arm())
                return unfinished();
            const Element current = known.queue.front().first;
            if (!known.frontTold) {
                const bool inToolBar = known.queue.front().second;
                Marks marks;
                if (inToolBar)
                    marks = browserMarks(current.get(), deadline);
                const bool isField = marks.addressField || isAddressField(current.get(), inToolBar, deadline);
                bool toolBar = inToolBar;
                if (!isField && deadline.arm()) {
                    toolBar = inToolBar || atspi_accessible_get_role(current.get(), &error) == ATSPI_ROLE_TOOL_BAR;
                    drop(error);
                }
                if (deadline.passed())
                    return unfinished();
                known.privateIndicator = known.privateIndicator || marks.privateIndicator;
                if (isField) {
                    field = current;
                    break;
                }
                known.frontTold = true;
                known.frontInToolBar = toolBar;
                known.childCount = -1;
                known.nextChild = 0;
            }
            if (known.childCount < 0) {
                const int count = atspi_accessible_get_child_count(current.get(), &error);
                drop(error);
                if (deadline.passed())
                    return unfinished();
                known.childCount = std::clamp(count, 0, maxSearch);
            }
            while (known.nextChild < known.childCount) {
                if (!deadline.arm())
                    return unfinished();
                Element child(atspi_accessible_get_child_at_index(current.get(), known.nextChild, &error));
                drop(error);
                if (deadline.passed())
                    return unfinished();
                if (child)
                    known.queue.emplace_back(std::move(child), known.frontInToolBar);
                ++known.nextChild;
            }
            known.queue.pop_front();
            known.frontTold = false;
            ++known.seen;
        }
        result.privateIndicator = known.privateIndicator;
        known.queue.clear();
        if (!field) {
            known.unfinished = 0;
            return result;
        }
        known.field = field;
        const QString text = textOf(field.get(), deadline);
        if (deadline.passed())
            return unfinished();
        known.unfinished = 0;
        result.address = text;
        return result;
    });
}

bool AtspiAccessibility::perform(quint64 handle, const QString& action, QString* error)
{
    return onThread([&]() -> bool {
        const auto fail = [error](QString why) {
            if (error)
                *error = std::move(why);
            return false;
        };
        if (handle == 0 || handle > d->kept.size())
            return fail(QStringLiteral("no such element"));
        AtspiAccessible* object = d->kept[handle - 1].get();
        const Deadline deadline(1000ms);
        AtspiAction* actions = deadline.arm() ? atspi_accessible_get_action_iface(object) : nullptr;
        if (!actions)
            return fail(QStringLiteral("the element has no actions"));
        GError* failure = nullptr;
        const int count = atspi_action_get_n_actions(actions, &failure);
        drop(failure);
        int index = -1;
        for (int i = 0; i < count && index < 0 && deadline.arm(); ++i) {
            if (action.isEmpty() || take(atspi_action_get_action_name(actions, i, &failure)) == action)
                index = i;
            drop(failure);
        }
        bool done = false;
        if (index >= 0 && deadline.arm())
            done = atspi_action_do_action(actions, index, &failure);
        drop(failure);
        g_object_unref(actions);
        if (index < 0)
            return fail(QStringLiteral("the element has no action called ") + action);
        if (!done)
            return fail(QStringLiteral("the element did not respond"));
        return true;
    });
}

} // namespace tessellon::platform

#include "moc_AtspiAccessibility.cpp"
