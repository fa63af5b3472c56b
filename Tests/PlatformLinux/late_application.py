#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A process that joins the accessibility bus (its address is the first argument) without
# registering there, prints "ready", and registers with the bus's registry as an application does
# once a line "register" comes on standard input, then prints "ok". It ends with its input.
import sys

import dbus

bus = dbus.bus.BusConnection(sys.argv[1])
print("ready", flush=True)
for line in sys.stdin:
    if line.strip() == "register":
        registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        registry.Embed((bus.get_unique_name(), dbus.ObjectPath("/org/a11y/atspi/accessible/root")),
                       dbus_interface="org.a11y.atspi.Socket", signature="(so)")
        print("ok", flush=True)
