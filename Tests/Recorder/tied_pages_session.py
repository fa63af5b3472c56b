#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Debian's Chromium and Firefox ESR showing what belongs to a private site or a private window
without saying so, on a desktop of its own recorded into a real database, with a private site
(a local web server's) set. Each such window shows a word drawn per run; afterwards every byte of
the data and settings folders, and every answer of the tool server ("tessellon mcp") asked while
the window was in front, is searched for it. A normal window of each browser is still recorded.
The orders played:

- the private site opens a statement it built in the page (a blob: address), in Chromium and Firefox;
- the private site writes a pop-up itself (window.open('') and document.write: about:blank), in
  Chromium and Firefox;
- an incognito window opened by Ctrl+Shift+N from a normal Chromium plays a video in picture in
  picture;
- the desktop portal's file chooser (xdg-desktop-portal-gtk) of an incognito Chromium's Save page,
  which shows the page's title as the file's name.

Skipped (77) only when a browser is not installed.

Usage: tied_pages_session.py HARNESS ACCESSIBLE_WINDOW STANDINS TESSELLON"""

import functools
import http.server
import os
import random
import shutil
import sys
import threading
import time

from desktop_session import Desktop, check, failures, missing, verdict
from learnt_browsers_session import recorded
from real_browsers_session import BROWSERS, Session

SITE = "127.0.0.1"
PORTAL = "/usr/libexec/xdg-desktop-portal"
PORTAL_GTK = "/usr/libexec/xdg-desktop-portal-gtk"


def main():
    harness, accessible_window, standins, tessellon = sys.argv[1:5]
    absent = [name for name in ("chromium", "firefox-esr") if not os.path.exists(BROWSERS[name])]
    if absent:
        print("skipped: not installed:", ", ".join(absent), "(scripts/install-deps installs them)")
        return 77
    failure = missing(("Xvfb", "dbus-daemon", "dbus-send", "openbox", "xdotool", "xterm", "xprop", "xwininfo", "xdpyinfo",
                       "xclip", "setpriv"))
    if failure:
        print(failure)
        return 1
    seed = int(os.environ.get("TESSELLON_SEED", random.randrange(1 << 32)))
    print("seed", seed, "(TESSELLON_SEED repeats the run)", flush=True)
    desktop = Desktop(harness, accessible_window, standins, settings={"privateSites": [SITE]})
    session = TiedSession(desktop, tessellon, random.Random(seed))
    started = time.monotonic()
    try:
        session.play()
    finally:
        session.close()
        desktop.close()
    print(f"the session took {time.monotonic() - started:.0f} s")
    if failures:
        print(f"seed {seed}: run again with TESSELLON_SEED={seed}")
    return verdict()


class TiedSession(Session):
    def play(self):
        self.began = time.monotonic()
        self.serve()
        self.shell = self.desktop.xterm("build shell")
        self.desktop.move(self.shell, 1000, 700)
        self.desktop.harness = self.harness
        ready = self.desktop.start_recorder("--commands")
        check(ready == "ready input=ok", "the input listeners run: " + ready)
        for kind in ("chromium", "firefox"):
            word = self.word("Normal")
            process, _ = self.start(kind, self.page(word))
            self.normal(f"{kind}'s normal window", word, self.window(word))
            self.stop(process)
        self.site_pages()
        self.picture_in_picture()
        self.portal_file_chooser()
        self.desktop.stop_recorder()
        self.verify()

    def close(self):
        if getattr(self, "server", None):
            self.server.shutdown()
            self.server.server_close()
        super().close()

    def serve(self):
        """The private site: the pages folder served on the loopback address."""
        handler = functools.partial(Quiet, directory=self.pages)
        self.server = http.server.ThreadingHTTPServer((SITE, 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.site = f"http://{SITE}:{self.server.server_address[1]}"

    def site_page(self, name, script):
        with open(os.path.join(self.pages, name), "w") as file:
            file.write(f"<!doctype html><meta charset=utf-8><title>Online banking</title><script>{script}</script>\n")
        return f"{self.site}/{name}"

    @staticmethod
    def document(word):
        return (f"<!doctype html><meta charset=utf-8><title>{word} konto</title><p style='font-size:40px'>{word}</p>"
                f"<button style='width:90%;height:600px;font-size:40px'>{word}</button>")

    def site_pages(self):
        for kind in ("chromium", "firefox"):
            # A statement the site built in its page, opened at its blob: address.
            word = self.word("Secret")
            page = self.site_page(f"statement-{word.lower()}.html",
                                  f"location.href = URL.createObjectURL(new Blob([{self.document(word)!r}], {{type: 'text/html'}}));")
            process, _ = self.start(kind, page)
            self.private(f"{kind}: a private site's statement at its blob: address", word, self.window(word))
            self.stop(process)
            # A pop-up the site writes itself.
            word = self.word("Secret")
            page = self.site_page(f"popup-{word.lower()}.html",
                                  "const w = window.open('', '', 'width=900,height=700');"
                                  f"w.document.write({self.document(word)!r}); w.document.close();")
            process, _ = self.start(kind, page)
            self.private(f"{kind}: a pop-up a private site wrote itself", word, self.window(word))
            self.stop(process)

    def start(self, kind, url, *more, env=None, display=None, language=None):
        # Pop-ups a page opens as it loads are let through, as a user allows them for a site.
        if kind == "chromium":
            more = ("--disable-popup-blocking", "--autoplay-policy=no-user-gesture-required", *more)
        return super().start(kind, url, *more, env=env, display=display, language=language)

    def firefox_profile(self, home, language=None):
        profile = super().firefox_profile(home, language)
        with open(os.path.join(profile, "user.js"), "a") as file:
            file.write('user_pref("dom.disable_open_during_load", false);\n')
        return profile

    def picture_in_picture(self):
        """Ctrl+Shift+N in a normal Chromium, and a video of the incognito page in picture in picture."""
        word = self.word("Normal")
        process, _ = self.start("chromium", self.page(word))
        normal = self.window(word)
        secret = self.word("Secret")
        path = os.path.join(self.pages, f"video-{secret}.html")
        with open(path, "w") as file:
            file.write(f"<!doctype html><meta charset=utf-8><title>{secret} video</title>"
                       "<canvas id=c width=640 height=360></canvas><video id=v muted></video>"
                       "<button id=b style='position:fixed;left:0;top:0;width:100%;height:100%;opacity:0.5'>play</button><script>"
                       "const c = document.getElementById('c'), g = c.getContext('2d'), v = document.getElementById('v');"
                       f"setInterval(() => {{ g.fillStyle = '#fff'; g.fillRect(0, 0, 640, 360); g.fillStyle = '#000';"
                       f" g.font = '48px sans-serif'; g.fillText('{secret} ' + Date.now() % 1000, 20, 180); }}, 100);"
                       "v.srcObject = c.captureStream(10);"
                       "document.getElementById('b').onclick = async () => { await v.play(); await v.requestPictureInPicture(); };"
                       "</script>\n")
        os.chmod(path, 0o644)
        self.desktop.activate(normal)
        self.desktop.run("xdotool", "key", "ctrl+shift+n")
        incognito = self.window("Chromium", other_than=(normal,), timeout=30)
        self.desktop.activate(incognito)
        self.desktop.run("xdotool", "key", "ctrl+l")
        self.desktop.run("xdotool", "type", "--delay", "10", "file://" + path)
        self.desktop.run("xdotool", "key", "Return")
        incognito = self.window(secret)
        # The click plays the video in picture in picture.
        for _ in range(4):
            self.desktop.activate(incognito)
            self.desktop.run("xdotool", "mousemove", "--window", incognito, "300", "500", "click", "1")
            try:
                self.desktop.wait(lambda: self.desktop.run("xdotool", "search", "--onlyvisible", "--name", "^Picture in picture$",
                                                           check=False).strip(), "a picture in picture window", 5)
                break
            except AssertionError:
                pass
        picture = self.window("^Picture in picture$", timeout=5)
        self.private("Chromium's picture in picture of an incognito window opened by Ctrl+Shift+N", secret, picture, copies=False)
        self.normal("the normal window beside it", word, normal)
        self.stop(process)

    def portal_file_chooser(self):
        """The desktop portal's file chooser of an incognito Chromium's Save page: it names the page."""
        if not (os.path.exists(PORTAL) and os.path.exists(PORTAL_GTK)):
            check(False, "xdg-desktop-portal and xdg-desktop-portal-gtk are installed (scripts/install-deps)")
            return
        env = dict(self.desktop.env, XDG_CURRENT_DESKTOP="GNOME", GTK_USE_PORTAL="1")
        self.desktop.spawn([PORTAL_GTK, "--replace"], env=env)
        self.desktop.spawn([PORTAL, "--replace"], env=env)
        self.desktop.wait(lambda: "org.freedesktop.portal.Desktop" in self.desktop.run(
            "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.ListNames", check=False), "the desktop portal on the bus", 20)
        secret = self.word("Secret")
        home, base = self.home()
        process, _ = self.start("chromium", self.page(secret), "--incognito", env=dict(base, XDG_CURRENT_DESKTOP="GNOME"))
        window = self.window(secret)
        self.desktop.activate(window)
        self.desktop.run("xdotool", "key", "ctrl+s")
        # Titled "All Files"; its file name field holds the page's title.
        found = []

        def shown():
            found[:] = self.newest(self.desktop.run("xdotool", "search", "--onlyvisible", "--class", "xdg-desktop-portal-gtk",
                                                    check=False).split())
            return found
        self.desktop.wait(shown, "the portal's file chooser", 30)
        chooser = found[-1]
        print("the file chooser:", self.desktop.run("xprop", "-id", chooser, "WM_CLASS", "WM_TRANSIENT_FOR", "_NET_WM_PID").strip())
        self.private("the desktop portal's file chooser of an incognito Chromium", secret, chooser, copies=False)
        self.stop(process)

    def private(self, what, word, window, keys=False, copies=True):
        if copies:
            return super().private(what, word, window, keys)
        # A window with nothing to copy: clicked into from the shell, typed at, the tool server asked.
        self.desktop.activate(self.shell)
        self.desktop.wait(lambda: self.front() == self.shell, "the shell in front", 5)
        begin = time.time() * 1000
        for attempt in range(4):
            self.click(what, window, 100, 100)
            try:
                self.desktop.wait(lambda: self.front() == window, f"{what} in front after the click", 5)
                break
            except AssertionError:
                self.desktop.activate(window)
                if self.front() == window:
                    break
                check(attempt < 3, f"{what} comes to the front")
        self.desktop.run("xdotool", "type", "--delay", "20", "abc")
        recorded(self.desktop, lambda event: event["kind"] == "private.active" and event["ts"] >= begin,
                 f"{what} is known as a private window once in front", timeout=60)
        self.tool_server(what, word, refused=True)
        self.phases.append((what, begin, time.time() * 1000, word))
        self.desktop.activate(self.shell)
        print(f"played: {what} ({time.monotonic() - self.began:.0f} s)", flush=True)


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *arguments):
        pass


if __name__ == "__main__":
    sys.exit(main())
