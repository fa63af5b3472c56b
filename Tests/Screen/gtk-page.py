#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A window that is not a terminal, for the screen-text tests: a heading, a picture and lines of
# prose. Prints "ready" once shown; each line read from standard input replaces the third line of
# prose. The test ends the window by closing standard input.
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib, Gtk  # noqa: E402

lines = ["Quarterly report for the northern region", "Shipments rose by a fifth over the summer",
         "The Berlin warehouse opened on Monday", "Returns fell to their lowest level in years",
         "Next review is planned for early spring"]


def picture():
    """A colour ramp with a dark disc, no text in it."""
    width, height = 360, 90
    data = bytearray()
    for y in range(height):
        for x in range(width):
            inside = (x - 180) ** 2 + (y - 45) ** 2 < 900
            data += bytes((25, 25, 25)) if inside else bytes((x * 255 // width, 100, 255 - x * 255 // width))
    return GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(bytes(data)), GdkPixbuf.Colorspace.RGB, False, 8, width, height, width * 3)


window = Gtk.Window(title="GTK page")
window.set_default_size(420, 380)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
heading = Gtk.Label()
heading.set_markup("<span size='x-large' weight='bold'>Northern region</span>")
prose = Gtk.Label(label="\n".join(lines))
prose.set_xalign(0)
for part in (heading, Gtk.Image.new_from_pixbuf(picture()), prose):
    box.pack_start(part, False, False, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
GLib.idle_add(lambda: print("ready", flush=True) and False)


def line_read(*_):
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    lines[2] = line.strip()
    prose.set_text("\n".join(lines))
    return True


GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, line_read)
Gtk.main()
