#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Browsers beyond Firefox and Chromium on a desktop of its own, with a private site set, recorded into
a real database whose rows and raw bytes are searched for every private word: GNOME Web (the
accessible window as "epiphany-browser", window class epiphany/Epiphany) showing a normal page, whose
address is recorded, then the private site; a GNOME Web started with --incognito-mode; an
application whose desktop entry puts it in the WebBrowser category, showing the private site; and
one whose entry opens http addresses, whose address can't be read (a terminal under its class); and
Firefox (the accessible window as "firefox") running a profile that never remembers history, chosen
by -p NAME, -Profile DIR or XRE_PROFILE_PATH, beside one that remembers, chosen by -p NAME.

Usage: browser_families_session.py HARNESS ACCESSIBLE_WINDOW STANDINS"""

import os
import shutil
import subprocess
import sys
import time

from desktop_session import Desktop, check, check_nothing_private, verdict

# Words only the private windows show; typing bursts of 6 to 9 keys go to them only.
PRIVATE_WORDS = ("bank.localhost", "Kontostand", "Geheimakte", "news.example/geheim", "Saldo", "Kontoauszug",
                 "Depotauszug", "Steuerbescheid", "Mahnung", "news.example/never")
PRIVATE_BURSTS = range(6, 13)


def main():
    harness, accessible_window, standins = sys.argv[1:4]
    lacking = [program for program in ("Xvfb", "dbus-daemon", "openbox", "xdotool", "xterm", "xprop", "xdpyinfo")
               if not shutil.which(program)]
    if lacking:
        print("FAIL: needs", ", ".join(lacking), "which scripts/install-deps installs, but it is not installed")
        return 1
    desktop = Desktop(harness, accessible_window, standins, settings={"privateSites": ["bank.localhost"]})
    # Desktop entries that say their applications are web browsers, found where the recorder looks.
    applications = os.path.join(desktop.folder, "data", "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "webby.desktop"), "w") as file:
        file.write("[Desktop Entry]\nType=Application\nName=Webby\nExec=webby %u\nCategories=Network;WebBrowser;\n")
    with open(os.path.join(applications, "linky.desktop"), "w") as file:
        file.write("[Desktop Entry]\nType=Application\nName=Linky\nExec=linky %u\nStartupWMClass=Linky\n"
                   "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n")
    try:
        session(desktop)
    finally:
        desktop.close()
    return verdict()


def gnome_web(desktop, *arguments):
    """The accessible window as GNOME Web: its executable epiphany-browser, its class epiphany/Epiphany."""
    program = os.path.join(desktop.folder, "home", "bin", "epiphany-browser")
    if not os.path.exists(program):
        os.makedirs(os.path.dirname(program), exist_ok=True)
        shutil.copy(desktop.accessible_window, program)
    # Its first argument is the window class Qt gives the copy.
    klass = "Epiphany"
    process = desktop.spawn([klass, *arguments], executable=program, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            env=dict(desktop.env, RESOURCE_NAME="epiphany"))
    assert process.stdout.readline().strip() == b"ready"
    window = desktop.window_of(process.pid, "GNOME Web")
    desktop.activate(window)
    return process, window


def recorded_url(desktop, url):
    """Waits until the address is recorded; the recorder writes its events in batches, 2 s apart."""
    recorded = []
    for _ in range(40):
        recorded = [event["url"] for event in desktop.events() if event["kind"] == "browser.url"]
        if url in recorded:
            return
        time.sleep(0.5)
    check(False, f"{url} is recorded: {recorded}")


def use(desktop, window, keys):
    """Typing (a burst of `keys` keys) and a click, as a user in that window."""
    time.sleep(1.0)
    desktop.run("xdotool", "type", "--delay", "40", "abcdefghijklmn"[:keys])
    desktop.run("xdotool", "mousemove", "--window", window, "200", "150", "click", "1")
    time.sleep(3.0)


def session(desktop):
    shell = desktop.xterm("build shell")
    ready = desktop.start_recorder("--commands")
    check(ready == "ready input=ok", "the input listeners run: " + ready)
    phases = {}

    # GNOME Web: its address is read, so a normal page is recorded and the private site is not.
    web, web_window = gnome_web(desktop, "address news.example/heute", "title Nachrichten")
    recorded_url(desktop, "https://news.example/heute")
    desktop.tell(web, "address bank.localhost/konto")
    desktop.tell(web, "title Kontostand")
    start = time.time() * 1000
    use(desktop, web_window, 6)
    phases["GNOME Web on the private site"] = (start, time.time() * 1000, "Epiphany")

    # GNOME Web's incognito instance: nothing of it, whatever its address.
    desktop.activate(shell)
    incognito, incognito_window = gnome_web(desktop, "--incognito-mode", "address news.example/geheim", "title Geheimakte")
    start = time.time() * 1000
    use(desktop, incognito_window, 7)
    phases["GNOME Web incognito"] = (start, time.time() * 1000, "Epiphany")

    # A browser by its desktop entry's category, on the private site.
    desktop.activate(shell)
    _, webby_window = desktop.app("webby", "address bank.localhost/saldo", "title Saldo - Webby")
    start = time.time() * 1000
    use(desktop, webby_window, 8)
    phases["a WebBrowser entry's browser on the private site"] = (start, time.time() * 1000, "webby")

    # A browser by the addresses its entry opens, whose address can't be read: it may show the site.
    desktop.activate(shell)
    linky_window = desktop.xterm("Kontoauszug - Linky", klass="Linky")
    start = time.time() * 1000
    desktop.run("xdotool", "type", "--delay", "40", "abcdefghi")
    time.sleep(3.0)
    phases["an http handler's unreadable browser"] = (start, time.time() * 1000, "linky")
    del linky_window

    # Firefox profiles that never remember history, however they are chosen; the home's default and
    # the profile named Normal remember.
    home = os.path.join(desktop.folder, "firefox-home")
    profiles = {}
    for name, line in (("never", 'user_pref("browser.privatebrowsing.autostart", true);\n'),
                       ("normal", 'user_pref("browser.startup.page", 3);\n')):
        profiles[name] = os.path.join(desktop.folder, name + "-profile")
        os.makedirs(profiles[name])
        with open(os.path.join(profiles[name], "prefs.js"), "w") as file:
            file.write(line)
    os.makedirs(os.path.join(home, ".mozilla", "firefox"))
    with open(os.path.join(home, ".mozilla", "firefox", "profiles.ini"), "w") as file:
        file.write(f"[Install1]\nDefault={profiles['normal']}\n[Profile0]\nName=Never\nPath={profiles['never']}\n"
                   f"[Profile1]\nName=Normal\nPath={profiles['normal']}\n")
    for what, arguments, environment, word, keys in (
            ("-p NAME", ["-p", "Never"], {}, "Depotauszug", 10),
            ("-Profile DIR", ["-Profile", profiles["never"]], {}, "Steuerbescheid", 11),
            ("XRE_PROFILE_PATH", [], {"XRE_PROFILE_PATH": profiles["never"]}, "Mahnung", 12)):
        desktop.activate(shell)
        process, window = desktop.app("firefox", *arguments, "address news.example/never",
                                      f"title {word} \u2014 Mozilla Firefox", env=dict(environment, HOME=home))
        start = time.time() * 1000
        use(desktop, window, keys)
        phases[f"Firefox never remembering history by {what}"] = (start, time.time() * 1000, "firefox")
        process.stdin.close()
        process.wait(10)
    desktop.activate(shell)
    desktop.app("firefox", "-p", "Normal", "address news.example/normal", "title Normal \u2014 Mozilla Firefox", env={"HOME": home})
    recorded_url(desktop, "https://news.example/normal")

    desktop.activate(shell)
    time.sleep(0.5)
    desktop.stop_recorder()
    verify(desktop.events(), desktop.database_bytes(), phases)


def verify(events, raw, phases):
    check_nothing_private(events, PRIVATE_WORDS, PRIVATE_BURSTS)
    for what, (start, end, bundle) in phases.items():
        kept = [event["kind"] for event in events if start <= event["ts"] <= end and event["kind"] in ("input.click", "input.typing")
                and (event["app_bundle"] or "").lower() == bundle.lower()]
        check(not kept, f"no click or typing of {what} is stored: {kept}")
    check(any(event["kind"] == "browser.url" and event["url"] == "https://news.example/heute" for event in events),
          "GNOME Web's normal page is recorded")
    # The file itself, in every encoding SQLite might keep text in.
    for word in PRIVATE_WORDS:
        for encoding in ("utf-8", "utf-16-le", "utf-16-be"):
            check(word.encode(encoding) not in raw, f"the database's bytes hold no {word!r} ({encoding})")


if __name__ == "__main__":
    sys.exit(main())
