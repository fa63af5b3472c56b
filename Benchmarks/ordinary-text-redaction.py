#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""How often the secret redaction changes ordinary text: every line of a body this Debian machine
holds goes through the redaction alone (as a window title or a copied line does), and every line
it changes counts as a false positive, since nothing in the body is a secret (an example
credential in a manual would be the rare exception: --print shows each line to judge).

The body: Perl modules and their documentation (/usr/share/perl, /usr/share/perl5), the
translations of the programs most desktops have, in every language installed (msgunfmt of their
.mo files), the locale definitions (/usr/share/i18n/locales), the Qt headers, the shell scripts in
/usr/bin, the JSON files under /usr/share, the packages' descriptions (/var/lib/dpkg/status) and
/etc/services. Blank lines are left out; a source that is not installed is left out too.

Prints the lines read and changed per source and in all, the rate per 10,000 lines, and with
--print every changed line (source, line, what it became). With --screen, screen text's
redaction instead of the exact one (it also drops lines that show a secret's name without its
value, so it changes more). With --limit N, at most N per 10,000 lines may change, or the script
fails.

Usage: Benchmarks/ordinary-text-redaction.py [--print] [--screen] [--limit N] [BUILD_DIR]
       (default build/release; builds the RedactLines target there first)"""

import glob
import os
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The translation domains read, in every language that has them: programs' own words (prompts for
# passwords and keys among them), toolkits' and the names of countries.
DOMAINS = ["gtk30", "glib20", "Linux-PAM", "shadow", "shared-mime-info", "coreutils", "apt", "dpkg", "wget", "grep", "sed",
           "openbox", "gettext-runtime", "xdg-user-dirs", "at-spi2-core", "iso_3166-1"]


def files(pattern, recursive=False):
    """The regular files the pattern names, each once however many links lead to it."""
    seen = set()
    result = []
    for path in sorted(glob.glob(pattern, recursive=recursive)):
        real = os.path.realpath(path)
        if os.path.isfile(real) and real not in seen:
            seen.add(real)
            result.append(path)
    return result


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def is_shell_script(path):
    first = read_first_line(path)
    return first.startswith(b"#!") and (first.endswith(b"sh") or b"sh " in first or b"bash" in first)


def read_first_line(path):
    try:
        with open(path, "rb") as f:
            return f.readline(200).rstrip()
    except OSError:
        return b""


def unique(lists):
    seen = set()
    for paths in lists:
        for path in paths:
            if os.path.realpath(path) not in seen:
                seen.add(os.path.realpath(path))
                yield path


def translations():
    for path in files("/usr/share/locale/*/LC_MESSAGES/*.mo"):
        if os.path.basename(path)[:-3] in DOMAINS:
            result = subprocess.run(["msgunfmt", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            yield result.stdout


def descriptions():
    text = read("/var/lib/dpkg/status")
    keep = False
    for line in text.split(b"\n"):
        if line.startswith(b"Description:"):
            keep = True
            yield line[len(b"Description:"):].strip() + b"\n"
        elif keep and line.startswith(b" "):
            yield line + b"\n"
        else:
            keep = False


def sources():
    """Each source's name and a function giving its texts."""
    perl = ["/usr/share/perl/**/*.pm", "/usr/share/perl/**/*.pod", "/usr/share/perl5/**/*.pm", "/usr/share/perl5/**/*.pod"]
    return [
        ("Perl modules", lambda: (read(p) for p in unique(files(pattern, True) for pattern in perl))),
        ("translations", translations),
        ("locale definitions", lambda: (read(p) for p in files("/usr/share/i18n/locales/*"))),
        ("Qt headers", lambda: (read(p) for p in files("/usr/include/x86_64-linux-gnu/qt6/**/*.h", True))),
        ("shell scripts", lambda: (read(p) for p in files("/usr/bin/*") if is_shell_script(p))),
        ("JSON files", lambda: (read(p) for p in files("/usr/share/**/*.json", True))),
        ("package descriptions", lambda: [b"".join(descriptions())]),
        ("/etc/services", lambda: [read("/etc/services")]),
    ]


def main():
    args = sys.argv[1:]
    show = "--print" in args
    screen = "--screen" in args
    limit = None
    if "--limit" in args:
        at = args.index("--limit")
        limit = float(args[at + 1])
        del args[at:at + 2]
    args = [a for a in args if a not in ("--print", "--screen")]
    build = args[0] if args else os.path.join(root, "build", "release")
    subprocess.run(["cmake", "--build", build, "--target", "RedactLines"], check=True, stdout=subprocess.DEVNULL)
    tool = os.path.join(build, "Benchmarks", "RedactLines")

    names = []
    body = []
    for name, texts in sources():
        for text in texts():
            for line in text.split(b"\n"):
                line = line.rstrip(b"\r")
                if line.strip():
                    names.append(name)
                    body.append(line)
    result = subprocess.run([tool] + (["--screen"] if screen else []), input=b"\n".join(body) + b"\n",
                            stdout=subprocess.PIPE, check=True)
    changed = {}
    for row in result.stdout.split(b"\n"):
        if row:
            number, redacted = row.split(b"\t", 1)
            changed[int(number) - 1] = redacted

    counts = {}
    for i, name in enumerate(names):
        read_count, changed_count = counts.get(name, (0, 0))
        counts[name] = (read_count + 1, changed_count + (i in changed))
    print(f"{'source':24} {'lines':>9} {'changed':>8}")
    for name, (read_count, changed_count) in counts.items():
        print(f"{name:24} {read_count:>9} {changed_count:>8}")
    rate = 10000 * len(changed) / max(1, len(body))
    print(f"{'all':24} {len(body):>9} {len(changed):>8}   {rate:.2f} in 10,000 lines"
          + (" (screen text)" if screen else ""))
    if show:
        for i in sorted(changed):
            print(f"{names[i]}: {body[i].decode(errors='replace')}\n    -> {changed[i].decode(errors='replace')}")
    if limit is not None and rate > limit:
        print(f"more than {limit} in 10,000 lines changed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
