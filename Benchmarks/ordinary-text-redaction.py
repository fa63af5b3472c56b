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
/etc/services, the shell completions, SQL and HTML files under /usr/share; and kinds of text full of names and values of code: the C headers under /usr/include,
Python's standard library, the JavaScript of the node modules installed (npm's own, and the test
peers' with their TypeScript declarations when a build tree has them), manual pages' sources and
every 25th page rendered to text as man shows it,
the packages' changelogs, and a system log written from the formats of real daemons' lines with
random hosts, users and keys (sshd's "Accepted publickey" lines with their keys' fingerprints
among them). Large kinds are read from every n-th file, the same files every run. Blank lines are
left out; a source that is not installed is left out too.

Also YAML, INI and conf files, Ruby, the package list (dpkg -l) and Go modules' sums where the
machine has them; the Fluent and .properties files of every sixth of Firefox's language packs;
documentation (Markdown and text under /usr/share/doc, the project's own); build files (CMake's
modules and packages' configurations, the project's CMakeLists, Makefiles, meson files); and lines
of a team's chat that speak of passwords, keys and tokens without holding one. A line the defined patterns themselves change (written out here as plainly as
they are defined) is counted apart: the rate is of the lines changed outside them.

Prints the lines read and changed per source and in all, the rate per 10,000 lines, and with
--print every changed line (source, line, what it became). With --screen, screen text's
redaction instead of the exact one (it also drops lines that show a secret's name without its
value, so it changes more). With --limit N, at most N per 10,000 lines may change, or the script
fails.

Usage: Benchmarks/ordinary-text-redaction.py [--print] [--screen] [--limit N] [--tool REDACTLINES] [BUILD_DIR]
       (default build/release; builds the RedactLines target there first, unless --tool names one)"""

import base64
import glob
import gzip
import os
import random
import re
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


def every(paths, n):
    """Every n-th of the paths, the same ones every run."""
    return paths[::n]


def gzipped(path):
    try:
        with gzip.open(path, "rb") as f:
            return f.read()
    except (OSError, EOFError):
        return b""


def rendered_manual_pages():
    """Manual pages as a reader sees them: rendered to text the way man does (tables, hyphenation
    at line ends with U+2010, 80 columns), every 25th page, rendered in parallel."""
    from concurrent.futures import ThreadPoolExecutor

    def render(path):
        source = gzipped(path)
        if not source:
            return b""
        result = subprocess.run(["groff", "-t", "-e", "-man", "-Tutf8", "-P-cbou", "-rLL=80n"], input=source,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=dict(os.environ, LC_ALL="C.UTF-8"))
        return result.stdout

    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        return list(pool.map(render, every(files("/usr/share/man/man[1-8]/*.gz"), 25)))


def javascript():
    patterns = ["/usr/lib/node_modules/**/*.js", "/usr/lib/node_modules/**/*.mjs", "/usr/lib/node_modules/**/*.cjs",
                "/usr/share/nodejs/**/*.js", os.path.join(root, "build", "*", "Tests", "*", "Peers", "node_modules", "**", "*.ts"),
                os.path.join(root, "build", "*", "Tests", "*", "Peers", "node_modules", "**", "*.js")]
    return (read(p) for p in unique(files(pattern, True) for pattern in patterns) if not p.endswith(".min.js"))


def system_log():
    """Lines of the formats sshd, systemd, the kernel, cron, sudo, NetworkManager and others write,
    with random hosts, users, addresses, numbers and keys' fingerprints."""
    rng = random.Random(1106)
    users = ["ann", "bob", "root", "deploy", "git", "www-data", "postgres", "backup"]
    hosts = ["web-01", "db2", "laptop", "build-7", "gw", "nas"]

    def ip():
        return ".".join(str(rng.randint(1, 254)) for _ in range(4))

    def fingerprint():
        return base64.b64encode(rng.randbytes(32)).decode().rstrip("=")

    def md5():
        return ":".join(f"{rng.randint(0, 255):02x}" for _ in range(16))

    def hexdigits(n):
        return "".join(rng.choice("0123456789abcdef") for _ in range(n))

    def uuid():
        h = hexdigits(32)
        return f"{h[:8]}-{h[8:12]}-{h[12:16]}-{h[16:20]}-{h[20:]}"

    formats = [
        lambda: f"sshd[{rng.randint(300, 99999)}]: Accepted publickey for {rng.choice(users)} from {ip()} port {rng.randint(1024, 65535)} ssh2: {rng.choice(['ED25519', 'RSA', 'ECDSA'])} SHA256:{fingerprint()}",
        lambda: f"sshd[{rng.randint(300, 99999)}]: Accepted key {rng.choice(['ED25519', 'RSA'])} SHA256:{fingerprint()} found at /home/{rng.choice(users)}/.ssh/authorized_keys:{rng.randint(1, 9)}",
        lambda: f"sshd[{rng.randint(300, 99999)}]: Failed password for invalid user {rng.choice(users)} from {ip()} port {rng.randint(1024, 65535)} ssh2",
        lambda: f"sshd[{rng.randint(300, 99999)}]: Accepted password for {rng.choice(users)} from {ip()} port {rng.randint(1024, 65535)} ssh2",
        lambda: f"sshd[{rng.randint(300, 99999)}]: Connection closed by authenticating user {rng.choice(users)} {ip()} port {rng.randint(1024, 65535)} [preauth]",
        lambda: f"sshd[{rng.randint(300, 99999)}]: pam_unix(sshd:session): session opened for user {rng.choice(users)}(uid={rng.randint(0, 2000)}) by (uid=0)",
        lambda: f"sshd[{rng.randint(300, 99999)}]: Server listening on {ip()} port 22.",
        lambda: f"ssh-keygen: The key fingerprint is: SHA256:{fingerprint()} {rng.choice(users)}@{rng.choice(hosts)}",
        lambda: f"sshd[{rng.randint(300, 99999)}]: Accepted publickey for {rng.choice(users)} from {ip()} port {rng.randint(1024, 65535)} ssh2: RSA MD5:{md5()}",
        lambda: f"systemd[1]: Started session-{rng.randint(1, 900)}.scope - Session {rng.randint(1, 900)} of User {rng.choice(users)}.",
        lambda: f"systemd[1]: Started user@{rng.randint(1000, 1010)}.service - User Manager for UID {rng.randint(1000, 1010)}.",
        lambda: f"systemd[1]: session-{rng.randint(1, 900)}.scope: Deactivated successfully.",
        lambda: f"systemd-logind[{rng.randint(300, 999)}]: New session {rng.randint(1, 900)} of user {rng.choice(users)}.",
        lambda: f"kernel: [{rng.randint(1, 99999)}.{rng.randint(0, 999999):06d}] usb 1-{rng.randint(1, 9)}: new high-speed USB device number {rng.randint(2, 40)} using xhci_hcd",
        lambda: f"kernel: EXT4-fs (nvme0n1p{rng.randint(1, 6)}): mounted filesystem {uuid()} r/w with ordered data mode. Quota mode: none.",
        lambda: f"kernel: audit: type=1400 audit({rng.randint(1600000000, 1800000000)}.{rng.randint(0, 999)}:{rng.randint(1, 999)}): apparmor=\"STATUS\" operation=\"profile_load\" profile=\"unconfined\" name=\"/usr/bin/man\" pid={rng.randint(300, 99999)} comm=\"apparmor_parser\"",
        lambda: f"CRON[{rng.randint(300, 99999)}]: ({rng.choice(users)}) CMD (test -x /usr/sbin/anacron || {{ cd / && run-parts --report /etc/cron.daily; }})",
        lambda: f"sudo: {rng.choice(users)} : TTY=pts/{rng.randint(0, 9)} ; PWD=/home/{rng.choice(users)} ; USER=root ; COMMAND=/usr/bin/apt update",
        lambda: f"sudo: pam_unix(sudo:auth): authentication failure; logname={rng.choice(users)} uid=1000 euid=0 tty=/dev/pts/{rng.randint(0, 9)} ruser={rng.choice(users)} rhost=  user={rng.choice(users)}",
        lambda: f"NetworkManager[{rng.randint(300, 999)}]: <info>  [{rng.randint(1600000000, 1800000000)}.{rng.randint(0, 9999):04d}] dhcp4 (wlp2s0): state changed new lease, address={ip()}",
        lambda: f"dbus-daemon[{rng.randint(300, 999)}]: [system] Successfully activated service 'org.freedesktop.nm_dispatcher'",
        lambda: f"containerd[{rng.randint(300, 9999)}]: time=\"2026-12-15T10:{rng.randint(10, 59)}:{rng.randint(10, 59)}.{rng.randint(0, 999999999):09d}Z\" level=info msg=\"shim disconnected\" id={hexdigits(64)} namespace=moby",
        lambda: f"systemd-journald[{rng.randint(200, 999)}]: Journal started; runtime journal is /run/log/journal/{hexdigits(32)}",
        lambda: f"gnome-keyring-daemon[{rng.randint(300, 9999)}]: couldn't unlock the login keyring: no password given",
        lambda: f"polkitd[{rng.randint(300, 9999)}]: Registered Authentication Agent for unix-session:{rng.randint(1, 99)} (system bus name :1.{rng.randint(10, 999)} [/usr/bin/gnome-shell], object path /org/freedesktop/PolicyKit1/AuthenticationAgent, locale en_US.UTF-8)",
    ]
    lines = []
    for _ in range(20000):
        day = rng.randint(1, 28)
        lines.append(f"Dec {day:2d} {rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:{rng.randint(0, 59):02d} {rng.choice(hosts)} {rng.choice(formats)()}")
    return ["\n".join(lines).encode()]


def firefox_translations():
    """The Fluent and .properties files of every sixth of Firefox's language packs
    ("some-password-message-id = Text" in every language)."""
    import zipfile
    for path in every(files("/usr/lib/firefox-esr/browser/extensions/langpack-*.xpi"), 6):
        try:
            with zipfile.ZipFile(path) as pack:
                for name in sorted(pack.namelist()):
                    if name.endswith((".ftl", ".properties")):
                        yield pack.read(name)
        except (OSError, zipfile.BadZipFile):
            continue


def chat():
    """Lines of a team's chat that speak of passwords, keys and tokens without holding one, each
    after a time and a speaker, as a chat window's title or a copied line shows them."""
    said = [
        "the password is below", "the password is in the vault", "the password is on the sticky note", "the password is the same as before",
        "the password is too short for that form", "the token is below", "the key is under the mat", "the secret is out",
        "I reset my password yesterday", "what's the wifi password?", "token expired again, can you refresh it?",
        "can you send me the password later", "I'll DM you the key", "did the token work?", "auth is broken on staging",
        "password reset link sent", "Password: ask Ann", "Password: see the wiki", "the api key is in the usual place",
        "secret santa this year?", "my password manager ate it", "the passphrase is four words, as the policy says",
        "password: the one from the onboarding mail", "the token: ask in #ops", "new password policy starts Monday",
        "the password field is empty again", "passwords are rotated every 90 days", "key rotation is done", "the secret key moved to vault",
        "password is below the fold", "The password is below.", "Token is attached", "password is required", "your password is weak",
        "the password is correct", "Password is incorrect", "password is changed", "the password is pinned in the channel",
        "key is in 1Password", "password will follow in a separate mail", "the password is: see above", "secret: don't tell anyone",
    ]
    speakers = ["ann", "bob", "chen", "dana", "eli", "fatima", "greg", "hana"]
    rng = random.Random(115)
    lines = []
    for line in said:
        for _ in range(18):
            lines.append(f"[{rng.randint(8, 18):02d}:{rng.randint(0, 59):02d}] {rng.choice(speakers)}: {line}")
    return ["\n".join(lines).encode()]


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
        ("C headers", lambda: (read(p) for p in every([p for p in files("/usr/include/**/*.h", True) if "/qt6/" not in p], 20))),
        ("Python", lambda: (read(p) for p in files("/usr/lib/python3*/**/*.py", True))),
        ("JavaScript, TypeScript", javascript),
        ("manual pages", lambda: (gzipped(p) for p in every(files("/usr/share/man/man[1-8]/*.gz"), 10))),
        ("manual pages as text", rendered_manual_pages),
        ("shell completions", lambda: (read(p) for p in files("/usr/share/bash-completion/completions/*"))),
        ("SQL", lambda: (read(p) for p in files("/usr/share/**/*.sql", True))),
        ("HTML", lambda: (read(p) for p in unique(files(pattern, True) for pattern in ["/usr/share/**/*.html", "/usr/share/**/*.htm"]))),
        ("changelogs", lambda: (gzipped(p)[:200000] for p in every(files("/usr/share/doc/*/changelog*.gz"), 5))),
        ("system log", system_log),
        ("YAML", lambda: (read(p) for p in unique(files(pattern, True) for pattern in
                                                  ["/usr/share/**/*.yaml", "/usr/share/**/*.yml", "/usr/lib/python3*/**/*.yaml",
                                                   "/etc/**/*.yaml", "/etc/**/*.yml",
                                                   os.path.join(root, ".github", "**", "*.yml")]))),
        ("INI and conf", lambda: (read(p) for p in unique(files(pattern, True) for pattern in
                                                          ["/etc/**/*.conf", "/etc/**/*.ini", "/etc/**/*.cnf",
                                                           "/usr/share/**/*.ini", "/usr/lib/systemd/**/*.conf"]))),
        ("Ruby", lambda: (read(p) for p in unique(files(pattern, True) for pattern in
                                                  ["/usr/lib/ruby/**/*.rb", "/usr/share/ruby*/**/*.rb", "/usr/share/rubygems-integration/**/*.rb"]))),
        ("package list", lambda: [subprocess.run(["dpkg", "-l"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout]),
        ("Firefox translations", firefox_translations),
        ("documentation", lambda: (read(p) for p in unique(files(pattern, True) for pattern in
                                                           ["/usr/share/doc/**/*.md", "/usr/share/doc/**/*.txt", os.path.join(root, "*.md")
                                                            ]))),
        ("build files", lambda: (read(p) for p in unique(files(pattern, True) for pattern in
                                                         ["/usr/share/cmake*/Modules/**/*.cmake", "/usr/lib/x86_64-linux-gnu/cmake/**/*.cmake",
                                                          os.path.join(root, "**", "CMakeLists.txt"), os.path.join(root, "cmake", "*.cmake"),
                                                          "/usr/share/**/Makefile*", "/usr/share/**/meson.build"]))),
        ("chat", chat),
        ("Go modules", lambda: (read(p) for p in unique(files(pattern, True) for pattern in
                                                        ["/usr/share/gocode/**/go.sum", "/usr/share/gocode/**/go.mod",
                                                         "/usr/lib/go*/src/**/go.sum", "/usr/lib/go*/src/**/go.mod"]))),
    ]


# The defined patterns written out as plainly as they are defined: a line they change is named by
# them, whatever else the rules decide, and is counted apart.
REFERENCE = [
    (re.compile(rb"-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?(?:-----END [A-Z ]*PRIVATE KEY-----|\Z)"), b"[secret]"),
    (re.compile(rb"\beyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}"), b"[secret]"),
    (re.compile(rb"\b((?=[A-Z])[A-Z0-9_]*(?:KEY|SECRET|TOKEN|PASSWORD|PASSWD|PASS|DSN|CREDENTIALS?|AUTH|DATABASE_URL)[A-Z0-9_]*"
                rb"\s*[=:]\s*)(?:\"[^\"\n]*\"|'[^'\n]*'|[^\s\"']+)"), rb"\1[secret]"),
    (re.compile(rb"\b([a-z][a-z0-9+.\-]*://[^/\s:@]+:)[^/\s@]+@"), rb"\1[secret]@"),
    (re.compile(rb"\bsk-[A-Za-z0-9_\-]{20,}"), b"[secret]"),
    (re.compile(rb"\bgh[pousr]_[A-Za-z0-9]{30,}"), b"[secret]"),
    (re.compile(rb"\bAKIA[0-9A-Z]{16}\b"), b"[secret]"),
    (re.compile(rb"\b[spr]k_(?:live|test)_[A-Za-z0-9]{16,}"), b"[secret]"),
]
LONG_RUN = re.compile(rb"[A-Za-z0-9_\-]{32,}")


def named_by_patterns(line):
    """Whether the defined patterns change the line."""
    text = line
    for pattern, replacement in REFERENCE:
        text = pattern.sub(replacement, text)
    for run in LONG_RUN.finditer(text):
        piece = run.group(0)
        if (sum(c in b"ABCDEFGHIJKLMNOPQRSTUVWXYZ" for c in piece) >= 2 and sum(c in b"abcdefghijklmnopqrstuvwxyz" for c in piece) >= 2
                and sum(c in b"0123456789" for c in piece) >= 3):
            return True
    return text != line


def redacted_lines(tool, lines, screen):
    """The lines RedactLines changed, by their index, each as it came back."""
    result = subprocess.run([tool] + (["--screen"] if screen else []), input=b"\n".join(lines) + b"\n",
                            stdout=subprocess.PIPE, check=True)
    changed = {}
    for row in result.stdout.split(b"\n"):
        if row:
            number, redacted = row.split(b"\t", 1)
            changed[int(number) - 1] = redacted
    return changed


def main():
    args = sys.argv[1:]
    show = "--print" in args
    screen = "--screen" in args
    limit = None
    if "--limit" in args:
        at = args.index("--limit")
        limit = float(args[at + 1])
        del args[at:at + 2]
    tool = None
    if "--tool" in args:
        at = args.index("--tool")
        tool = args[at + 1]
        del args[at:at + 2]
    args = [a for a in args if a not in ("--print", "--screen")]
    if tool is None:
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
    changed = redacted_lines(tool, body, screen)

    named = {i for i in changed if named_by_patterns(body[i])}
    counts = {}
    for i, name in enumerate(names):
        read_count, changed_count, named_count = counts.get(name, (0, 0, 0))
        counts[name] = (read_count + 1, changed_count + (i in changed), named_count + (i in named))
    print(f"{'source':24} {'lines':>9} {'changed':>8} {'of them named by the patterns':>30}")
    for name, (read_count, changed_count, named_count) in counts.items():
        print(f"{name:24} {read_count:>9} {changed_count:>8} {named_count:>30}")
    others = len(changed) - len(named)
    rate = 10000 * others / max(1, len(body))
    print(f"{'all':24} {len(body):>9} {len(changed):>8} {len(named):>30}")
    print(f"{rate:.2f} in 10,000 lines changed outside what the defined patterns name ({10000 * len(changed) / max(1, len(body)):.2f} in all)"
          + (" (screen text)" if screen else ""))
    if show:
        for i in sorted(changed):
            mark = " [named]" if i in named else ""
            print(f"{names[i]}{mark}: {body[i].decode(errors='replace')}\n    -> {changed[i].decode(errors='replace')}")
    if limit is not None and rate > limit:
        print(f"more than {limit} in 10,000 lines changed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
