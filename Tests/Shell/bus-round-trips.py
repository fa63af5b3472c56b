#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Asks a bus name's object to introspect itself, one call after another on one connection, until
the file STOP exists. Prints "ready" once the first call was answered (a connection's first call
may wait on the bus itself); then, at the end, the longest round trip in milliseconds of the
calls made after the file MEASURE came to exist, and how many they were.
Qt answers an object's Introspect on the thread the object lives on: for the application's own
object, its GUI thread. Usage: bus-round-trips.py NAME PATH MEASURE STOP"""

import os
import socket
import struct
import sys
import time


def connect():
    address = os.environ["DBUS_SESSION_BUS_ADDRESS"].split(";")[0]
    kind, _, rest = address.partition(":")
    parts = dict(part.split("=", 1) for part in rest.split(","))
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    if "path" in parts:
        sock.connect(parts["path"])
    else:
        sock.connect("\0" + parts["abstract"])
    sock.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
    line = b""
    while not line.endswith(b"\r\n"):
        line += sock.recv(1)
    if not line.startswith(b"OK"):
        raise RuntimeError("the bus refused: %r" % line)
    sock.sendall(b"BEGIN\r\n")
    return sock


def pad(data, to):
    return data + b"\0" * (-len(data) % to)


def call(serial, destination, path, interface, member):
    fields = b""
    for code, signature, value in ((1, b"o", path), (2, b"s", interface), (3, b"s", member), (6, b"s", destination)):
        fields = pad(fields, 8)
        encoded = value.encode()
        fields += bytes([code, 1]) + signature + b"\0"
        fields = pad(fields, 4) if len(fields) % 4 else fields
        fields += struct.pack("<I", len(encoded)) + encoded + b"\0"
    header = struct.pack("<cBBBIII", b"l", 1, 0, 1, 0, serial, len(fields)) + fields
    return pad(header, 8)


def receive_exact(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise RuntimeError("the bus closed")
        data += chunk
    return data


def answer(sock):
    """Reads messages until a method return or error; returns its type."""
    while True:
        fixed = receive_exact(sock, 16)
        body, fields = struct.unpack("<I", fixed[4:8])[0], struct.unpack("<I", fixed[12:16])[0]
        receive_exact(sock, fields + (-(16 + fields) % 8) + body)
        if fixed[1] in (2, 3):
            return fixed[1]


def main():
    name, path, measure, stop = sys.argv[1:5]
    sock = connect()
    sock.sendall(call(1, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello"))
    answer(sock)
    longest, count, serial = 0.0, 0, 1
    measuring = False
    while not os.path.exists(stop):
        serial += 1
        measuring = measuring or os.path.exists(measure)
        began = time.monotonic()
        sock.sendall(call(serial, name, path, "org.freedesktop.DBus.Introspectable", "Introspect"))
        kind = answer(sock)
        took = (time.monotonic() - began) * 1000
        if kind != 2:
            print("error answer", flush=True)
            return 1
        if serial == 2:
            print("ready", flush=True)
        if measuring:
            longest = max(longest, took)
            count += 1
        time.sleep(0.005)
    print(f"{longest:.1f} {count}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
