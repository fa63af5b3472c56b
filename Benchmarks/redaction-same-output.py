#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Whether a build's redaction gives the same text as a reference build's, line by line, in both
variants (exact and screen text). The lines: every line of the ordinary-text fixtures, the body
ordinary-text-redaction.py reads on this machine, every string literal of the redaction tests and of
the redaction's source, its rules' examples among them (each line of it alone, and the literal whole
with its line ends written as blanks), the redaction fuzz corpora, and random lines from a seeded generator (passwords of the full printable set in the forms
secrets are written in, base64 runs, long runs, mixtures of words, signs and names of secrets).

Prints the lines compared and, for each difference, the line and both outputs; exits 1 on any.

Usage: Benchmarks/redaction-same-output.py REFERENCE_REDACTLINES [--tool REDACTLINES] [--seed N] [--random N]
       (the tool is build/release/Benchmarks/RedactLines, built first, unless --tool names one)"""

import concurrent.futures
import glob
import importlib.util
import os
import random
import re
import string
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def ordinary_fixtures():
    for path in sorted(glob.glob(os.path.join(root, "Tests", "TessellonCore", "OrdinaryText", "*.txt"))):
        with open(path, "rb") as f:
            yield from f.read().split(b"\n")


def ordinary_module():
    spec = importlib.util.spec_from_file_location("ordinary", os.path.join(root, "Benchmarks", "ordinary-text-redaction.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


ordinary = ordinary_module()


def ordinary_body():
    for _, texts in ordinary.sources():
        for text in texts():
            for line in text.split(b"\n"):
                line = line.rstrip(b"\r")
                if line.strip():
                    yield line


LITERAL = re.compile(rb'"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {b"n": b"\n", b"t": b"\t", b"r": b"\r", b"0": b"\0", b'"': b'"', b"'": b"'", b"\\": b"\\", b"?": b"?",
           b"a": b"\a", b"b": b"\b", b"f": b"\f", b"v": b"\v"}


def unescape(body):
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i:i + 1]
        if c != b"\\":
            out += c
            i += 1
            continue
        e = body[i + 1:i + 2]
        if e == b"x":
            m = re.match(rb"[0-9A-Fa-f]+", body[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif e in (b"u", b"U"):
            n = 4 if e == b"u" else 8
            out += chr(int(body[i + 2:i + 2 + n], 16)).encode()
            i += 2 + n
        elif e.isdigit() and e != b"0" or body[i + 1:i + 3].isdigit():
            m = re.match(rb"[0-7]{1,3}", body[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        else:
            out += ESCAPES.get(e, e)
            i += 2
    return bytes(out)


def test_literals():
    for path in sorted(glob.glob(os.path.join(root, "Tests", "TessellonCore", "Secrets*.cpp"))
                       + glob.glob(os.path.join(root, "Tests", "TessellonCore", "Secrets*.h"))
                       + glob.glob(os.path.join(root, "Sources", "TessellonCore", "Secret*.cpp"))):
        with open(path, "rb") as f:
            source = f.read()
        for m in LITERAL.finditer(source):
            text = unescape(m.group(1))
            yield from text.split(b"\n")
            if b"\n" in text:
                yield text.replace(b"\n", b" ")


def fuzz_corpora():
    for folder in ("redaction", "screenredaction"):
        for path in sorted(glob.glob(os.path.join(root, "Fuzz", "corpus", folder, "*"))):
            with open(path, "rb") as f:
                yield from f.read().split(b"\n")


NAMES = ["DB_PASSWORD", "API_KEY", "AUTH_TOKEN", "SECRET", "password", "passwd", "token", "api_key", "secret_key", "Password",
         "AWS_SECRET_ACCESS_KEY", "client_secret", "PGPASSWORD", "auth", "access_token", "pass", "PASS", "credentials", "apiKey"]
WORDS = ["the", "value", "null", "true", "example", "changeme", "xxxx", "config", "hunter2", "README", "function", "return",
         "$HOME", "${TOKEN}", "%PASSWORD%", "<password>", "{{ secret }}", "********", "os.environ", "getenv", "None", "id"]
PRINTABLE = string.ascii_letters + string.digits + string.punctuation
B64 = string.ascii_letters + string.digits + "+/"
RUN = string.ascii_letters + string.digits + "_-"


def random_lines(seed, count):
    rng = random.Random(seed)

    def password():
        return "".join(rng.choice(PRINTABLE) for _ in range(rng.randint(6, 24)))

    def b64():
        n = rng.randint(16, 90)
        text = "".join(rng.choice(B64) for _ in range(n))
        return text + "=" * rng.randint(0, 2)

    def run():
        return "".join(rng.choice(RUN) for _ in range(rng.randint(24, 80)))

    def value():
        return rng.choice([password, b64, run, lambda: rng.choice(WORDS)])()

    forms = [
        lambda: f"{rng.choice(NAMES)}={value()}",
        lambda: f'{rng.choice(NAMES)}="{value()}"',
        lambda: f"{rng.choice(NAMES)} = '{value()}'",
        lambda: f"{rng.choice(NAMES)}: {value()}",
        lambda: f'"{rng.choice(NAMES)}": "{value()}",',
        lambda: f"export {rng.choice(NAMES)}={value()}",
        lambda: f"postgres://app:{password()}@db/app",
        lambda: f"https://user:{password()}@example.com/path",
        lambda: f"mysql -uroot -p{password()} db",
        lambda: f"curl -u alice:{password()} https://x",
        lambda: f"--password {value()}",
        lambda: f"Authorization: Bearer {run()}",
        lambda: f"Authorization: Basic {b64()}",
        lambda: f"set {rng.choice(NAMES)} {value()}",
        lambda: b64(),
        lambda: run(),
        lambda: password(),
        lambda: f"<{rng.choice(NAMES)}>{value()}</{rng.choice(NAMES)}>",
        lambda: f"{rng.choice(NAMES)}\t{value()}",
        lambda: f"{rng.choice(WORDS)} {rng.choice(NAMES)} {value()} {rng.choice(WORDS)}",
    ]

    def mixture():
        parts = []
        for _ in range(rng.randint(1, 6)):
            parts.append(rng.choice([rng.choice(forms), lambda: rng.choice(WORDS), lambda: rng.choice(NAMES), password, run, b64])())
        return rng.choice([" ", "  ", "; ", ", ", " — ", "\t", ""]).join(parts)

    for i in range(count):
        line = rng.choice(forms)() if i % 2 else mixture()
        if rng.random() < 0.05:
            at = rng.randint(0, len(line))
            line = line[:at] + rng.choice(["\u200b", "é", "—", "\u00a0", "●", "…"]) + line[at:]
        yield line.encode()


def main():
    args = sys.argv[1:]
    options = {}
    for flag in ("--tool", "--seed", "--random"):
        if flag in args:
            at = args.index(flag)
            options[flag] = args[at + 1]
            del args[at:at + 2]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    reference = args[0]
    tool = options.get("--tool")
    if tool is None:
        build = os.path.join(root, "build", "release")
        subprocess.run(["cmake", "--build", build, "--target", "RedactLines"], check=True, stdout=subprocess.DEVNULL)
        tool = os.path.join(build, "Benchmarks", "RedactLines")
    seed = int(options.get("--seed", random.SystemRandom().randrange(1 << 31)))
    count = int(options.get("--random", 200000))

    groups = [("ordinary-text fixtures", list(ordinary_fixtures())), ("ordinary-text body", list(ordinary_body())),
              ("test literals", list(test_literals())), ("fuzz corpora", list(fuzz_corpora())),
              (f"random lines (seed {seed})", list(random_lines(seed, count)))]
    differences = 0
    for name, lines in groups:
        # A line end inside a line would split it in the tool.
        lines = [line.replace(b"\n", b" ") for line in lines]
        for screen in (False, True):
            # The two tools run at once, each on one core.
            with concurrent.futures.ThreadPoolExecutor(2) as pool:
                mine, theirs = pool.map(lambda t: ordinary.redacted_lines(t, lines, screen), (tool, reference))
            mode = "screen" if screen else "exact"
            different = sorted(i for i in set(mine) | set(theirs) if mine.get(i, lines[i]) != theirs.get(i, lines[i]))
            print(f"{name:40} {mode:6} {len(lines):>9} lines, {len(different)} different")
            for i in different[:20]:
                print(f"    {lines[i]!r}\n      reference: {theirs.get(i, lines[i])!r}\n      this:      {mine.get(i, lines[i])!r}")
            differences += len(different)
    if differences:
        print(f"{differences} lines differ (random seed {seed})")
        return 1
    print("same output on every line")
    return 0


if __name__ == "__main__":
    sys.exit(main())
