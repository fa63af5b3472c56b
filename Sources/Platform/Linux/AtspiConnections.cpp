// SPDX-License-Identifier: MIT
// WORKAROUND (libatspi 2.46): the library sets up its bus connection (atspi_init) and each
// application's own connection (when an application answers with a bus address of its own) on
// the default main context, which the GUI thread runs, and atspi_set_main_context() moves only the
// connections that exist when it is called. The GUI thread would then dispatch messages into the
// library's unlocked state beside the accessibility thread. The library makes these set-ups
// through this exported function, so this definition, found first, hands them the accessibility
// thread's context; any other context asked for is passed on unchanged. It is compiled into each
// program and module that uses the accessibility (an interface source of PlatformAtspi), as a
// definition inside a static library would not be exported from a module.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

#include "Platform/Linux/AtspiConnections.h"

#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) void atspi_dbus_connection_setup_with_g_main(
    DBusConnection* connection, GMainContext* context)
{
    using Setup = void (*)(DBusConnection*, GMainContext*);
    static const auto library = reinterpret_cast<Setup>(dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
    if (!context || context == g_main_context_default()) {
        if (GMainContext* own = tessellon::platform::atspiConnectionContext())
            context = own;
    }
    if (library)
        library(connection, context);
}
