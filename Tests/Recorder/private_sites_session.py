#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Private sites on a desktop of its own, recorded into a real database whose rows and raw bytes are
searched for every private word: a Chromium (the accessible window under Chromium's name) whose
address field takes more than one read to reach, showing a private site; Firefox showing a private site's source and its reader view; a site made
private while Firefox shows it, which then answers slowly; and a typing burst typed on the private
site before the next page loads.

Usage: private_sites_session.py HARNESS ACCESSIBLE_WINDOW STANDINS"""

import shutil
import sys
import time

from desktop_session import Desktop, check, verdict

# Words that only the private pages show; and the site made private, which may show only before.
PRIVATE_WORDS = ("bank.localhost", "Kontostand", "Quelltext", "Leseansicht", "Problem loading")
MADE_PRIVATE = ("b\u00fccher", "xn--bcher-kva")


def main():
    harness, accessible_window, standins = sys.argv[1:4]
    lacking = [program for program in ("Xvfb", "dbus-daemon", "openbox", "xdotool", "xterm", "xprop", "xdpyinfo")
               if not shutil.which(program)]
    if lacking:
        print("FAIL: needs", ", ".join(lacking), "which scripts/install-deps installs, but it is not installed")
        return 1
    desktop = Desktop(harness, accessible_window, standins, settings={"privateSites": ["bank.localhost"]})
    try:
        session(desktop)
    finally:
        desktop.close()
    return verdict()


def show(desktop, browser, address, title, slow_ms=None):
    """The browser goes to a page: a slow one answers every request that late from now on."""
    if slow_ms is not None:
        desktop.tell(browser, f"slow {slow_ms}")
    desktop.tell(browser, "address " + address)
    desktop.tell(browser, "title " + title)


def recorded_url(desktop, url):
    """Waits until the address is recorded; the recorder writes its events in batches, 2 s apart."""
    for _ in range(40):
        recorded = [event["url"] for event in desktop.events() if event["kind"] == "browser.url"]
        if url in recorded:
            return
        time.sleep(0.5)
    check(False, f"{url} is recorded: {recorded}")


def typed(desktop, text):
    desktop.run("xdotool", "type", "--delay", "40", text)


def session(desktop):
    shell = desktop.xterm("build shell")
    ready = desktop.start_recorder("--commands")
    check(ready == "ready input=ok", "the input listeners run: " + ready)

    # Chromium hides the scheme, and its tab strip comes before its address field: more than one
    # read's time goes by before the field is reached.
    desktop.app("chromium", "tabs 40", "slow 20", "address news.example/heute", "title Nachrichten - Chromium")
    chromium = desktop.children[-1]
    recorded_url(desktop, "https://news.example/heute")
    show(desktop, chromium, "bank.localhost/konto", "Kontostand - Chromium")
    time.sleep(1.0)
    typed(desktop, "abcdef")
    time.sleep(4.0)

    # Firefox: a private site's source and its reader view; then another site, which is recorded.
    firefox, _ = desktop.app("firefox")
    show(desktop, firefox, "view-source:http://bank.localhost/konto", "view-source:http://bank.localhost/konto \u2014 Quelltext")
    time.sleep(1.5)
    typed(desktop, "abcdefg")
    time.sleep(2.5)
    show(desktop, firefox, "about:reader?url=http%3A%2F%2Fbank.localhost%2Fnews", "Leseansicht \u2014 Mozilla Firefox")
    time.sleep(1.5)
    typed(desktop, "abcdefgh")
    time.sleep(2.5)
    show(desktop, firefox, "b\u00fccher.example/", "Neue B\u00fccher \u2014 Mozilla Firefox")
    recorded_url(desktop, "https://b\u00fccher.example/")

    # Made private while shown, from another window; back in Firefox its page fails to load again,
    # and Firefox has become slow to answer.
    desktop.activate(shell)
    made_private = time.time() * 1000
    desktop.tell_recorder("sites bank.localhost b\u00fccher.example")
    show(desktop, firefox, "b\u00fccher.example/", "Problem loading page \u2014 Mozilla Firefox", slow_ms=80)
    desktop.activate(desktop.window("Problem loading page"))
    time.sleep(0.5)
    typed(desktop, "abcdefghi")
    time.sleep(6.0)
    desktop.tell(firefox, "slow 0")
    # Typed into the private page's address bar; the next page loads before the burst's gap.
    typed(desktop, "abcdefghij")
    show(desktop, firefox, "news.example/today", "News today \u2014 Mozilla Firefox")
    recorded_url(desktop, "https://news.example/today")
    typed(desktop, "ab")
    time.sleep(2.5)

    desktop.activate(shell)
    time.sleep(0.5)
    desktop.stop_recorder()
    verify(desktop.events(), desktop.database_bytes(), made_private)


def verify(events, raw, made_private):
    for event in events:
        print(event["kind"], event["app_bundle"], repr(event["window"]), event["url"], event["payload"])
    for event in events:
        if event["kind"] in ("app.launch", "app.quit"):
            continue
        text = " ".join(str(event[key]) for key in ("app_bundle", "window", "url", "payload"))
        for word in PRIVATE_WORDS + (MADE_PRIVATE if event["ts"] >= made_private else ()):
            check(word.lower() not in text.lower(), f"{event['kind']} holds nothing private ({word})")
    # The private pages' typing (6 to 10 keys) is nowhere; the typing after them is.
    bursts = [event["payload"]["keystrokes"] for event in events if event["kind"] == "input.typing"
              and event["app_bundle"] in ("chromium", "firefox")]
    check(not any(6 <= keys <= 10 for keys in bursts), "no burst typed on a private page is stored: %s" % bursts)
    check(any(event["kind"] == "input.typing" and event["url"] == "https://news.example/today" and
              event["payload"]["keystrokes"] == 2 for event in events), "the typing on the next page is stored")
    check(any(event["kind"] == "browser.url" and event["url"] == "https://news.example/today" for event in events),
          "the next page's address is stored")
    # The file itself, in every encoding SQLite might keep text in.
    for word in PRIVATE_WORDS:
        for encoding in ("utf-8", "utf-16-le", "utf-16-be"):
            check(word.encode(encoding) not in raw, f"the database's bytes hold no {word!r} ({encoding})")


if __name__ == "__main__":
    sys.exit(main())
