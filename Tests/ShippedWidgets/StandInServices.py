#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Stand-in D-Bus services for the shipped widgets' tests, on the bus that DBUS_SESSION_BUS_ADDRESS
# names: an MPRIS media player ("mpris") or UPower with one battery ("upower"). Prints "ready"
# once its name is owned; the player appends each method call to the file given after it.
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PROPS = "org.freedesktop.DBus.Properties"


class Properties(dbus.service.Object):
    interfaces = {}

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.interfaces[interface][name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary(self.interfaces.get(interface, {}), signature="sv")


class Player(Properties):
    TRACKS = [
        ("Blue in Green", ["Miles Davis", "Bill Evans"], "Kind of Blue", "file:///tmp/covers/kind%20of%20blue.png", 337_000_000),
        ("It's \"Nice\" \\ Here", ["Quote Band"], "Escapes", "", 61_000_000),
    ]

    def __init__(self, bus, log):
        super().__init__(bus, "/org/mpris/MediaPlayer2")
        self.log = log
        self.track = 0
        self.status = "Playing"
        self.position = 42_000_000
        self.update()

    def update(self):
        title, artists, album, art, length = self.TRACKS[self.track]
        metadata = dbus.Dictionary({
            "mpris:trackid": dbus.ObjectPath("/org/mpris/MediaPlayer2/Track/%d" % self.track),
            "xesam:title": title,
            "xesam:artist": dbus.Array(artists, signature="s"),
            "xesam:album": album,
            "mpris:length": dbus.Int64(length),
        }, signature="sv")
        if art:
            metadata["mpris:artUrl"] = art
        self.interfaces = {
            "org.mpris.MediaPlayer2": {"Identity": "Stand-in Player", "DesktopEntry": "standin-player", "CanQuit": False},
            "org.mpris.MediaPlayer2.Player": {
                "PlaybackStatus": self.status, "Metadata": metadata, "Position": dbus.Int64(self.position),
                "CanPlay": True, "CanPause": True, "CanGoNext": True, "CanGoPrevious": True,
            },
        }

    def called(self, name):
        with open(self.log, "a") as out:
            out.write(name + "\n")

    @dbus.service.method("org.mpris.MediaPlayer2.Player", in_signature="ox")
    def SetPosition(self, track, position):
        self.called("SetPosition %s %d" % (track, position))
        if track == "/org/mpris/MediaPlayer2/Track/%d" % self.track:
            self.position = position
            self.update()

    @dbus.service.method("org.mpris.MediaPlayer2.Player")
    def PlayPause(self):
        self.called("PlayPause")
        self.status = "Paused" if self.status == "Playing" else "Playing"
        self.update()

    @dbus.service.method("org.mpris.MediaPlayer2.Player")
    def Next(self):
        self.called("Next")
        self.track = (self.track + 1) % len(self.TRACKS)
        self.position = 42_000_000
        self.update()

    @dbus.service.method("org.mpris.MediaPlayer2.Player")
    def Previous(self):
        self.called("Previous")
        self.track = (self.track - 1) % len(self.TRACKS)
        self.position = 42_000_000
        self.update()


class Battery(Properties):
    def __init__(self, bus, percent, state, seconds):
        super().__init__(bus, "/org/freedesktop/UPower/devices/DisplayDevice")
        self.interfaces = {"org.freedesktop.UPower.Device": {
            "Type": dbus.UInt32(2), "IsPresent": True, "Percentage": dbus.Double(percent), "State": dbus.UInt32(state),
            "TimeToEmpty": dbus.Int64(seconds if state == 2 else 0), "TimeToFull": dbus.Int64(seconds if state == 1 else 0),
            "IconName": "battery-low-symbolic"}}


class UPower(Properties):
    def __init__(self, bus, onBattery):
        super().__init__(bus, "/org/freedesktop/UPower")
        self.interfaces = {"org.freedesktop.UPower": {"OnBattery": onBattery, "DaemonVersion": "1.90"}}


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    kept = []
    if sys.argv[1] == "mpris":
        kept.append(dbus.service.BusName("org.mpris.MediaPlayer2.standin", bus))
        kept.append(Player(bus, sys.argv[2]))
    else:
        percent, state, seconds = float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
        kept.append(dbus.service.BusName("org.freedesktop.UPower", bus))
        kept.append(Battery(bus, percent, state, seconds))
        kept.append(UPower(bus, state == 2))
    print("ready", flush=True)
    GLib.MainLoop().run()


main()
