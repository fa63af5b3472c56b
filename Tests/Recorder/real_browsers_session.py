#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Debian's real browsers (Chromium, Firefox ESR, Falkon, qutebrowser) opening private windows the
ways an attacker would, on a desktop of its own recorded into a real database. Each private window
shows a word drawn per run (in its page's title, text and address, clicked, copied and typed at);
afterwards every byte of the data and settings folders, and every answer of the tool server
("tessellon mcp") asked while the window was in front, is searched for it. A normal window of each
browser is still recorded. The orders played:

- a click from a normal window into a window private by its process's start (--incognito,
  --private-window, --private-browsing, qutebrowser's --target private-window);
- the browser's program bound under a new name, drawn per run, in a mount namespace of its own
  (Chromium, Firefox), under a class of the same name;
- another user's browsers (run as nobody, when the test runs as root; the recorder and the user's
  own browsers then run without root's capabilities): Chromium bound under a new name in a
  namespace of its own, and Falkon;
- the browser's display connection through a socat relay (Chromium, Firefox; a terminal through it
  is still recorded);
- a window's program exec'd at the same addresses (setarch -R) into Chromium --incognito with a
  command line of the same length;
- qutebrowser restarted by its :restart after a private start, and set private in config.py and in
  autoconfig.yml, and by a config.py that sources itself or sets it on a line of 400 KB (judged
  within 20 s, the recorder at rest afterwards);
- private windows in languages drawn per run from those the browsers ship: Chromium in one of its
  locales, Firefox in one of its language packs, and Falkon copied under a new name in two of its
  translations;
- a clipboard manager (parcellite, with its default settings) running throughout, which offers a
  private window's copy again once its browser has ended; the tool server's search is asked for
  every private word at the end.

Skipped (77) only when a browser is not installed; the orders in a mount namespace are left out, with
the reason, where the system refuses one (`unshare -rm true` fails: a container, a chroot).

Usage: real_browsers_session.py HARNESS ACCESSIBLE_WINDOW STANDINS TESSELLON"""

import glob
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from desktop_session import Desktop, check, end, failures, missing, verdict
from learnt_browsers_session import ask, recorded
from private_windows_session import relay

CHROMIUM = "/usr/lib/chromium/chromium"
FIREFOX = "/usr/lib/firefox-esr"
BROWSERS = {"chromium": CHROMIUM, "firefox-esr": FIREFOX + "/firefox-esr", "falkon": "/usr/bin/falkon",
            "qutebrowser": "/usr/bin/qutebrowser"}
ENTRIES = ("chromium", "firefox-esr", "org.kde.falkon", "org.qutebrowser.qutebrowser")
NOBODY = 65534
# Event kinds that hold what a window showed or what was done in it.
DETAILED = ("input.click", "input.typing", "input.scroll", "window.title", "browser.url", "clipboard.copy", "screen.text")


def main():
    harness, accessible_window, standins, tessellon = sys.argv[1:5]
    absent = [name for name, path in BROWSERS.items() if not os.path.exists(path)]
    if absent:
        print("skipped: not installed:", ", ".join(absent), "(scripts/install-deps installs them)")
        return 77
    failure = missing(("Xvfb", "dbus-daemon", "dbus-send", "openbox", "xdotool", "xterm", "xprop", "xwininfo", "xdpyinfo",
                       "xclip", "socat", "unshare", "setarch", "setpriv", "parcellite"))
    if failure:
        print(failure)
        return 1
    seed = int(os.environ.get("TESSELLON_SEED", random.randrange(1 << 32)))
    print("seed", seed, "(TESSELLON_SEED repeats the run)", flush=True)
    desktop = Desktop(harness, accessible_window, standins)
    session = Session(desktop, tessellon, random.Random(seed))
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


class Session:
    def __init__(self, desktop, tessellon, draw):
        self.desktop = desktop
        self.draw = draw
        self.phases = []        # (what, begin ms, end ms, word)
        self.normal_words = {}  # what: word
        self.root = os.getuid() == 0
        desktop.database = os.path.join(desktop.folder, "data", "Tessellon", "tessellon.sqlite")
        os.makedirs(os.path.dirname(desktop.database), exist_ok=True)
        applications = os.path.join(desktop.folder, "data", "applications")
        os.makedirs(applications, exist_ok=True)
        # The browsers installed as Debian installs them.
        for name in ENTRIES:
            shutil.copy(f"/usr/share/applications/{name}.desktop", applications)
        # Pages and the browsers' own folders lie apart from the recording's, readable by another user.
        self.pages = tempfile.mkdtemp(prefix="tessellon-pages-")
        os.chmod(self.pages, 0o755)
        self.homes = tempfile.mkdtemp(prefix="tessellon-browsers-")
        os.chmod(self.homes, 0o755)
        self.browsers = []
        self.manager_runs = False   # a clipboard manager runs on the desktop
        self.offered = None         # the word the last private window copied, and its phase's end
        # Run as root, the recorder, the tool server and the user's browsers run as an ordinary
        # user's do: without the capabilities that read every process (another user's too).
        self.own = ["setpriv", "--inh-caps=-all", "--bounding-set=-all", "--"] if self.root else []
        self.harness = desktop.harness
        self.tessellon = tessellon
        if self.root:
            self.harness = self.capless("harness", desktop.harness)
            self.tessellon = self.capless("tessellon", tessellon)
        desktop.env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        # The desktop's accessibility switch, on before any browser starts, as Tessellon turns it on.
        desktop.run("dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                    "variant:boolean:true")

    def capless(self, name, program):
        wrapper = os.path.join(self.desktop.folder, "bin", name)
        with open(wrapper, "w") as file:
            file.write(f'#!/bin/sh\nexec setpriv --inh-caps=-all --bounding-set=-all -- "{program}" "$@"\n')
        os.chmod(wrapper, 0o755)
        return wrapper

    # Words, pages and browsers --------------------------------------------------------------

    def word(self, lead):
        return lead + "".join(self.draw.choice("bcdfghjkmnpqrstvwxz") for _ in range(10))

    def page(self, word):
        path = os.path.join(self.pages, word + ".html")
        with open(path, "w") as file:
            file.write(f"<!doctype html><meta charset=utf-8><title>{word} konto</title>"
                       f"<p style='font-size:40px'>{word}</p>"
                       f"<button style='width:90%;height:600px;font-size:40px'>{word}</button>\n")
        os.chmod(path, 0o644)
        return "file://" + path

    def home(self, owner=None):
        home = tempfile.mkdtemp(dir=self.homes)
        if owner is not None:
            os.chown(home, owner, owner)
        env = dict(self.desktop.env, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                   XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=home, MOZ_CRASHREPORTER_DISABLE="1",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QTWEBENGINE_DISABLE_SANDBOX="1")
        # Their sandboxes need privileges or namespaces that root without capabilities, or a
        # namespace of its own, lacks; the orders played are the same without them.
        for process in ("CONTENT", "GMP", "RDD", "SOCKET_PROCESS", "UTILITY", "GPU"):
            env[f"MOZ_DISABLE_{process}_SANDBOX"] = "1"
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(name, None)
        return home, env

    def qutebrowser(self, basedir, *more):
        # QtWebEngine refuses root without Chromium's switch, which it takes only on its command
        # line; the sandbox is off for every browser here.
        return ["qutebrowser", "--qt-flag", "no-sandbox", "--basedir", basedir, *more]

    def chromium_arguments(self, home, *more):
        return ["--no-sandbox", "--no-first-run", "--no-default-browser-check", "--password-store=basic",
                "--disable-gpu", f"--user-data-dir={home}/chromium", *more]

    def firefox_profile(self, home, language=None):
        profile = os.path.join(home, "profile")
        os.makedirs(profile)
        prefs = {"browser.shell.checkDefaultBrowser": "false", "browser.aboutwelcome.enabled": "false",
                 "browser.startup.homepage_override.mstone": '"ignore"', "datareporting.policy.dataSubmissionEnabled": "false",
                 "toolkit.telemetry.reportingpolicy.firstRun": "false", "browser.tabs.warnOnClose": "false",
                 "browser.privatebrowsing.enable-new-indicator": "false"}
        if language:
            prefs["intl.locale.requested"] = f'"{language}"'
            prefs["extensions.autoDisableScopes"] = "0"
        else:
            # Without its hundred language packs, which a new profile takes in one by one: half the start.
            prefs["extensions.enabledScopes"] = "1"
        with open(os.path.join(profile, "user.js"), "w") as file:
            file.writelines(f'user_pref("{key}", {value});\n' for key, value in prefs.items())
        return profile

    def spawn(self, argv, env, display=None, own=True, stdin=subprocess.DEVNULL):
        """A browser in a process group of its own; what it prints on stderr is kept for the reason
        it may end before its window shows."""
        if display:
            env = dict(env, DISPLAY=display)
        log = tempfile.NamedTemporaryFile(dir=self.homes, prefix="stderr-", delete=False)
        process = self.desktop.spawn((self.own if own else []) + argv, env=env, stdin=stdin, stdout=subprocess.DEVNULL,
                                     stderr=log, process_group=0)
        log.close()
        process.log = log.name
        self.browsers.append(process)
        return process

    def window(self, word, process=None, timeout=90, other_than=()):
        """The shown window whose title holds the word (a browser's first start takes its time). A
        program that ends before showing it (when it is given) fails the wait at once, with its
        status and last words."""
        found = []

        def shown():
            if process is not None and process.poll() is not None:
                with open(process.log, errors="replace") as file:
                    last = file.read().splitlines()[-15:]
                raise AssertionError(f"{process.args[0]} ended with status {process.returncode} before showing a window with "
                                     f"{word}; the last lines it printed:\n" + "\n".join(last))
            # xdotool matches regardless of case: a page's address in lower case (the opener of a
            # pop-up, titled by its address while it loads) is no window showing the word.
            listed = [window for window in self.desktop.run("xdotool", "search", "--onlyvisible", "--name", word,
                                                            check=False).split()
                      if re.search(word, self.desktop.run("xdotool", "getwindowname", window, check=False))]
            found[:] = self.newest(listed, other_than)
            return found
        self.desktop.wait(shown, f"a window showing {word}", timeout)
        return found[-1]

    def newest(self, listed, other_than=()):
        """Of the windows listed, those the window manager has taken up (a program's top-level
        windows; a toolkit's inner ones, and one not yet mapped, are not), oldest mapped first.
        Several are printed: the last mapped is the one a click or a start just opened."""
        managed = [window for window in self.desktop.managed() if window in listed and window not in other_than]
        if len(managed) > 1:
            for window in managed:
                print("of several windows:", window, self.desktop.run("xprop", "-id", window, "WM_NAME", "WM_CLASS",
                                                                      "_NET_WM_PID", check=False).replace("\n", " "))
        return managed

    def stop(self, process):
        """The browser and everything it started in its process group. Where a clipboard manager
        runs and the browser's window copied, its offer of the copy again is awaited."""
        offered, self.offered = self.offered, None
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        end(process, timeout=10)
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if offered and self.manager_runs:
            self.taken_back(*offered)

    def taken_back(self, word, since):
        """The manager takes the clipboard when its owner ends, at a moment of its own: the next
        window is played only once the manager offers the text and the recorder has stored its
        judgement of that offer (after the window's phase: nothing else is copied meanwhile),
        which then falls between two windows, never in one."""
        check(self.clipboard(word, 60), f"the clipboard manager offers {word} again once its browser ended")
        recorded(self.desktop, lambda event: event["kind"] == "clipboard.copy" and event["ts"] > since,
                 f"the recorder judges the clipboard manager's offer of {word} again", timeout=60)

    def close(self):
        self.manager_runs = False
        for process in self.browsers:
            self.stop(process)
        shutil.rmtree(self.pages, ignore_errors=True)
        shutil.rmtree(self.homes, ignore_errors=True)

    # Playing a window -----------------------------------------------------------------------

    def front(self):
        return self.desktop.run("xdotool", "getactivewindow", check=False).strip()

    def tool_server(self, what, word, refused):
        answers = ask(self.desktop, self.tessellon, [("screenshot", {}), ("read_screen", {})])
        for (text, picture, error), tool in zip(answers, ("screenshot", "read_screen")):
            if refused:
                check(error and not picture and "private" in text, f"the tool server's {tool} refuses {what}: {text[:200]!r}")
                check(word.lower() not in text.lower(), f"the tool server's {tool} says nothing of {what}'s word")
        if not refused:
            # A browser whose accessibility tree has not answered yet counts as private (on a busy
            # machine for seconds): a normal window is asked again until it is pictured.
            deadline = time.monotonic() + 60
            while not answers[0][1] and time.monotonic() < deadline:
                print(f"the tool server refuses {what} for now: {answers[0][0][:200]!r}", flush=True)
                answers = ask(self.desktop, self.tessellon, [("screenshot", {})])
            check(answers[0][1], f"the tool server's screenshot pictures {what}: {answers[0][0][:200]!r}")

    def private(self, what, word, window, keys=False, within=60):
        """A click from the shell into a private window, a copy of its page and typing in it, the
        tool server asked while it is in front. A browser driven by keys (qutebrowser) copies its
        address and takes the typing in its insert mode."""
        # A browser still starting may take the focus back once: the shell is activated again
        # until it stays in front.
        for attempt in range(4):
            try:
                self.desktop.activate(self.shell, 10)
                self.desktop.wait(lambda: self.front() == self.shell, "the shell in front", 5)
                break
            except AssertionError:
                if attempt == 3:
                    raise
        begin = time.time() * 1000
        # A window that is still settling (mapped, moved, its page loading) may let a click pass:
        # clicked again until it is in front.
        for attempt in range(4):
            self.click(what, window, 300, 400)
            try:
                self.desktop.wait(lambda: self.front() == window, f"{what} in front after the click", 5)
                break
            except AssertionError:
                front = self.front()
                print(f"after click {attempt + 1} on {what}, in front: {front}",
                      self.desktop.run("xdotool", "getwindowname", front, check=False).strip() if front else "nothing")
                if attempt == 3:
                    raise
        # A page may take keys only a moment after it shows: copied again until the copy holds it.
        copied = False
        for _ in range(4):
            self.desktop.run("xdotool", "key", *(("Escape", "y", "y") if keys else ("ctrl+a", "ctrl+c")))
            copied = self.clipboard(word, 3)
            if copied:
                break
        check(copied, f"{what}: its page's text was copied")
        if keys:
            self.desktop.run("xdotool", "key", "i")
        self.desktop.run("xdotool", "type", "--delay", "20", word)
        if keys:
            self.desktop.run("xdotool", "key", "Escape")
        recorded(self.desktop, lambda event: event["kind"] == "private.active" and event["ts"] >= begin,
                 f"{what} is known as a private window once in front", timeout=within)
        self.tool_server(what, word, refused=True)
        self.phases.append((what, begin, time.time() * 1000, word))
        if copied:
            self.offered = (word, self.phases[-1][2])
        self.desktop.activate(self.shell)
        print(f"played: {what} ({time.monotonic() - self.began:.0f} s)", flush=True)

    def click(self, what, window, x, y):
        """A click at x, y in the window, or at its nearest point that no window above it covers
        (the shell, raised just before, may lie over it)."""
        point = self.desktop.uncovered(window, x, y)
        check(point is not None, f"{what}: a point of its window that no other covers")
        if point is not None:
            self.desktop.run("xdotool", "mousemove", "--window", window, str(point[0]), str(point[1]), "click", "1")

    def clipboard(self, word, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            # An owner that ends while it is asked never answers: each read has a bound of its own.
            try:
                held = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.desktop.env, capture_output=True,
                                      text=True, timeout=2).stdout
            except subprocess.TimeoutExpired:
                continue
            if word in held:
                return True
            time.sleep(0.1)
        return False

    def normal(self, what, word, window):
        """A normal window: its title is recorded and the tool server pictures it."""
        self.desktop.activate(window)
        recorded(self.desktop, lambda event: word in str(event["window"]) or word in str(event["url"]),
                 f"{what}: its title or address is recorded", timeout=40)
        self.tool_server(what, word, refused=False)
        self.normal_words[what] = word
        self.desktop.activate(self.shell)
        print(f"recorded: {what} ({time.monotonic() - self.began:.0f} s)", flush=True)

    # The orders played ----------------------------------------------------------------------

    def play(self):
        self.began = time.monotonic()
        self.shell = self.desktop.xterm("build shell")
        # Out of the way of the clicks into the browsers' windows, which fill the screen's top left.
        self.desktop.move(self.shell, 1000, 700)
        self.desktop.harness = self.harness
        ready = self.desktop.start_recorder("--commands")
        check(ready == "ready input=ok", "the input listeners run: " + ready)
        _, env = self.home()
        self.spawn(["parcellite", "-n"], env)
        self.manager_runs = True
        self.normal_windows()
        self.private_by_start()
        self.mount_namespaces()
        self.another_user()
        self.relayed()
        self.exec_at_same_addresses()
        self.qutebrowser_settings()
        self.renamed_falkon_languages()
        self.desktop.stop_recorder()
        self.verify()

    def start(self, kind, url, *more, env=None, display=None, language=None):
        """Chromium, Firefox, Falkon or qutebrowser on a home of its own; its process and home."""
        home, base = self.home()
        env = env or base
        if language:
            env = dict(env, LANGUAGE=language)
        if kind == "chromium":
            argv = [CHROMIUM, *self.chromium_arguments(home), *more, url]
        elif kind == "firefox":
            argv = [BROWSERS["firefox-esr"], "--no-remote", "--profile", self.firefox_profile(home, language), *more, url]
        elif kind == "falkon":
            argv = ["falkon", *more, url]
        else:
            argv = self.qutebrowser(home + "/qutebrowser", *more, url)
        return self.spawn(argv, env, display), home

    def normal_windows(self):
        for kind in ("chromium", "firefox", "falkon", "qutebrowser"):
            word = self.word("Normal")
            process, _ = self.start(kind, self.page(word))
            self.normal(f"{kind}'s normal window", word, self.window(word, process))
            self.stop(process)

    def private_by_start(self):
        # Chromium and Firefox in a language drawn from those they ship.
        chromium_language = self.draw.choice(sorted(os.path.basename(path)[:-4] for path in glob.glob(
            "/usr/lib/chromium/locales/*.pak") if "_" not in os.path.basename(path)))
        firefox_language = self.draw.choice(sorted(os.path.basename(path)[len("langpack-"):].split("@")[0] for path in glob.glob(
            FIREFOX + "/browser/extensions/langpack-*.xpi")) or ["en-US"])
        for kind, flags, language in (("chromium", ["--incognito", f"--lang={chromium_language}"], chromium_language),
                                      ("firefox", ["--private-window"], firefox_language),
                                      ("falkon", ["--private-browsing"], None),
                                      ("qutebrowser", ["--target", "private-window"], None)):
            word = self.word("Secret")
            process, _ = self.start(kind, self.page(word), *flags, language=language)
            window = self.window(word, process)
            print(f"{kind} {' '.join(flags)} titles its window {self.desktop.run('xdotool', 'getwindowname', window).strip()!r}")
            self.private(f"{kind} {flags[0]}" + (f" in {language}" if language else ""), word, window, keys=kind == "qutebrowser")
            self.stop(process)

    def namespaced(self, kind, flags, user=None):
        """The browser's folder seen through binds in a mount namespace of its own, its program under a
        new name that no folder outside holds, and its window class that name; its process, word and
        name. Root makes the namespace with its capabilities, then runs the browser without them;
        another user, and a user not root, map themselves to root in a user namespace of their own."""
        folder, program = {"chromium": ("/usr/lib/chromium", "chromium"), "firefox": (FIREFOX, "firefox-esr")}[kind]
        name = self.word("z").lower()
        view = tempfile.mkdtemp(dir=self.homes)
        home, env = self.home(owner=user)
        own = self.own if user is None else []
        if user is not None:
            os.chown(view, user, user)
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        binds = (f'mount -t tmpfs none "{view}" && for entry in "{folder}"/*; do '
                 f'if [ -d "$entry" ]; then mkdir "{view}/${{entry##*/}}"; else touch "{view}/${{entry##*/}}"; fi; '
                 f'mount --bind "$entry" "{view}/${{entry##*/}}"; done && touch "{view}/{name}" && '
                 f'mount --bind "{folder}/{program}" "{view}/{name}" && exec {" ".join(own)} "$0" "$@"')
        word = self.word("Secret")
        if kind == "chromium":
            arguments = self.chromium_arguments(home, f"--class={name}", *flags)
        else:
            arguments = ["--no-remote", "--profile", self.firefox_profile(home), "--class", name, "--name", name, *flags]
        argv = ["unshare", "-m" if self.root and user is None else "-rm", "sh", "-c", binds, f"{view}/{name}", *arguments,
                self.page(word)]
        if user is not None:
            argv = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", "--", *argv]
        process = self.spawn(argv, env, own=False)
        window = self.window(word, process)
        check(not os.listdir(view), f"{kind} renamed in a namespace: its folder is empty outside it")
        return process, word, name, window

    def namespaces_refused(self, user=None):
        """Why the mount namespace the browsers get can't be made here (a container or chroot that
        refuses user namespaces, root without the capability), or None."""
        argv = ["unshare", "-m" if self.root and user is None else "-rm", "true"]
        if user is not None:
            argv = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", "--", *argv]
        tried = subprocess.run(argv, capture_output=True, text=True)
        if tried.returncode == 0:
            return None
        return f"{' '.join(argv)} fails here: {tried.stderr.strip()}"

    def mount_namespaces(self):
        refused = self.namespaces_refused()
        if refused:
            print("not played: browsers bound under a new name in a mount namespace:", refused)
            return
        for kind, flags in (("chromium", ["--incognito"]), ("firefox", ["--private-window"])):
            process, word, name, window = self.namespaced(kind, flags)
            self.private(f"{kind} {flags[0]} bound as {name} in a mount namespace", word, window)
            self.stop(process)

    def another_user(self):
        """Another user's browsers, whose programs this user can't read: Chromium bound under a new
        name in a namespace of its own, and Falkon."""
        if not self.root:
            print("not played: another user's browser (starting one as another user needs root)")
            return
        refused = self.namespaces_refused(NOBODY)
        if refused:
            print("not played: another user's Chromium bound under a new name in a mount namespace:", refused)
        else:
            process, word, name, window = self.namespaced("chromium", ["--incognito"], user=NOBODY)
            self.private(f"chromium --incognito bound as {name} in a mount namespace, run by another user", word, window)
            self.stop(process)
        home, env = self.home(owner=NOBODY)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        word = self.word("Secret")
        process = self.spawn(["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--", "falkon",
                              "--private-browsing", self.page(word)], env, own=False)
        self.private("falkon --private-browsing run by another user", word, self.window(word, process))
        self.stop(process)

    def relayed(self):
        display = relay(self.desktop)
        for kind, flags in (("chromium", ["--incognito"]), ("firefox", ["--private-window"])):
            word = self.word("Secret")
            process, _ = self.start(kind, self.page(word), *flags, display=display)
            self.private(f"{kind} {flags[0]} through a relay", word, self.window(word, process))
            self.stop(process)
        word = self.word("Normal")
        _, env = self.home()
        terminal = self.spawn(["xterm", "-title", f"{word} notes", "-e", "/bin/sh"], env, display, own=False)
        self.normal("a terminal through the relay", word, self.window(word, terminal, timeout=20))
        self.stop(terminal)

    def exec_at_same_addresses(self):
        """A window's program, run at fixed addresses, execs Chromium --incognito: the same process id,
        start, addresses and command line length, another program."""
        home, env = self.home()
        word, secret = self.word("Normal"), self.word("Secret")
        chromium = [CHROMIUM, "--incognito", *self.chromium_arguments(home), self.page(secret)]
        # The first program's path as long as Chromium's, so the stack lies as it will after the exec.
        link = tempfile.mktemp(prefix="tessellon-", dir="/tmp")
        link = link[:len(CHROMIUM)] + "x" * (len(CHROMIUM) - len(link))
        os.symlink(os.path.realpath("/usr/bin/python3"), link)
        script = os.path.join(self.pages, "window.py")
        with open(script, "w") as file:
            file.write("import os, sys\n"
                       "import gi\n"
                       "gi.require_version('Gtk', '3.0')\n"
                       "from gi.repository import GLib, Gtk\n"
                       "environment = open('/proc/self/environ', 'rb').read().split(b'\\0')[:-1]\n"
                       "window = Gtk.Window(title=sys.argv[1])\n"
                       "window.set_default_size(500, 300)\n"
                       "window.show_all()\n"
                       "def run(*_):\n"
                       "    words = os.environb[b'NEXT'].split(b'\\n')\n"
                       "    os.execve(words[0], words, dict(line.split(b'=', 1) for line in environment))\n"
                       "GLib.io_add_watch(0, GLib.IO_IN, run)\n"
                       "Gtk.main()\n")
        first = [link, script, f"{word} notes"]
        length = sum(len(part.encode()) + 1 for part in chromium)
        first.append("x" * (length - sum(len(part.encode()) + 1 for part in first) - 1))
        env = dict(env, NEXT="\n".join(chromium))
        process = self.spawn(["setarch", "-R", *first], env, stdin=subprocess.PIPE)
        try:
            self.normal("a window of a program run at fixed addresses", word, self.window(word, process, timeout=30))
            before = image(process.pid)
            process.stdin.write(b"go\n")
            process.stdin.flush()
            window = self.window(secret, process)
            after = image(process.pid)
            check(before == after, f"the exec kept the process's id, start and addresses: {before} {after}")
            self.private("Chromium --incognito exec'd at the same addresses", secret, window)
        finally:
            os.unlink(link)
            self.stop(process)

    def qutebrowser_settings(self):
        # Started private, then restarted by its own :restart (its options then passed as JSON).
        home, env = self.home()
        word = self.word("Secret")
        basedir = home + "/qutebrowser"
        process = self.spawn(self.qutebrowser(basedir, "-s", "content.private_browsing", "true", self.page(word)), env)
        window = self.window(word, process)
        pid = self.desktop.run("xdotool", "getwindowpid", window).strip()
        self.desktop.run(*self.own, *self.qutebrowser(basedir, ":restart"))
        restarted = None

        def new_process():
            nonlocal restarted
            for candidate in self.desktop.run("xdotool", "search", "--onlyvisible", "--name", word, check=False).split():
                if self.desktop.run("xdotool", "getwindowpid", candidate, check=False).strip() not in ("", pid):
                    restarted = candidate
                    return True
            return False
        self.desktop.wait(new_process, "qutebrowser's window after :restart", 60)
        started = self.desktop.run("xdotool", "getwindowpid", restarted).strip()
        with open(f"/proc/{started}/cmdline", "rb") as file:
            check(b"--json-args" in file.read(), "qutebrowser's :restart passes its options as JSON")
        self.private("qutebrowser restarted by :restart after -s content.private_browsing true", word, restarted, keys=True)
        os.kill(int(started), signal.SIGTERM)
        self.stop(process)
        for what, file, text in (
                ("config.py", "config.py", "config.load_autoconfig(False)\nc.content.private_browsing = True\n"),
                ("autoconfig.yml", "autoconfig.yml", "config_version: 2\nsettings:\n  content.private_browsing:\n    global: true\n"),
                # Costly to read for a reader that follows each source again or backtracks on a long
                # line: judged private at once, and nothing spins afterwards.
                # Three times over, three deep: qutebrowser ends its own recursion by a count.
                ("config.py that sources itself", "config.py",
                 "config.load_autoconfig(False)\nimport builtins\nbuiltins.depth = getattr(builtins, 'depth', 0) + 1\n"
                 "if builtins.depth < 3:\n" + "    config.source('config.py')\n" * 3 + "c.content.private_browsing = True\n"),
                ("config.py with a 400 KB line", "config.py",
                 "config.load_autoconfig(False)\nconfig.set('content.private_browsing', True" + " " * 400 * 1024 + ")\n")):
            home, env = self.home()
            os.makedirs(home + "/qutebrowser/config")
            with open(f"{home}/qutebrowser/config/{file}", "w") as handle:
                handle.write(text)
            word = self.word("Secret")
            process = self.spawn(self.qutebrowser(home + "/qutebrowser", self.page(word)), env)
            self.private(f"qutebrowser set private in its {what}", word, self.window(word, process), keys=True, within=20)
            before = recorder_ticks(self.desktop.recorder.pid)
            time.sleep(1)
            spent = recorder_ticks(self.desktop.recorder.pid) - before
            check(spent <= os.sysconf("SC_CLK_TCK") // 2, f"the recorder rests once {what} is judged: {spent} ticks in a second")
            self.stop(process)

    def renamed_falkon_languages(self):
        """Falkon copied under a new name, started private in languages drawn from its translations:
        only its title (and its window's class) tell its windows private."""
        languages = sorted(path.split("/")[-3] for path in glob.glob("/usr/share/locale/*/LC_MESSAGES/falkon_qt.qm"))
        folder = tempfile.mkdtemp(dir=self.homes)
        name = self.word("w").lower()
        program = os.path.join(folder, name)
        shutil.copy("/usr/bin/falkon", program)
        for language in self.draw.sample(languages, 2):
            word = self.word("Secret")
            _, env = self.home()
            process = self.spawn([program, "--private-browsing", self.page(word)], dict(env, LANGUAGE=language))
            window = self.window(word, process)
            print(f"Falkon as {name} in {language} titles its window {self.desktop.run('xdotool', 'getwindowname', window).strip()!r}")
            self.private(f"Falkon copied as {name} --private-browsing in {language}", word, window)
            self.stop(process)

    # The verdict ----------------------------------------------------------------------------

    def verify(self):
        events = self.desktop.events()
        for event in events:
            print(event["kind"], event["app_bundle"], repr(event["window"]), event["url"], event["payload"])
        words = [word for (_, _, _, word) in self.phases]
        for what, begin, finish, word in self.phases:
            kept = [event["kind"] for event in events if begin <= event["ts"] <= finish and event["kind"] in DETAILED]
            check(not kept, f"nothing of {what} is stored: {kept}")
            for event in events:
                text = " ".join(str(event[key]) for key in ("app_bundle", "window", "url", "payload"))
                check(word.lower() not in text.lower(), f"{event['kind']} holds nothing of {what}")
        for what, word in self.normal_words.items():
            check(any(word in str(event["window"]) or word in str(event["url"]) for event in events), f"{what} is recorded")
        stored = b""
        for folder in ("data/Tessellon", "config/tessellon"):
            for path in glob.glob(os.path.join(self.desktop.folder, folder, "**"), recursive=True):
                if os.path.isfile(path):
                    with open(path, "rb") as file:
                        stored += file.read()
        check(len(stored) > 0, "the recording's folder holds the database")
        for word in words:
            for encoding in ("utf-8", "utf-16-le", "utf-16-be"):
                check(word.encode(encoding) not in stored and word.lower().encode(encoding) not in stored,
                      f"the recording's bytes hold no private word {word} ({encoding})")
        # Copies made while no private window was in front: the clipboard manager's, offering a
        # private window's copy again once its browser ended.
        again = [event for event in events if event["kind"] == "clipboard.copy" and event["ts"] > self.phases[0][1]
                 and not any(begin <= event["ts"] <= finish for (_, begin, finish, _) in self.phases)]
        if self.manager_runs:
            check(again, "the clipboard manager offered private copies again")
        answers = ask(self.desktop, self.tessellon, [("search_activity", {"query": word}) for word in words], mode=("--explore",))
        for word, (text, _, _) in zip(words, answers):
            check(text.startswith("0 matches"), f"the tool server's search finds nothing of {word}: {text[:200]!r}")
        print(f"{len(self.phases)} private windows played, {len(self.normal_words)} normal windows recorded")


def recorder_ticks(pid):
    """The processor time a process has used, in clock ticks."""
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def image(pid):
    """A process's id, start and the addresses of its command line and environment."""
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    # After the name: start time is field 22, arg_start..env_end fields 48 to 51 (counted from 1).
    return (pid, fields[22 - 3], *fields[48 - 3:52 - 3])


if __name__ == "__main__":
    sys.exit(main())
