#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A GTK window for the screen tests: a text field and a button. Prints "ready" once shown,
# "pressed" when the button is pressed and "text: …" whenever the field's text changes.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


window = Gtk.Window(title="GTK test window")
window.set_default_size(400, 300)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=8)
field = Gtk.Entry()
field.get_accessible().set_name("Note")
field.connect("changed", lambda entry: say("text: " + entry.get_text()))
button = Gtk.Button(label="Press me")
button.connect("clicked", lambda _: say("pressed"))
box.pack_start(field, False, False, 0)
box.pack_start(button, False, False, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
field.grab_focus()
GLib.idle_add(lambda: say("ready") and False)
# The test ends the window by closing standard input.
GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                  lambda *_: (Gtk.main_quit(), False)[1] if not sys.stdin.readline() else True)
Gtk.main()
