#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A loopback https server for tests: GET serves files from ROOT/files (a file with a sibling
NAME.cut is sent with its full Content-Length but only as many bytes as .cut says, then the
connection closes); POST records each request as ROOT/requests/N.json and answers with
ROOT/respond.json ({"status": 200, "body": "..."}). Prints its port, then serves."""
import http.server
import json
import os
import ssl
import sys

root, cert, key = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        name = self.path.split("?")[0].lstrip("/")
        path = os.path.join(root, "files", name)
        if "/" in name or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        data = open(path, "rb").read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if os.path.exists(path + ".cut"):
            self.wfile.write(data[: int(open(path + ".cut").read())])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(data)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        folder = os.path.join(root, "requests")
        os.makedirs(folder, exist_ok=True)
        record = {"path": self.path, "headers": {k.lower(): v for k, v in self.headers.items()}, "body": body.decode("utf-8")}
        with open(os.path.join(folder, "%d.json" % len(os.listdir(folder))), "w") as out:
            json.dump(record, out)
        answer = {"status": 200, "body": "{}"}
        if os.path.exists(os.path.join(root, "respond.json")):
            answer = json.load(open(os.path.join(root, "respond.json")))
        data = answer["body"].encode("utf-8")
        self.send_response(answer["status"])
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
