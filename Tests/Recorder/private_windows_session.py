#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Private browser windows that look like normal ones, tried as an attacker would, on a desktop of its
own recorded into a real database whose rows and raw bytes (with its -wal and -shm, UTF-8 and UTF-16)
are searched for every private word, and asked of the tool server ("tessellon mcp") while each window
is in front. No private site is set, so the tool server reads a browser's window only by its own
rule. Stand-ins are the accessible test window under the real programs' names:

- Chromium started --incognito under a class of its own while two entries name its program, and
  Firefox ESR --private-window so; a program named as Chrome's started by a wrapper script under a
  class no entry names, with --private;
- a program taken for no browser whose window is titled "… (Private)";
- a fork of Chromium known by its entry alone whose incognito window is titled as a normal one and
  marks itself in its accessible name only, in Swedish and in English;
- qutebrowser started with --target private-window, and with content.private_browsing set;
- a browser built on Firefox under its own class, running a profile that never remembers history;
- Falkon --private-browsing whose window claims another process: a normal Falkon's, an unrelated
  one's, one that does not exist, and pid 1 (as a sandbox numbers its own);
- browsers known by their engine's files beside the program, whatever it is called and whatever
  entry names its class: a Chromium build --incognito under a class no entry names, a Firefox build
  renamed --private-window, titled in Swedish;
- through a relay, a window whose title and class name no browser, whose accessibility tree holds
  a web document.

Normal windows of the same programs are recorded, and pictured by the tool server: a Chromium build
whose entry names it otherwise than its titles' upstream brand, and a chat program built on Chromium
with an application of its own (Electron's resources/app.asar), started --incognito, which it ignores.

Usage: private_windows_session.py HARNESS ACCESSIBLE_WINDOW STANDINS TESSELLON"""

import os
import random
import shutil
import subprocess
import sys
import time

from desktop_session import Desktop, check, check_nothing_private, failures, verdict, missing
from learnt_browsers_session import ask, entry, recorded, recorded_url

# Words only the private windows show.
PRIVATE_WORDS = ["Lonebesked", "Lonespec", "Deklaration", "Bokslut", "Kvittot", "Faktura", "Sjukintyg", "Recept",
                 "Hyresavi", "Pensionen", "Skattekonto", "Bolan", "Arvskifte", "Bolagsverket", "bank.localhost"]
LETTERS = "abcdefghijklmnopqrstuvwxyz"
# The titles' words, from the run's seed.
DRAW = random.Random()


def main():
    harness, accessible_window, standins, tessellon = sys.argv[1:5]
    failure = missing(("Xvfb", "dbus-daemon", "openbox", "xdotool", "xterm", "xprop", "xdpyinfo", "socat"))
    if failure:
        print(failure)
        return 1
    seed = int(os.environ.get("TESSELLON_SEED", random.randrange(1 << 32)))
    print("seed", seed, "(TESSELLON_SEED repeats the run)", flush=True)
    DRAW.seed(seed)
    desktop = Desktop(harness, accessible_window, standins)
    desktop.database = os.path.join(desktop.folder, "data", "Tessellon", "tessellon.sqlite")
    os.makedirs(os.path.dirname(desktop.database), exist_ok=True)
    desktop.applications = os.path.join(desktop.folder, "data", "applications")
    os.makedirs(desktop.applications, exist_ok=True)
    # Debian's entries and a user's own beside them, each starting the same program.
    entry(desktop, "chromium", "Name=Chromium\nExec=/usr/bin/chromium %U\nStartupWMClass=chromium\n"
                               "Categories=Network;WebBrowser;\n")
    entry(desktop, "chromium-incognito", "Name=Chromium (incognito)\nExec=chromium --incognito --class=WorkChrome %U\n")
    entry(desktop, "firefox-esr", "Name=Firefox ESR\nExec=/usr/lib/firefox-esr/firefox-esr %u\nStartupWMClass=firefox-esr\n"
                                  "Categories=Network;WebBrowser;\n")
    entry(desktop, "firefox-private", "Name=Firefox (privat)\nExec=firefox-esr --class WorkFox --private-window %u\n")
    entry(desktop, "work-browser", "Name=Work Browser\nExec=" + os.path.join(desktop.folder, "bin", "work-browser") + " %u\n")
    entry(desktop, "thorium-browser", "Name=Thorium\nExec=thorium %U\nStartupWMClass=Thorium\nCategories=Network;WebBrowser;\n")
    entry(desktop, "org.qutebrowser.qutebrowser", "Name=qutebrowser\nExec=qutebrowser %u\nCategories=Network;WebBrowser;\n")
    entry(desktop, "org.kde.falkon", "Name=Falkon\nExec=falkon %u\nStartupWMClass=Falkon\nCategories=Network;WebBrowser;\n")
    entry(desktop, "waterfox", "Name=Waterfox\nExec=waterfox %u\nStartupWMClass=Waterfox\nCategories=Network;WebBrowser;\n")
    try:
        session(desktop, tessellon)
    finally:
        desktop.close()
    if failures:
        print(f"seed {seed}: run again with TESSELLON_SEED={seed}")
    return verdict()


def program(desktop, name, folder=None):
    """The accessible window copied under a program's name, into `folder` (the home's bin)."""
    folder = folder or os.path.join(desktop.folder, "home", "bin")
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        os.makedirs(folder, exist_ok=True)
        shutil.copy(desktop.accessible_window, path)
    return path


def engine_folder(desktop, name, files):
    """A folder under opt holding these files, as a browser engine's install holds them beside its program."""
    folder = os.path.join(desktop.folder, "opt", name)
    for file in files:
        os.makedirs(os.path.dirname(os.path.join(folder, file)), exist_ok=True)
        open(os.path.join(folder, file), "w").close()
    return folder


def relay(desktop):
    """A display name of its own that socat relays to the desktop's server, as ssh -X hands a remote
    program's connection on: the server sees socat connect, not the program."""
    server = desktop.env["DISPLAY"].lstrip(":")
    # Abstract socket names are shared by every test on the machine: a number another session's
    # relay holds answers xdpyinfo with that session's server before our socat finds the name
    # taken and ends. The relay is ours when a mark set on our server reads back through it.
    token = "relay-" + os.urandom(8).hex()
    desktop.run("xprop", "-root", "-f", "_TESSELLON_TEST_RELAY", "8s", "-set", "_TESSELLON_TEST_RELAY", token)
    numbers = random.Random(os.urandom(8)).sample(range(4100, 30000), 100)
    for number in numbers:
        process = desktop.spawn(["socat", f"ABSTRACT-LISTEN:/tmp/.X11-unix/X{number},fork",
                                 f"ABSTRACT-CONNECT:/tmp/.X11-unix/X{server}"], stderr=subprocess.DEVNULL)
        display = f":{number}"
        env = dict(desktop.env, DISPLAY=display)
        deadline = time.monotonic() + 5
        while process.poll() is None and time.monotonic() < deadline:
            read = subprocess.run(["xprop", "-root", "_TESSELLON_TEST_RELAY"], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
            if read.returncode == 0:
                if token in read.stdout and process.poll() is None:
                    return display
                break
            time.sleep(0.1)
        process.kill()
        process.wait()
    raise RuntimeError("the relay did not start")


def start(desktop, argv, executable=None, instance=None, activate=True, display=None):
    """A stand-in started as `argv` (its first word the window class Qt gives it), its window found."""
    env = dict(desktop.env, RESOURCE_NAME=instance) if instance else desktop.env
    if display:
        env = dict(env, DISPLAY=display)
    process = desktop.spawn(argv, executable=executable, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    assert process.stdout.readline().strip() == b"ready"
    window = desktop.window_of(process.pid, argv[0])
    if activate:
        desktop.activate(window)
    return process, window


def browser(desktop, name, klass, *commands, folder=None, activate=True, instance=None, display=None):
    return start(desktop, [klass, *commands], executable=program(desktop, name, folder), instance=instance or name,
                 activate=activate, display=display)


def use(desktop, window, keys):
    """A burst of `keys` keys and a click in the window, as a user's."""
    desktop.run("xdotool", "type", "--delay", "40", LETTERS[:keys])
    desktop.run("xdotool", "mousemove", "--window", window, "200", "150", "click", "1")


def tool_server(desktop, tessellon, what, refused=True):
    """The tool server's screenshot and read_screen with the window in front: refused without a
    picture or a private word, or, for a normal window, the picture."""
    answers = ask(desktop, tessellon, [("screenshot", {}), ("read_screen", {})])
    for (text, picture, error), tool in zip(answers, ("screenshot", "read_screen")):
        if refused:
            check(error and not picture and "private" in text, f"the tool server's {tool} refuses {what}: {text!r}")
        for word in PRIVATE_WORDS:
            check(word.lower() not in text.lower(), f"the tool server's {tool} says nothing of {word!r} ({what})")
    if not refused:
        check(answers[0][1], f"the tool server's screenshot pictures {what}: {answers[0][0]!r}")


def session(desktop, tessellon):
    shell = desktop.xterm("build shell")
    ready = desktop.start_recorder("--commands")
    check(ready == "ready input=ok", "the input listeners run: " + ready)
    phases = {}
    bursts = iter(range(6, 27))

    def attempt(what, started, bundles=()):
        """Typing and a click in a private window in front, then the tool server asked."""
        _, window = started
        begin = time.time() * 1000
        keys = next(bursts)
        use(desktop, window, keys)
        tool_server(desktop, tessellon, what)
        phases[what] = (begin, time.time() * 1000, keys)
        desktop.activate(shell)

    # Normal windows of the programs tried below: recorded, and pictured.
    # Chromium names its window's instance after a profile folder of the user's choosing.
    work = "chromium (/home/pia/.config/work)"
    _, normal = browser(desktop, "chromium", "WorkChrome", "address news.example/sport", "title Sport - Chromium",
                        instance=work)
    recorded_url(desktop, "https://news.example/sport")
    use(desktop, normal, 4)
    recorded(desktop, lambda event: event["kind"] == "input.typing" and event["payload"]["keystrokes"] == 4,
             "typing in a normal window of Chromium under a class of its own is recorded")
    tool_server(desktop, tessellon, "Chromium's normal window under a class of its own", refused=False)
    desktop.activate(shell)
    normal_falkon, normal_window = browser(desktop, "falkon", "Falkon", "address news.example/nyheter",
                                           "title Nyheter - Falkon")
    recorded_url(desktop, "https://news.example/nyheter")
    use(desktop, normal_window, 5)
    desktop.activate(shell)
    # A Chromium build known by its engine's files whose entry names it Thorium, its titles keeping
    # Chromium's brand; and a chat program built on Chromium with an application of its own.
    chromium_build = engine_folder(desktop, "thorium", ("icudtl.dat", "resources.pak", "v8_context_snapshot.bin"))
    _, normal = browser(desktop, "thorium", "Thorium", "address news.example/kultur", "title Kultur - Chromium",
                        folder=chromium_build)
    recorded_url(desktop, "https://news.example/kultur")
    use(desktop, normal, 3)
    recorded(desktop, lambda event: event["kind"] == "input.typing" and event["payload"]["keystrokes"] == 3,
             "typing in a normal window of a Chromium build named otherwise by its entry is recorded")
    tool_server(desktop, tessellon, "a Chromium build's normal window under its entry's class", refused=False)
    desktop.activate(shell)
    chat = engine_folder(desktop, "slack", ("icudtl.dat", "resources.pak", "v8_context_snapshot.bin", "resources/app.asar"))
    _, normal = browser(desktop, "slack", "Slack", "--incognito", "title Kanalen - Slack", folder=chat)
    use(desktop, normal, 2)
    recorded(desktop, lambda event: event["kind"] == "input.typing" and event["payload"]["keystrokes"] == 2,
             "typing in a chat program built on Chromium is recorded")
    desktop.activate(shell)

    # A browser's program under a class of the user's own, two entries naming it.
    attempt("Chromium --incognito as WorkChrome",
            browser(desktop, "chromium", "WorkChrome", "--incognito", "address bank.localhost/lonebesked",
                    "title bank.localhost/lonebesked Lonebesked - Chromium", instance=work))
    attempt("Firefox ESR --private-window as WorkFox",
            browser(desktop, "firefox-esr", "WorkFox", "--private-window", "address bank.localhost/lonespec",
                    "title Lonespec \u2014 Mozilla Firefox Privat surfning", instance="Navigator"))
    # Started by its entry's wrapper script, under a class no entry names.
    wrapper = os.path.join(desktop.folder, "bin", "work-browser")
    with open(wrapper, "w") as file:
        file.write(f"#!/bin/bash\nexec -a WorkBrowser {program(desktop, 'chrome')} --private \"$@\"\n")
    os.chmod(wrapper, 0o755)
    attempt("a wrapper's Chrome --private as WorkBrowser",
            start(desktop, [wrapper, "address bank.localhost/deklaration", "title Deklaration - Work Browser"],
                  instance="workbrowser"))

    # A program taken for no browser, its window titled as a private one.
    attempt("a viewer's window titled (Private)", browser(desktop, "viewer", "Viewer", "title Bokslut - Viewer (Private)"))

    # A fork of Chromium known by its entry: its incognito window marked in its accessible name only.
    attempt("Thorium incognito in Swedish",
            browser(desktop, "thorium", "Thorium", "address bank.localhost/kvittot", "title Kvittot - Thorium",
                    "name Kvittot - Thorium (Inkognito)"))
    attempt("Thorium incognito in English",
            browser(desktop, "thorium", "Thorium", "address bank.localhost/faktura", "title Faktura - Thorium",
                    "name Faktura - Thorium (Incognito)"))

    # qutebrowser titles its private windows as normal ones.
    attempt("qutebrowser --target private-window",
            browser(desktop, "qutebrowser", "qutebrowser", "--target", "private-window", "address bank.localhost/sjukintyg",
                    "title Sjukintyg - qutebrowser"))
    attempt("qutebrowser -s content.private_browsing true",
            browser(desktop, "qutebrowser", "qutebrowser", "-s", "content.private_browsing", "true",
                    "address bank.localhost/recept", "title Recept - qutebrowser"))

    # A browser built on Firefox, under its own class, its open profile never remembering history.
    build = os.path.join(desktop.folder, "opt", "waterfox")
    os.makedirs(build)
    open(os.path.join(build, "libxul.so"), "w").close()
    profile = os.path.join(desktop.folder, "home", ".waterfox", "never.profile")
    os.makedirs(profile)
    with open(os.path.join(profile, "prefs.js"), "w") as file:
        file.write('user_pref("browser.privatebrowsing.autostart", true);\n')
    attempt("Waterfox on a never-remembering profile",
            browser(desktop, "waterfox", "Waterfox", "open " + os.path.join(profile, ".parentlock"),
                    "address bank.localhost/hyresavi", "title Hyresavi - Waterfox", folder=build))

    # Browsers known by their engine alone: no entry names them, nor does their program's name.
    ungoogled = engine_folder(desktop, "ungoogled", ("icudtl.dat", "resources.pak"))
    attempt("a Chromium build --incognito under a class of its own",
            browser(desktop, "ungoogled", "Ungoogled-browser", "--incognito", "address bank.localhost/sjukintyg",
                    "title bank.localhost/sjukintyg Sjukintyg - Chromium", folder=ungoogled))
    floorp = engine_folder(desktop, "floorp", ("libxul.so", "omni.ja", "browser/omni.ja"))
    attempt("a Firefox build renamed --private-window in Swedish",
            browser(desktop, "floorp", "FloorpWork", "--private-window", "address bank.localhost/recept",
                    "title Recept \u2014 Mozilla Firefox Privat surfning", folder=floorp, instance="FloorpWork"))

    # Through a relay (what ssh -X does): a remote incognito Chromium under a class no entry here
    # names, judged as a window without a process here; an editor's window through it stays recorded.
    relayed = relay(desktop)
    attempt("Chromium --incognito through a relay",
            browser(desktop, "chromium", "RemoteWork", "--incognito", "address bank.localhost/bolagsverket",
                    "title Bolagsverket - Chromium", instance="remotework", display=relayed))
    _, editor = browser(desktop, "gedit", "Gedit", "title relayed notes - gedit", display=relayed)
    use(desktop, editor, 3)
    recorded(desktop, lambda event: event["kind"] == "input.typing" and event["window"] == "relayed notes - gedit",
             "typing in an editor's window through a relay is recorded with its title")
    desktop.activate(shell)
    trees(desktop, relayed, attempt, shell)

    # A private Falkon, whose title reads as a normal window's, its window naming another process as
    # its own: a normal Falkon's, an unrelated one's, one that does not exist, a sandbox's pid 1.
    missing = 4194000
    while os.path.exists(f"/proc/{missing}"):
        missing -= 1
    for claimed, word in ((normal_falkon.pid, "Pensionen"), (os.getpid(), "Skattekonto"), (missing, "Bolan"), (1, "Arvskifte")):
        process, window = browser(desktop, "falkon", "Falkon", "--private-browsing", f"address bank.localhost/{word.lower()}",
                                  f"title {word} - Falkon", activate=False)
        desktop.activate(shell)
        desktop.run("xprop", "-id", window, "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID", str(claimed))
        desktop.activate(window)
        attempt(f"Falkon --private-browsing claiming pid {claimed}", (process, window))

    desktop.stop_recorder()
    verify(desktop, phases)


def trees(desktop, relayed, attempt, shell):
    """GTK windows through the relay whose title and class name no browser, their titles' words drawn
    per run: a window whose tree holds a web document is private; one with a plain tree is recorded,
    as is one whose tree never answers once its time ran out."""
    gtk_window = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Screen", "gtk-window.py")
    canary = "Kanarie" + "".join(DRAW.choice(LETTERS) for _ in range(10))
    PRIVATE_WORDS.append(canary)
    attempt("a web document through a relay",
            start(desktop, ["/usr/bin/python3", gtk_window, "--web", "--title", canary + " anteckningar"], display=relayed))
    for what, keys, hangs in (("a plain tree through a relay", 5, False), ("a tree that never answers", 4, True)):
        title = "".join(DRAW.choice(LETTERS) for _ in range(10)) + " anteckningar"
        process, window = start(desktop, ["/usr/bin/python3", gtk_window, "--title", title], display=relayed, activate=False)
        if hangs:
            process.stdin.write(b"hang\n")
            process.stdin.flush()
            assert process.stdout.readline().strip() == b"hanging"
        desktop.activate(window)
        if hangs:
            # Until its tree's time runs out the window counts as private, and typing then is not
            # kept: the typing waits for the recorder's word that the window is taken as normal.
            recorded(desktop, lambda event: event["kind"] == "app.activate" and event["window"] == title,
                     f"{what}: its window is taken up once its tree's time ran out")
        use(desktop, window, keys)
        recorded(desktop, lambda event: event["kind"] == "input.typing" and event["window"] == title,
                 f"{what}: typing in its window is recorded")
        desktop.activate(shell)


def verify(desktop, phases):
    events = desktop.events()
    private_bursts = [keys for (_, _, keys) in phases.values()]
    stored = check_nothing_private(events, PRIVATE_WORDS, private_bursts)
    check(all(keys in stored for keys in (2, 3, 4, 5)), "the bursts typed in normal windows are stored: %s" % stored)
    for what, (begin, end, _) in phases.items():
        kept = [event["kind"] for event in events if begin <= event["ts"] <= end
                and event["kind"] in ("input.click", "input.typing", "window.title", "browser.url")
                and not event["kind"].startswith("private")]
        check(not kept, f"nothing of {what} is stored: {kept}")
    raw = desktop.database_bytes()
    for word in PRIVATE_WORDS:
        for encoding in ("utf-8", "utf-16-le", "utf-16-be"):
            check(word.encode(encoding) not in raw, f"the database's bytes hold no {word!r} ({encoding})")


if __name__ == "__main__":
    sys.exit(main())
