#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A GTK window for the screen tests: a text field and a button. Prints "ready" once shown,
# "pressed" when the button is pressed and "text: …" whenever the field's text changes.
# "--title TEXT" titles it; "--web" adds a pane that its accessibility tree calls a web document, as a
# browser's page is. A line "hang" on standard input makes it answer nothing from then on (its
# accessibility requests included), after it printed "hanging"; it then ends only when killed.
import sys
import time

import gi

gi.require_version("Atk", "1.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Atk, GLib, Gtk  # noqa: E402


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


arguments = sys.argv[1:]
title = arguments[arguments.index("--title") + 1] if "--title" in arguments[:-1] else "GTK test window"
window = Gtk.Window(title=title)
window.set_default_size(400, 300)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=8)
field = Gtk.Entry()
field.get_accessible().set_name("Note")
field.connect("changed", lambda entry: say("text: " + entry.get_text()))
button = Gtk.Button(label="Press me")
button.connect("clicked", lambda _: say("pressed"))
box.pack_start(field, False, False, 0)
box.pack_start(button, False, False, 0)
if "--web" in arguments:
    page = Gtk.Label(label="Page")
    page.get_accessible().set_role(Atk.Role.DOCUMENT_WEB)
    box.pack_start(page, True, True, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
field.grab_focus()
GLib.idle_add(lambda: say("ready") and False)


def command(*_):
    line = sys.stdin.readline()
    # The test ends the window by closing standard input.
    if not line:
        Gtk.main_quit()
        return False
    if line.strip() == "hang":
        say("hanging")
        while True:
            time.sleep(3600)
    return True


GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, command)
Gtk.main()
