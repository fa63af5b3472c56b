#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The front window's end and its titles on a desktop of its own, recorded into a real database
whose rows and raw bytes are searched, and asked of the tool server ("tessellon mcp --explore"):

- an application's last window closes with nothing else on the desktop, then the same
  application opens a new window (a new process): a terminal (whose new window may get the closed
  one's X id), Firefox (a normal window, then one of a profile that never remembers history, then a
  private window) and Chromium (a normal window, then an incognito one; the accessible window under
  their names). The time with nothing in front is no application's, and each new window is taken up
  afresh: what is typed in a private one is stored nowhere;
- a new window opens while another exists, and closes back to it;
- xterm shows a title in UTF-8 beyond Latin-1 that holds a token split by zero-width spaces, which
  reaches its legacy name as compound text: it is stored decoded, and the token redacted.

Usage: front_window_session.py HARNESS ACCESSIBLE_WINDOW STANDINS TESSELLON"""

import json
import os
import re
import subprocess
import sys
import time

from desktop_session import Desktop, check, verdict, missing

GAP_S = 8  # nothing in front for this long after a last window closes

PRIVATE_WORDS = ("Secret plans", "hidden.example", "Statement of account", "statement.example", "Geheimakte",
                 "geheim.example")
TOKEN = "ghp_A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8"
# Given to xterm with zero-width spaces inside the token, as a page may show it.
TOKEN_SHOWN = TOKEN[:10] + "\u200b" + TOKEN[10:25] + "\u200b" + TOKEN[25:]
TITLE = "\u041f\u0440\u043e\u0435\u043a\u0442 \u2014 " + TOKEN_SHOWN + " \u65e5\u672c"


def main():
    harness, accessible_window, standins, tessellon = sys.argv[1:5]
    failure = missing(("Xvfb", "dbus-daemon", "openbox", "xdotool", "xterm", "xprop", "xdpyinfo"))
    if failure:
        print(failure)
        return 1
    desktop = Desktop(harness, accessible_window, standins)
    # Where the tool server looks for the activity: the application's own database file.
    desktop.database = os.path.join(desktop.folder, "data", "Tessellon", "tessellon.sqlite")
    os.makedirs(os.path.dirname(desktop.database), exist_ok=True)
    try:
        session(desktop)
        verify_tool_server(desktop, tessellon)
    finally:
        desktop.close()
    return verdict()


def events_where(desktop, condition):
    return [event for event in desktop.events() if condition(event)]


def wait_for_event(desktop, condition, what, timeout=20):
    """Waits until such an event is stored; the recorder writes its events in batches 2 s apart."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if events_where(desktop, condition):
            return
        time.sleep(0.2)
    check(False, "stored: " + what)


def is_blank_activation(event):
    return event["kind"] == "app.activate" and event["app_bundle"] is None


def exit_shell(desktop, window):
    desktop.run("xdotool", "type", "--delay", "30", "exit\n")
    desktop.wait(lambda: not desktop.run("xdotool", "search", "--name", window, check=False).strip(), "the shell's end")


def close_app(desktop, process):
    process.stdin.close()
    process.wait(10)
    desktop.wait(lambda: not desktop.run("xdotool", "search", "--pid", str(process.pid), check=False).strip(), "the window's end")


def session(desktop):
    # A terminal, the desktop's only window, closes; a new one opens after a while with nothing in front.
    old = desktop.xterm("old shell")
    ready = desktop.start_recorder()
    check(ready == "ready input=ok", "the input listeners run: " + ready)
    desktop.state = {"started": time.time()}
    # Typed before the window manager has put the terminal in front, keys reach no window and the
    # shell never ends: a loaded machine may take a moment over it.
    wait_for_event(desktop, lambda e: e["app_bundle"] and e["window"] == "old shell", "the terminal in front", 30)
    desktop.run("xdotool", "type", "--delay", "30", "echo one\n")
    old_front_s = time.time() - desktop.state["started"]
    exit_shell(desktop, "old shell")
    closed_at = time.time()
    wait_for_event(desktop, is_blank_activation, "nothing in front once the last terminal closed")
    time.sleep(max(0.0, GAP_S - (time.time() - closed_at)))
    desktop.run("xdotool", "type", "--delay", "30", "nothing")
    new_from = time.time()
    new = desktop.xterm("new shell")
    print(f"the new terminal's window {new}, the closed one's {old}: {'the same id' if new == old else 'another id'}")
    desktop.run("xdotool", "type", "--delay", "30", "echo two two\n")
    # Another terminal while this one exists, closed back to it.
    third = desktop.xterm("third shell")
    desktop.run("xdotool", "type", "--delay", "30", "echo three\n")
    exit_shell(desktop, "third shell")
    desktop.wait(lambda: desktop.run("xdotool", "getactivewindow", check=False).strip() == new, "the front back on the new shell")
    desktop.run("xdotool", "type", "--delay", "30", "echo four\n")
    new_front_s = time.time() - new_from
    exit_shell(desktop, "new shell")
    wait_for_event(desktop, lambda e: is_blank_activation(e) and e["ts"] >= new_from * 1000, "nothing in front after the new shell")
    desktop.state.update({"old_front_s": old_front_s, "new_front_s": new_front_s, "old": old, "new": new, "third": third})

    # Firefox: a normal window closes, then one of a profile that never remembers history; after
    # it another normal window, and once that closes a private window.
    never = os.path.join(desktop.folder, "home", "never-profile")
    os.makedirs(never)
    with open(os.path.join(never, "prefs.js"), "w") as prefs:
        prefs.write('user_pref("browser.privatebrowsing.autostart", true);\n')
    for arguments, private in (
            (("title News \u2014 Mozilla Firefox", "address https://example.com/news"), False),
            (("--profile", never, "title Statement of account \u2014 Mozilla Firefox", "address https://statement.example/acct"), True),
            (("title Weather \u2014 Mozilla Firefox", "address https://example.com/weather"), False),
            (("--private-window", "title Secret plans \u2014 Mozilla Firefox Private Browsing",
              "address https://hidden.example/plans"), True)):
        browser_window(desktop, "firefox", arguments, private)

    # Chromium: a normal window closes, then an incognito one.
    for arguments, private in (
            (("title Nachrichten - Chromium", "address news.example/heute"), False),
            (("--incognito", "title Geheimakte - Chromium (Incognito)", "address geheim.example/akte"), True)):
        browser_window(desktop, "chromium", arguments, private)

    # xterm shows a title beyond Latin-1: with no UTF-8 name beside it (as xterm leaves it when
    # its resources say so), its legacy name in compound text is what there is to read.
    env = dict(desktop.env, LC_ALL="C.UTF-8", TITLE=TITLE)
    desktop.spawn(["xterm", "-class", "TitleShell", "-T", "titled shell", "-e", "sh", "-c",
                   "printf '\\033]2;%s\\007' \"$TITLE\"; exec /bin/sh"], env=env)
    desktop.wait(lambda: "COMPOUND_TEXT" in desktop.run("xprop", "-id", window_of_class(desktop, "TitleShell"), "WM_NAME",
                                                        check=False), "the title in compound text")
    titled = window_of_class(desktop, "TitleShell")
    desktop.run("xprop", "-id", titled, "-remove", "_NET_WM_NAME")
    titled_from = time.time()
    desktop.activate(titled)
    desktop.run("xdotool", "type", "--delay", "30", "echo five\n")
    wait_for_event(desktop, lambda e: e["kind"] == "input.typing" and e["window"] and "\u041f\u0440\u043e\u0435\u043a\u0442" in e["window"],
                   "typing under the decoded title")
    desktop.stop_recorder()
    desktop.state["titled_front_s"] = time.time() - titled_from


def window_of_class(desktop, klass):
    found = desktop.run("xdotool", "search", "--class", klass, check=False).split()
    return found[-1] if found else "0"


def browser_window(desktop, name, arguments, private):
    """Opens the browser's window alone on the desktop, types and clicks in it, and closes it."""
    opened = time.time() * 1000
    process, window = desktop.app(name, *arguments)
    if private:
        wait_for_event(desktop, lambda e: e["kind"] == "private.active" and e["ts"] >= opened - 1,
                       f"{name}'s private window taken up as private")
    else:
        wait_for_event(desktop, lambda e: e["kind"] == "browser.url" and e["app_bundle"] == name and e["ts"] >= opened - 1,
                       f"{name}'s normal window taken up with its address")
    desktop.run("xdotool", "type", "--delay", "30", "typed")
    desktop.run("xdotool", "mousemove", "--window", window, "100", "35", "click", "1")
    time.sleep(0.5)
    close_app(desktop, process)
    wait_for_event(desktop, lambda e: is_blank_activation(e) and e["ts"] >= opened, f"nothing in front after {name}'s window")


def verify(desktop, events):
    state = desktop.state
    for event in events:
        print(event["kind"], event["app_bundle"], event["pid"], repr(event["window"]), event["url"], event["payload"])
    kinds = [event["kind"] for event in events]

    # The terminals: the closed one's stretch ends where it went; the new one is taken up.
    shells = [e for e in events if e["app_bundle"] and "xterm" in e["app_bundle"].lower()]
    new_activation = next((e for e in events if e["kind"] == "app.activate" and e["window"] == "new shell"), None)
    check(new_activation is not None, "the new terminal's window is taken up")
    if new_activation:
        old_pid = next((e["pid"] for e in shells if e["window"] == "old shell"), None)
        check(new_activation["pid"] != old_pid, "the new terminal is taken up with its own process")
        blank = [e for e in events if is_blank_activation(e) and e["ts"] <= new_activation["ts"]]
        check(blank, "nothing in front is stored between the two terminals")
        for event in events:
            if event["kind"] == "input.typing" and event["payload"]["keystrokes"] == 13:  # "echo two two\n"
                check(event["window"] == "new shell" and event["pid"] == new_activation["pid"],
                      "typing in the new terminal is stored under it: %s" % event)
            if event["kind"] == "input.typing" and event["payload"]["keystrokes"] == 7:  # "nothing"
                check(event["app_bundle"] is None and event["window"] is None, "typing with nothing in front is no one's")
    # A new window while another exists is taken up with its own process; closed, the remaining
    # window is taken up again.
    third = next((e for e in events if e["kind"] == "app.activate" and e["window"] == "third shell"), None)
    check(third is not None and new_activation is not None and third["pid"] != new_activation["pid"],
          "the third terminal is taken up with its own process")
    back = [e for e in events if e["kind"] == "app.activate" and e["window"] == "new shell"]
    check(len(back) == 2, "the remaining terminal is taken up again when the third closes: %d" % len(back))

    # Private windows: taken up as private, nothing of them stored.
    check(kinds.count("private.active") >= 3, "each private window is taken up as private: %d" % kinds.count("private.active"))
    for event in events:
        if event["kind"] in ("app.launch", "app.quit"):
            continue
        text = " ".join(str(event[key]) for key in ("app_bundle", "window", "url", "payload"))
        for word in PRIVATE_WORDS:
            check(word.lower() not in text.lower(), f"{event['kind']} holds nothing private ({word})")
    typed = [e for e in events if e["kind"] == "input.typing" and e["payload"]["keystrokes"] == 5  # "typed"
             and e["app_bundle"] in ("firefox", "chromium")]
    check(len(typed) == 3, "typing stored in the three normal browser windows only: %d" % len(typed))
    check(all(e["url"] for e in typed), "each under its own window's address")

    # The title: decoded, the token redacted.
    titled = [e for e in events if e["window"] and "\u041f\u0440\u043e\u0435\u043a\u0442" in e["window"]]
    check(titled and all(e["window"] == "\u041f\u0440\u043e\u0435\u043a\u0442 \u2014 [secret] \u65e5\u672c" for e in titled),
          "the xterm title is stored decoded with its token redacted: %s" % [e["window"] for e in titled])
    for event in events:
        text = " ".join(str(event[key]) for key in ("window", "url", "payload"))
        check("\x1b" not in text, "no escape sequence stored")

    raw = desktop.database_bytes()
    for word in PRIVATE_WORDS + token_pieces():
        for encoding in ("utf-8", "utf-16-le", "utf-16-be"):
            check(word.encode(encoding) not in raw, f"the database's bytes hold no {word!r} ({encoding})")


def token_pieces():
    """Every run of 6 of the token's characters: none may be kept."""
    return tuple(TOKEN[i:i + 6] for i in range(4, len(TOKEN) - 5))


def ask(tessellon, env, calls):
    """The tool server's text answers to tools/call requests, in order."""
    requests = [{"jsonrpc": "2.0", "id": 0, "method": "initialize",
                 "params": {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "session", "version": "1"}}},
                {"jsonrpc": "2.0", "method": "notifications/initialized"}]
    for number, (name, arguments) in enumerate(calls, 1):
        requests.append({"jsonrpc": "2.0", "id": number, "method": "tools/call", "params": {"name": name, "arguments": arguments}})
    result = subprocess.run([tessellon, "mcp", "--explore"], input="".join(json.dumps(r) + "\n" for r in requests),
                            env=env, capture_output=True, text=True, timeout=60)
    answers = {}
    for line in result.stdout.splitlines():
        reply = json.loads(line)
        if reply.get("id"):
            answers[reply["id"]] = "".join(part.get("text", "") for part in reply.get("result", {}).get("content", []))
    return [answers.get(number, "") for number in range(1, len(calls) + 1)]


def verify_tool_server(desktop, tessellon):
    events = desktop.events()
    verify(desktop, events)
    env = dict(desktop.env)
    day = time.strftime("%Y-%m-%d", time.localtime(events[0]["ts"] / 1000))
    first = time.localtime(events[0]["ts"] / 1000 - 60)
    last = time.localtime(events[-1]["ts"] / 1000 + 60)
    calls = [("timeline", {"day": day}),
             ("activity_detail", {"day": day, "from": time.strftime("%H:%M", first), "to": time.strftime("%H:%M", last)})]
    calls += [("search_activity", {"query": word}) for word in PRIVATE_WORDS + (TOKEN[:12], TOKEN[10:25], "nothing in front",
                                                                               "\u041f\u0440\u043e\u0435\u043a\u0442")]
    answers = ask(tessellon, env, calls)
    timeline, detail = answers[0], answers[1]
    print(timeline)
    print(detail)
    check("XTerm" in timeline or "xterm" in timeline.lower(), "the timeline shows the terminals")
    for answer, (name, arguments) in zip(answers, calls):
        # A search's answer names what it looked for.
        if "query" in arguments:
            print(f"search {arguments['query']!r}: {answer}")
            answer = answer.replace(arguments["query"], "")
        for word in PRIVATE_WORDS + token_pieces():
            check(word.lower() not in answer.lower(), f"the tool server's {name} {arguments} says nothing of {word!r}")
    check("\u041f\u0440\u043e\u0435\u043a\u0442" in answers[-1], "the decoded title is found by its words")
    # The time with nothing in front is told as such, not as a switch to something private.
    check(re.search(r"^\S+ \S+  nothing in front$", detail, re.M) and "Private  switched" not in detail,
          "the detail tells the moments with nothing in front")
    check(re.match(r"[2-9]\d* matches", answers[-2]) or re.match(r"\d\d+ matches", answers[-2]),
          "nothing in front is found by its words: " + answers[-2].split("\n")[0])
    # The terminals' time: what they were in front for, not the time with nothing in front.
    totals = {name: seconds(value) for value, name in re.findall(r"^\s*(\S+)\s\s(.+)$", timeline.split("## Summary")[-1], re.M)}
    xterm = next((total for name, total in totals.items() if "xterm" in name.lower()), None)
    state = desktop.state
    in_front = state["old_front_s"] + state["new_front_s"] + state["titled_front_s"]
    check(xterm is not None and xterm <= in_front + 2,
          f"the terminals count {xterm} s, at most their {in_front:.0f} s in front, not the {GAP_S} s with nothing in front")


def seconds(duration):
    total = 0
    for amount, unit in re.findall(r"(\d+)([hms])", duration):
        total += int(amount) * {"h": 3600, "m": 60, "s": 1}[unit]
    return total


if __name__ == "__main__":
    sys.exit(main())
