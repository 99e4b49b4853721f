#!/usr/bin/python3
"""A local RFC 3161 time-stamping service for the tests: answers POSTs of
application/timestamp-query with `openssl ts -reply -config CONFIG`, run in the
folder of CONFIG (whose paths are relative to it).

timestamp_server.py CONFIG LIFETIME_SECONDS

Listens on 127.0.0.1 on a port the kernel picks and prints its URL as the first
line of standard output. Serves one request at a time and exits by itself once
LIFETIME_SECONDS have passed, busy or not; a client that stalls is dropped.
"""
import http.server
import os
import subprocess
import sys
import tempfile
import time

MAX_QUERY_BYTES = 64 * 1024


class Handler(http.server.BaseHTTPRequestHandler):
    timeout = 5  # seconds a client may stall before it is dropped

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        if self.headers.get("Content-Type") != "application/timestamp-query" or not 0 < length <= MAX_QUERY_BYTES:
            self.send_error(400, "expected an RFC 3161 time-stamp query")
            return
        query = self.rfile.read(length)
        folder = self.server.tsa_folder
        with tempfile.TemporaryDirectory(dir=folder) as work:
            query_file = os.path.join(work, "query.tsq")
            reply_file = os.path.join(work, "reply.tsr")
            with open(query_file, "wb") as f:
                f.write(query)
            result = subprocess.run(["openssl", "ts", "-reply", "-config", self.server.tsa_config,
                                     "-queryfile", query_file, "-out", reply_file],
                                    cwd=folder, capture_output=True, timeout=30)
            if result.returncode != 0 or not os.path.exists(reply_file):
                sys.stderr.write(result.stderr.decode(errors="replace"))
                self.send_error(500, "openssl ts -reply failed")
                return
            with open(reply_file, "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, format, *args):
        sys.stderr.write("timestamp server: %s\n" % (format % args))


def main(config, lifetime):
    deadline = time.monotonic() + float(lifetime)
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    server.tsa_config = os.path.abspath(config)
    server.tsa_folder = os.path.dirname(server.tsa_config)
    server.timeout = 0.5  # how often the lifetime is looked at while idle
    print("http://127.0.0.1:%d/" % server.server_address[1], flush=True)
    while time.monotonic() < deadline:
        server.handle_request()
    server.server_close()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
