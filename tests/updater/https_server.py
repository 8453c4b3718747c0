#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the updater's tests.

Prints its port on the first line of standard output, then serves until
standard input closes or its lifetime runs out, whichever comes first.
With a fifth argument "log" it then prints "GET PATH" for every request as
it arrives. A line "release" on standard input lets the held requests go.

  /echo                 answers the request's headers as JSON
  /status/N             answers with status N
  /redirect/https       redirects to /echo over https
  /redirect/http        redirects to /echo over plain http
  /redirect/loop        redirects to itself, relatively
  /files/NAME           answers the file NAME from the served folder
  /held/NAME            the same, once the held requests were let go
  /gzip/NAME            the file NAME, gzip-encoded
  /gzip-bomb/N          a small gzip-encoded body that decodes to N spaces
  /endless              a body that never ends
  /trickle              a body of one byte every half second, without end

The endless and trickling bodies go on until the client leaves or the server
stops.
"""
import gzip
import http.server
import json
import os
import ssl
import sys
import threading
import time
import zlib


def main():
    cert, key, folder, lifetime = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    log = sys.argv[5:] == ["log"]
    released = threading.Event()
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def answer(self, status, body=b"", headers=()):
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                self.wfile.write(body)
            except OSError:
                # The client refused the rest, as it may.
                self.close_connection = True

        def endless(self, first, more, pause=0.0):
            """Answers 200 with `first`, then `more` again and again."""
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                self.wfile.write(first)
                while True:
                    if pause:
                        time.sleep(pause)
                    self.wfile.write(more)
                    self.wfile.flush()
            except OSError:
                pass

        def read_file(self, name):
            try:
                with open(os.path.join(folder, os.path.basename(name)), "rb") as f:
                    return f.read()
            except OSError:
                return None

        def do_GET(self):
            port = self.server.server_address[1]
            path = self.path
            if log:
                with log_lock:
                    print("GET " + path, flush=True)
            if path.startswith("/held/"):
                released.wait()
                path = "/files/" + path[len("/held/"):]
            if path == "/echo":
                seen = {k.lower(): v for k, v in self.headers.items()}
                self.answer(200, json.dumps(seen).encode(), [("Content-Type", "application/json")])
            elif path.startswith("/status/"):
                self.answer(int(path[len("/status/"):]), b"status body")
            elif path == "/redirect/https":
                self.answer(302, b"", [("Location", "https://127.0.0.1:%d/echo" % port)])
            elif path == "/redirect/loop":
                self.answer(302, b"", [("Location", "/redirect/loop")])
            elif path == "/redirect/http":
                self.answer(302, b"", [("Location", "http://127.0.0.1:%d/echo" % port)])
            elif path.startswith("/files/"):
                body = self.read_file(path[len("/files/"):])
                if body is None:
                    self.answer(404, b"no such file")
                else:
                    self.answer(200, body)
            elif path.startswith("/gzip/"):
                body = self.read_file(path[len("/gzip/"):])
                if body is None:
                    self.answer(404, b"no such file")
                else:
                    self.answer(200, gzip.compress(body), [("Content-Encoding", "gzip")])
            elif path.startswith("/gzip-bomb/"):
                size = int(path[len("/gzip-bomb/"):])
                packer = zlib.compressobj(9, zlib.DEFLATED, 31)
                block = b" " * 65536
                body = b"".join(packer.compress(block) for _ in range(size // len(block)))
                body += packer.compress(b" " * (size % len(block))) + packer.flush()
                self.answer(200, body, [("Content-Encoding", "gzip")])
            elif path == "/endless":
                self.endless(b'{"version":"0.2.0","notes":"', b"x" * 65536)
            elif path == "/trickle":
                self.endless(b" ", b" ", pause=0.5)
            else:
                self.answer(404, b"unknown path")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)

    def stop_when_stdin_closes():
        for line in sys.stdin:
            if line.strip() == "release":
                released.set()
        released.set()
        server.shutdown()

    threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
    timer = threading.Timer(lifetime, server.shutdown)
    timer.daemon = True
    timer.start()
    server.serve_forever()


if __name__ == "__main__":
    main()
