#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Stand-ins for logind, UPower, power-profiles-daemon and the screen saver on the session bus:
# the same names, paths, interfaces and signals as the real services. Which ones run is given
# on the command line; lines on standard input change their state, and each is answered "ok".
#   sleep 1|0, lock, unlock, active 1|0, lockedhint 1|0, battery 1|0, profile NAME,
#   screensaver 1|0, invalidate-battery, last (prints the last notification as JSON),
#   click ID, dismiss ID, displays MODE,
#   inhibitors (prints logind's live inhibitors as JSON)
import json
import os
import select
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
PROPS = "org.freedesktop.DBus.Properties"
SESSION_PATH = "/org/freedesktop/login1/session/_32"


class PropertyObject(dbus.service.Object):
    def __init__(self, path, interface, values):
        super().__init__(bus, path)
        self.interface = interface
        self.values = values

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != self.interface or name not in self.values:
            raise dbus.exceptions.DBusException("org.freedesktop.DBus.Error.UnknownProperty", name)
        return self.values[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.values if interface == self.interface else {}

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    def change(self, name, value):
        self.values[name] = value
        self.PropertiesChanged(self.interface, {name: value}, [])


class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid):
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="s", out_signature="o")
    def GetSession(self, session_id):
        return dbus.ObjectPath(SESSION_PATH)

    inhibitors = []

    # Like logind: the caller holds the inhibitor as long as it keeps the descriptor open.
    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        read_end, write_end = os.pipe()
        handed = dbus.types.UnixFd(write_end)
        os.close(write_end)
        Manager.inhibitors.append({"what": str(what), "who": str(who), "why": str(why), "mode": str(mode),
                                   "fd": read_end})
        return handed

    @staticmethod
    def live_inhibitors():
        live = []
        for entry in Manager.inhibitors:
            readable, _, _ = select.select([entry["fd"]], [], [], 0)
            if readable and os.read(entry["fd"], 1) == b"":
                os.close(entry["fd"])
                continue
            live.append(entry)
        Manager.inhibitors = live
        return [{key: value for key, value in entry.items() if key != "fd"} for entry in live]

    @dbus.service.signal("org.freedesktop.login1.Manager", signature="b")
    def PrepareForSleep(self, start):
        pass


class LoginSession(PropertyObject):
    @dbus.service.signal("org.freedesktop.login1.Session")
    def Lock(self):
        pass

    @dbus.service.signal("org.freedesktop.login1.Session")
    def Unlock(self):
        pass


class ScreenSaver(dbus.service.Object):
    active = False

    @dbus.service.method("org.freedesktop.ScreenSaver", out_signature="b")
    def GetActive(self):
        return self.active

    @dbus.service.signal("org.freedesktop.ScreenSaver", signature="b")
    def ActiveChanged(self, active):
        pass


class NotificationServer(dbus.service.Object):
    last_id = 0
    last = None

    @dbus.service.method("org.freedesktop.Notifications", out_signature="as")
    def GetCapabilities(self):
        return ["body", "body-markup", "actions"]

    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        NotificationServer.last_id += 1
        NotificationServer.last = {"app": str(app), "icon": str(icon), "summary": str(summary), "body": str(body),
                                   "actions": [str(a) for a in actions],
                                   "entry": str(hints.get("desktop-entry", ""))}
        return dbus.UInt32(NotificationServer.last_id)

    @dbus.service.method("org.freedesktop.Notifications", in_signature="u")
    def CloseNotification(self, notification_id):
        self.NotificationClosed(notification_id, dbus.UInt32(3))

    @dbus.service.signal("org.freedesktop.Notifications", signature="us")
    def ActionInvoked(self, notification_id, action):
        pass

    @dbus.service.signal("org.freedesktop.Notifications", signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass


services = set(sys.argv[1:])
names = []
objects = {}
if "logind" in services:
    objects["manager"] = Manager(bus, "/org/freedesktop/login1")
    objects["session"] = LoginSession(SESSION_PATH, "org.freedesktop.login1.Session",
                                      {"Active": dbus.Boolean(True), "LockedHint": dbus.Boolean(False)})
    names.append("org.freedesktop.login1")
if "upower" in services:
    objects["upower"] = PropertyObject("/org/freedesktop/UPower", "org.freedesktop.UPower",
                                       {"OnBattery": dbus.Boolean(True)})
    names.append("org.freedesktop.UPower")
if "ppd" in services:
    objects["ppd"] = PropertyObject("/net/hadess/PowerProfiles", "net.hadess.PowerProfiles",
                                    {"ActiveProfile": dbus.String("balanced")})
    names.append("net.hadess.PowerProfiles")
if "screensaver" in services:
    objects["screensaver"] = ScreenSaver(bus, "/org/freedesktop/ScreenSaver")
    names.append("org.freedesktop.ScreenSaver")
if "displays" in services:
    objects["displays"] = PropertyObject("/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig",
                                         {"PowerSaveMode": dbus.Int32(0)})
    names.append("org.gnome.Mutter.DisplayConfig")
if "notifications" in services:
    objects["notifications"] = NotificationServer(bus, "/org/freedesktop/Notifications")
    names.append("org.freedesktop.Notifications")
held = [dbus.service.BusName(name, bus, do_not_queue=True) for name in names]


def flag(word):
    return dbus.Boolean(word == "1")


def command(line):
    words = line.split()
    if not words:
        return
    what, arg = words[0], (words[1] if len(words) > 1 else "")
    if what == "sleep":
        objects["manager"].PrepareForSleep(flag(arg))
    elif what == "lock":
        objects["session"].Lock()
    elif what == "unlock":
        objects["session"].Unlock()
    elif what == "active":
        objects["session"].change("Active", flag(arg))
    elif what == "lockedhint":
        objects["session"].change("LockedHint", flag(arg))
    elif what == "battery":
        objects["upower"].change("OnBattery", flag(arg))
    elif what == "invalidate-battery":
        objects["upower"].values["OnBattery"] = dbus.Boolean(False)
        objects["upower"].PropertiesChanged("org.freedesktop.UPower", {}, ["OnBattery"])
    elif what == "profile":
        objects["ppd"].change("ActiveProfile", dbus.String(arg))
    elif what == "inhibitors":
        print(json.dumps(Manager.live_inhibitors(), sort_keys=True), flush=True)
    elif what == "last":
        print(json.dumps(NotificationServer.last, sort_keys=True), flush=True)
    elif what == "click":
        objects["notifications"].ActionInvoked(dbus.UInt32(int(arg)), "default")
    elif what == "dismiss":
        objects["notifications"].NotificationClosed(dbus.UInt32(int(arg)), dbus.UInt32(2))
    elif what == "displays":
        objects["displays"].change("PowerSaveMode", dbus.Int32(int(arg)))
    elif what == "screensaver":
        objects["screensaver"].active = flag(arg)
        objects["screensaver"].ActiveChanged(flag(arg))


def on_input(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    command(line)
    print("ok", flush=True)
    return True


loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
print("ready", flush=True)
loop.run()
