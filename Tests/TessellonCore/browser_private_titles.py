#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints, for every language a browser ships, a page's title in a private window as that browser
writes it, and the same in a normal window: "language<TAB>private<TAB>normal" a line. Reads the
installed translations; prints "missing<TAB>what" when the browser's files are not there.

Chromium: the window's accessible name (its title, then the incognito format), and its title.
Firefox: the title of its language pack, or of its own strings where the pack has none.
Falkon: its title with the private suffix of its translation appended."""

import glob
import os
import struct
import sys
import zipfile

PAGE = "Kontoauszug 2024"


def pak_strings(path):
    data = open(path, "rb").read()
    version = struct.unpack_from("<I", data, 0)[0]
    if version == 5:
        count, aliases = struct.unpack_from("<HH", data, 8)
        start = 12
    elif version == 4:
        count, aliases, start = struct.unpack_from("<I", data, 4)[0], 0, 9
    else:
        raise ValueError(f"{path}: pack version {version}")
    entries = [struct.unpack_from("<HI", data, start + 6 * i) for i in range(count + 1)]
    strings = {entries[i][0]: data[entries[i][1]:entries[i + 1][1]] for i in range(count)}
    for i in range(aliases):
        alias, index = struct.unpack_from("<HH", data, start + 6 * (count + 1) + 4 * i)
        strings[alias] = strings[entries[index][0]]
    return strings


def chromium():
    folder = "/usr/lib/chromium/locales"
    english = os.path.join(folder, "en-US.pak")
    if not os.path.exists(english):
        return None
    strings = pak_strings(english)
    # The same ids in every language: found by their English text.
    title = min(i for i, s in strings.items() if s == b"$1 - Chromium")
    incognito = min(i for i, s in strings.items() if s == b"$1 (Incognito)")
    rows = []
    for path in sorted(glob.glob(os.path.join(folder, "*.pak"))):
        strings = pak_strings(path)
        if title not in strings:
            continue  # a grammatical-gender overlay, holding nothing of these
        window = strings[title].decode().replace("$1", PAGE)
        rows.append((os.path.basename(path)[:-4], strings[incognito].decode().replace("$1", window), window))
    return rows


def ftl_messages(text):
    messages, name = {}, None
    for line in text.splitlines():
        if line[:1].isalpha() or line.startswith("-"):
            name, _, value = line.partition("=")
            name = name.strip()
            messages[name] = value
        elif name and line.startswith(" "):
            messages[name] += "\n" + line
        elif line.strip():
            name = None
    return messages


def closing(text, at):
    depth = 0
    for i in range(at, len(text)):
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        if depth == 0:
            return i
    raise ValueError("unclosed placeable: " + text)


def variants(text):
    """The [key] value pairs of a select expression's body, and the default's key."""
    found, default, i = {}, None, 0
    while i < len(text):
        while i < len(text) and text[i].isspace():
            i += 1
        if i >= len(text):
            break
        star = text[i] == "*"
        i += star
        end = text.index("]", i)
        key = text[i + 1:end].strip()
        i = end + 1
        start, depth = i, 0
        while i < len(text):
            c = text[i]
            depth += {"{": 1, "}": -1}.get(c, 0)
            if depth == 0 and c == "\n" and text[i + 1:].lstrip(" ")[:1] in ("[", "*"):
                break
            i += 1
        found[key] = text[start:i]
        if star:
            default = key
    return found, default


def resolve(pattern, terms, params):
    out, i = "", 0
    while i < len(pattern):
        if pattern[i] != "{":
            out += pattern[i]
            i += 1
            continue
        end = closing(pattern, i)
        inner = pattern[i + 1:end].strip()
        i = end + 1
        if "->" in inner:
            selector, _, body = inner.partition("->")
            options, default = variants(body)
            key = select(selector.strip(), terms, params)
            out += resolve(options.get(key, options[default]), terms, params).strip()
        else:
            out += placeable(inner, terms, params)
    return out


def select(selector, terms, params):
    if selector == "PLATFORM()":
        return "linux"
    if selector.startswith("$"):
        return params.get(selector[1:], "")
    term, _, attribute = selector.lstrip("-").partition(".")
    return terms.get("-" + term, {}).get(attribute, "")


def placeable(inner, terms, params):
    if inner.startswith('"'):
        return inner.strip('"')
    if inner.startswith("$"):
        return params.get(inner[1:], "")
    name, _, arguments = inner.partition("(")
    given = {}
    for argument in arguments.rstrip(")").split(","):
        if ":" in argument:
            key, value = argument.split(":", 1)
            given[key.strip()] = value.strip().strip('"')
    return resolve(terms[name.strip()]["value"], terms, given).strip()


def ftl_terms(text):
    terms = {}
    for name, value in ftl_messages(text).items():
        if not name.startswith("-"):
            continue
        lines = value.split("\n")
        body = [line for line in lines if not line.strip().startswith(".")]
        attributes = dict(line.strip()[1:].split("=", 1) for line in lines if line.strip().startswith("."))
        terms[name] = {"value": "\n".join(body)} | {k.strip(): v.strip() for k, v in attributes.items()}
    return terms


def firefox():
    root = "/usr/lib/firefox-esr"
    packs = sorted(glob.glob(os.path.join(root, "browser/extensions/langpack-*.xpi")))
    if not packs or not os.path.exists(os.path.join(root, "browser/omni.ja")):
        return None

    def strings(archive, locale):
        names = archive.namelist()
        main = [n for n in names if n.endswith(f"localization/{locale}/browser/browser.ftl")]
        brand = [n for n in names if n.endswith(f"localization/{locale}/branding/brand.ftl")]
        return (ftl_messages(archive.read(main[0]).decode()) if main else {},
                ftl_terms(archive.read(brand[0]).decode()) if brand else {})

    own_messages, own_terms = strings(zipfile.ZipFile(os.path.join(root, "browser/omni.ja")), "en-US")
    rows = []
    for path in packs:
        locale = os.path.basename(path)[len("langpack-"):].split("@")[0]
        messages, terms = strings(zipfile.ZipFile(path), locale)
        terms = own_terms | terms
        title = {}
        for key in ("browser-main-private-window-title", "browser-main-window-default-title"):
            # A message the pack lacks is the browser's own, with the pack's brand.
            title[key] = resolve(messages.get(key, own_messages[key]), terms, {}).strip()
        # Linux: the page's title, then the window's.
        rows.append((locale, PAGE + " \u2014 " + title["browser-main-private-window-title"],
                     PAGE + " \u2014 " + title["browser-main-window-default-title"]))
    return rows


def qm_messages(path):
    data = open(path, "rb").read()
    if data[:16] != bytes.fromhex("3cb86418caef9c95cd211cbf60a1bddd"):
        raise ValueError(f"{path}: no Qt translation")
    at, found = 16, []
    while at < len(data):
        tag, size = data[at], struct.unpack_from(">I", data, at + 1)[0]
        body, at = data[at + 5:at + 5 + size], at + 5 + size
        if tag != 0x69:  # the messages
            continue
        i, message = 0, {}
        while i < len(body):
            field = body[i]
            i += 1
            if field == 1:  # end of a message
                found.append(message)
                message = {}
            elif field in (2, 3, 4, 6, 7, 8):
                size = struct.unpack_from(">I", body, i)[0]
                i += 4
                if size == 0xFFFFFFFF:
                    continue
                value = body[i:i + size]
                i += size
                if field == 3:
                    message.setdefault("translation", value.decode("utf-16-be"))
                elif field in (6, 7):
                    message["source" if field == 6 else "context"] = value.decode("utf-8", "replace")
            elif field == 5:
                i += 4
            else:
                raise ValueError(f"{path}: field {field}")
    return found


def falkon():
    paths = sorted(glob.glob("/usr/share/locale/*/LC_MESSAGES/falkon_qt.qm"))
    if not paths:
        return None
    rows = []
    for path in paths:
        for message in qm_messages(path):
            if message.get("context") == "BrowserWindow" and message.get("source") == " (Private Browsing)":
                window = PAGE + " - Falkon"
                rows.append((path.split("/")[-3], window + message["translation"], window))
    return rows


if __name__ == "__main__":
    which = sys.argv[1]
    rows = {"chromium": chromium, "firefox": firefox, "falkon": falkon}[which]()
    if rows is None:
        print(f"missing\t{which}'s translations")
    for row in rows or []:
        print("\t".join(row))
