#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Browsers and private applications the recording learns of while it runs, on a desktop of its own
with a private site and a private application set, recorded into a real database whose rows and raw
bytes (with its -wal and -shm) are searched for every private word, and asked of the tool server
("tessellon mcp"): its screen tools while a private window is in front, its explore tools after.
Stand-ins are the accessible test window under the real programs' names:

- Falkon, in front started with --private-browsing under a title that says nothing of it, is
  installed (its desktop entry written into XDG_DATA_HOME/applications): it is a browser from then
  on, whose command line is read, and the window in front is private at once; Konqueror's entry (an https handler) is written while its window shows a normal page, whose
  address is then read, and the private site it turns to is not stored;
- Falkon's normal window (its name as its title's end) is recorded; a window whose class says it is
  private, and one of a process started with --private-browsing, are not, whatever their titles say;
- Mousepad is listed private, and run with a class of the user's choosing while two desktop entries
  name its program: its window is private;
- Firefox ESR with StartWithLastProfile=0 shows its profile dialog, then runs the profile picked
  there: the one that never remembers history stores nothing, the normal one its address.

Usage: learnt_browsers_session.py HARNESS ACCESSIBLE_WINDOW STANDINS TESSELLON"""

import json
import os
import shutil
import subprocess
import sys
import time

from desktop_session import Desktop, check, check_nothing_private, verdict, missing

# Words only the private windows show; typing bursts of 6 to 13 keys go to them only.
PRIVATE_WORDS = ("Kontoauszug", "Depotauszug", "bank.localhost", "Geheimakte", "news.example/geheim", "Mahnung",
                 "news.example/mahnung", "Tagebuch", "Steuerbescheid", "news.example/never")
PRIVATE_BURSTS = range(6, 14)


def main():
    harness, accessible_window, standins, tessellon = sys.argv[1:5]
    failure = missing(("Xvfb", "dbus-daemon", "openbox", "xdotool", "xterm", "xprop", "xdpyinfo"))
    if failure:
        print(failure)
        return 1
    desktop = Desktop(harness, accessible_window, standins,
                      settings={"privateSites": ["bank.localhost"], "privateApps": ["org.xfce.mousepad"]})
    # Where the tool server looks for the activity: the application's own database file.
    desktop.database = os.path.join(desktop.folder, "data", "Tessellon", "tessellon.sqlite")
    os.makedirs(os.path.dirname(desktop.database), exist_ok=True)
    desktop.applications = os.path.join(desktop.folder, "data", "applications")
    os.makedirs(desktop.applications, exist_ok=True)
    # The editor and its settings: two entries that start the same program.
    entry(desktop, "org.xfce.mousepad", "Name=Mousepad\nExec=mousepad %F\nCategories=Utility;TextEditor;\n")
    entry(desktop, "org.xfce.mousepad-settings", "Name=Mousepad Settings\nExec=mousepad --preferences\nNoDisplay=true\n")
    try:
        session(desktop, tessellon)
    finally:
        desktop.close()
    return verdict()


def entry(desktop, name, body):
    # Written whole under another name and moved in, as a package manager installs it.
    path = os.path.join(desktop.applications, name + ".desktop")
    with open(path + ".part", "w") as file:
        file.write("[Desktop Entry]\nType=Application\n" + body)
    os.rename(path + ".part", path)


def recorded(desktop, condition, what, timeout=30):
    """Waits until an event the condition takes is stored (the recorder writes in batches, 2 s apart)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if any(condition(event) for event in desktop.events()):
            return True
        time.sleep(0.2)
    check(False, what)
    return False


def recorded_url(desktop, url):
    return recorded(desktop, lambda event: event["kind"] == "browser.url" and event["url"] == url, f"{url} is recorded")


def standin(desktop, name, *arguments, klass):
    """The accessible window as the program `name` (its executable and window instance) with a window
    class, as Desktop.app makes it, copied once for all its windows."""
    program = os.path.join(desktop.folder, "home", "bin", name)
    if not os.path.exists(program):
        os.makedirs(os.path.dirname(program), exist_ok=True)
        shutil.copy(desktop.accessible_window, program)
    process = desktop.spawn([klass, *arguments], executable=program, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            env=dict(desktop.env, RESOURCE_NAME=name))
    assert process.stdout.readline().strip() == b"ready"
    window = desktop.window_of(process.pid, name)
    desktop.activate(window)
    return process, window


def use(desktop, window, keys):
    """Typing (a burst of `keys` keys) and a click, as a user in that window; the burst ends with
    the click."""
    desktop.run("xdotool", "type", "--delay", "40", "abcdefghijklmn"[:keys])
    desktop.run("xdotool", "mousemove", "--window", window, "200", "150", "click", "1")


def ask(desktop, tessellon, calls, mode=()):
    """The tool server's answers to tools/call requests, in order: (text, holds a picture, error flag)."""
    requests = [{"jsonrpc": "2.0", "id": 0, "method": "initialize",
                 "params": {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "session", "version": "1"}}},
                {"jsonrpc": "2.0", "method": "notifications/initialized"}]
    for number, (name, arguments) in enumerate(calls, 1):
        requests.append({"jsonrpc": "2.0", "id": number, "method": "tools/call", "params": {"name": name, "arguments": arguments}})
    result = subprocess.run([tessellon, "mcp", *mode], input="".join(json.dumps(r) + "\n" for r in requests),
                            env=desktop.env, capture_output=True, text=True, timeout=60)
    answers = {}
    for line in result.stdout.splitlines():
        reply = json.loads(line)
        if reply.get("id"):
            content = reply.get("result", {}).get("content", [])
            answers[reply["id"]] = ("".join(part.get("text", "") for part in content),
                                    any(part.get("type") == "image" for part in content),
                                    bool(reply.get("result", {}).get("isError")))
    return [answers.get(number, ("", False, False)) for number in range(1, len(calls) + 1)]


def refused_by_tool_server(desktop, tessellon, what):
    for (text, picture, error), whole in zip(ask(desktop, tessellon, [("screenshot", {}), ("read_screen", {})]),
                                             ("screenshot", "read_screen")):
        check(error and not picture and "private" in text, f"the tool server's {whole} refuses {what}: {text!r}")
        for word in PRIVATE_WORDS:
            check(word.lower() not in text.lower(), f"the tool server's {whole} says nothing of {word!r}")


def session(desktop, tessellon):
    shell = desktop.xterm("build shell")
    ready = desktop.start_recorder("--commands")
    check(ready == "ready input=ok", "the input listeners run: " + ready)
    phases = {}

    # Falkon in front, not installed yet: an application like any other, recorded. Only a
    # browser's command line says private; a title in any browser's wording would say it at once.
    falkon, falkon_window = standin(desktop, "falkon", "--private-browsing", "address news.example/heute", "title Start - Falkon",
                                        klass="Falkon")
    use(desktop, falkon_window, 5)
    recorded(desktop, lambda event: event["kind"] == "input.typing" and event["payload"]["keystrokes"] == 5,
             "typing in the window of an application not installed yet is recorded")
    # Installed: its private window, still in front, is private at once.
    start = time.time() * 1000
    entry(desktop, "org.kde.falkon", "Name=Falkon\nName[pl]=Falkon\nExec=falkon %u\nIcon=falkon\n"
                                     "Categories=Network;WebBrowser;\nMimeType=text/html;x-scheme-handler/http;\n")
    recorded(desktop, lambda event: event["kind"] == "private.active" and event["ts"] >= start,
             "the Falkon window in front is taken up again as a private browser's once Falkon is installed")
    use(desktop, falkon_window, 6)
    desktop.tell(falkon, "title Kontoauszug - Falkon")
    use(desktop, falkon_window, 7)
    phases["Falkon's private window, in front when installed"] = (start, time.time() * 1000, ("Falkon", "org.kde.falkon"))

    # Konqueror on a normal page while its entry is written: the same id, now a browser's, whose
    # address is read; then the private site.
    desktop.activate(shell)
    konqueror, konqueror_window = standin(desktop, "konqueror", "address news.example/start", "title Start \u2014 Konqueror",
                                              klass="konqueror")
    entry(desktop, "konqueror", "Name=Konqueror\nExec=konqueror %u\nMimeType=text/html;x-scheme-handler/https;\n")
    recorded_url(desktop, "https://news.example/start")
    start = time.time() * 1000
    desktop.tell(konqueror, "address bank.localhost/depot")
    desktop.tell(konqueror, "title Depotauszug \u2014 Konqueror")
    use(desktop, konqueror_window, 8)
    phases["Konqueror on the private site"] = (start, time.time() * 1000, ("konqueror",))

    # A browser whose window keeps its id when its entry comes (named as its class, as Alacritty's
    # is), on the private site: private from then on.
    desktop.activate(shell)
    _, luakit_window = standin(desktop, "luakit", "address bank.localhost/kasse", "title Start - Luakit", klass="Luakit")
    desktop.run("xdotool", "type", "--delay", "40", "abc")
    recorded(desktop, lambda event: event["kind"] == "input.typing" and event["payload"]["keystrokes"] == 3,
             "typing in a terminal not known as a browser yet is recorded")
    start = time.time() * 1000
    desktop.recorder.stdin.write(b"browser Luakit\n")
    desktop.recorder.stdin.flush()
    entry(desktop, "Luakit", "Name=Luakit\nExec=luakit %u\nCategories=Network;WebBrowser;\n")
    check(desktop.recorder.stdout.readline().strip() == b"ok", "the recording took in Luakit's entry")
    desktop.run("xdotool", "type", "--delay", "40", "abcdefghijklm")
    desktop.run("xdotool", "mousemove", "--window", luakit_window, "200", "150", "click", "1")
    phases["Luakit on the private site, known as a browser while in front"] = (start, time.time() * 1000, ("Luakit",))

    # Falkon's normal window: its own name ends its title.
    desktop.activate(shell)
    _, normal_window = standin(desktop, "falkon", "address news.example/falkon", "title Nachrichten - Falkon", klass="Falkon")
    recorded_url(desktop, "https://news.example/falkon")
    use(desktop, normal_window, 4)

    # A private window by its class alone, and one of a process started private: their titles
    # look like a normal window's.
    desktop.activate(shell)
    start = time.time() * 1000
    _, classed_window = standin(desktop, "falkon", "address news.example/geheim", "title Geheimakte - Falkon",
                                    klass="Falkon Browser (Private Window)")
    use(desktop, classed_window, 9)
    refused_by_tool_server(desktop, tessellon, "Falkon's window whose class says private")
    phases["Falkon's window of a private class"] = (start, time.time() * 1000, ("Falkon", "org.kde.falkon"))
    desktop.activate(shell)
    start = time.time() * 1000
    _, started_window = standin(desktop, "falkon", "--private-browsing", "address news.example/mahnung", "title Mahnung - Falkon",
                                    klass="Falkon")
    use(desktop, started_window, 10)
    phases["Falkon started with --private-browsing"] = (start, time.time() * 1000, ("Falkon", "org.kde.falkon"))

    # Mousepad listed private, under a class of the user's choosing.
    desktop.activate(shell)
    start = time.time() * 1000
    _, notes_window = standin(desktop, "mousepad", "title Tagebuch", klass="Notes")
    use(desktop, notes_window, 11)
    refused_by_tool_server(desktop, tessellon, "Mousepad's window of class Notes")
    phases["Mousepad as Notes"] = (start, time.time() * 1000, ("Notes", "org.xfce.mousepad"))

    # Firefox ESR asks which profile to run; the one picked is open once its window shows a page.
    home = os.path.join(desktop.folder, "firefox-home")
    profiles = {}
    for name, line in (("never", 'user_pref("browser.privatebrowsing.autostart", true);\n'),
                       ("normal", 'user_pref("browser.startup.page", 3);\n')):
        profiles[name] = os.path.join(home, ".mozilla", "firefox", name + ".profile")
        os.makedirs(profiles[name])
        with open(os.path.join(profiles[name], "prefs.js"), "w") as file:
            file.write(line)
    with open(os.path.join(home, ".mozilla", "firefox", "profiles.ini"), "w") as file:
        file.write(f"[General]\nStartWithLastProfile=0\nVersion=2\n[Install3B6073811A6ABF12]\nDefault=normal.profile\n"
                   f"[Profile0]\nName=never\nIsRelative=1\nPath=never.profile\n[Profile1]\nName=default\nIsRelative=1\n"
                   f"Path=normal.profile\nDefault=1\n")
    desktop.activate(shell)
    start = time.time() * 1000
    never, never_window = desktop.app("firefox-esr", "title Firefox - Choose User Profile", env={"HOME": home})
    desktop.tell(never, "open " + os.path.join(profiles["never"], ".parentlock"))
    desktop.tell(never, "address news.example/never")
    desktop.tell(never, "title Steuerbescheid \u2014 Mozilla Firefox")
    use(desktop, never_window, 12)
    phases["Firefox ESR, the never-remembering profile picked"] = (start, time.time() * 1000, ("firefox-esr",))
    desktop.activate(shell)
    normal, _ = desktop.app("firefox-esr", "title Firefox - Choose User Profile", env={"HOME": home})
    desktop.tell(normal, "open " + os.path.join(profiles["normal"], ".parentlock"))
    desktop.tell(normal, "address news.example/normal")
    desktop.tell(normal, "title Nachrichten \u2014 Mozilla Firefox")
    recorded_url(desktop, "https://news.example/normal")

    desktop.activate(shell)
    desktop.stop_recorder()
    verify(desktop, tessellon, phases)


def verify(desktop, tessellon, phases):
    events = desktop.events()
    bursts = check_nothing_private(events, PRIVATE_WORDS, PRIVATE_BURSTS)
    check(5 in bursts and 4 in bursts, "the bursts typed in normal windows are stored: %s" % bursts)
    for what, (start, end, bundles) in phases.items():
        kept = [event["kind"] for event in events if start <= event["ts"] <= end and event["kind"] in ("input.click", "input.typing")
                and (event["app_bundle"] or "").lower() in (bundle.lower() for bundle in bundles)]
        check(not kept, f"no click or typing of {what} is stored: {kept}")
    raw = desktop.database_bytes()
    for word in PRIVATE_WORDS:
        for encoding in ("utf-8", "utf-16-le", "utf-16-be"):
            check(word.encode(encoding) not in raw, f"the database's bytes hold no {word!r} ({encoding})")
    # What the tool server tells of the activity.
    answers = ask(desktop, tessellon, [("search_activity", {"query": word}) for word in PRIVATE_WORDS], mode=("--explore",))
    for word, (text, _, _) in zip(PRIVATE_WORDS, answers):
        print(f"search {word!r}: {text}")
        check(text.startswith("0 matches"), f"the tool server finds nothing of {word!r}")
    found = ask(desktop, tessellon, [("search_activity", {"query": "Nachrichten"})], mode=("--explore",))[0][0]
    check(not found.startswith("0 matches") and "Nachrichten" in found.split("\n", 1)[-1],
          "the tool server finds the normal windows' titles: " + found)


if __name__ == "__main__":
    sys.exit(main())
