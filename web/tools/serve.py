#!/usr/bin/env python3
"""Serves the built web page from one folder on this machine only, with the
types a browser insists on (.wasm as application/wasm, scripts as
JavaScript) and without caching, so that a rebuilt page is seen at once.
Ctrl-C (or SIGTERM, SIGHUP) stops it cleanly.

Every request is answered with an HTTP status, a malformed one too (400 for
a path that no file can have, such as one with a NUL byte); a connection on
which a whole request does not arrive within IDLE_TIMEOUT_SECONDS of
silence is answered 408 and closed, so that idle connections hold no thread
for long; the listen queue is the system's usual length.

usage: serve.py DIR [--port PORT]   (port 8000 unless given; 0 picks a free one)

Exit codes: 0 when stopped, 1 when the folder or the port cannot be used,
2 for a command line it does not understand.
"""

import argparse
import functools
import http.server
import os
import signal
import socket
import sys
import threading
from http import HTTPStatus

HOST = "127.0.0.1"
DEFAULT_PORT = 8000
# How long a connection may stay silent, while its request comes or while its
# answer is being sent, before the server gives it up.
IDLE_TIMEOUT_SECONDS = 20

TYPES = {
    ".wasm": "application/wasm",
    ".js": "text/javascript",
    ".mjs": "text/javascript",
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".svg": "image/svg+xml",
    ".png": "image/png",
}


class PageRequestHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}
    timeout = IDLE_TIMEOUT_SECONDS
    # A request line without a version, or with one that cannot be read, is
    # answered as HTTP/1.0 is, with a status line, not in the headerless
    # HTTP/0.9 that no client speaks any more.
    default_request_version = "HTTP/1.0"

    def handle_one_request(self):
        """Reads and answers one request, with a status whatever comes. The
        base class answers every malformed request it reads; a request line
        that does not come in time, which it gives up in silence, is
        answered 408 here, a failure of this server's own 500, and a client
        that went away or stopped reading is let go without a word."""
        self.raw_requestline = None
        self.answered = False
        try:
            super().handle_one_request()
            if self.raw_requestline is None:
                self.answer_timeout()
        except (ConnectionError, TimeoutError):
            self.close_connection = True
        except Exception as error:  # noqa: BLE001 - whatever it is, the client gets a status
            self.log_error("cannot answer %r: %r", self.raw_requestline, error)
            self.close_connection = True
            if not self.answered:
                try:
                    self.send_error(HTTPStatus.INTERNAL_SERVER_ERROR)
                except OSError:
                    pass

    def parse_request(self):
        try:
            parsed = super().parse_request()
        except TimeoutError:  # the headers stopped coming
            self.answer_timeout()
            return False
        if not parsed and not self.answered:  # an empty request line
            self.send_error(HTTPStatus.BAD_REQUEST, "No request")
        return parsed

    def answer_timeout(self):
        if self.raw_requestline is None:
            # Nothing of the request was read: answer in our own version.
            self.requestline, self.request_version, self.command = "", self.protocol_version, ""
        self.send_error(HTTPStatus.REQUEST_TIMEOUT)

    def send_response_only(self, code, message=None):
        self.answered = True
        super().send_response_only(code, message)

    def send_head(self):
        try:
            return super().send_head()
        except ValueError:
            # A NUL byte or a lone surrogate in the path: the system cannot
            # even look such a name up, so no file has it.
            if self.answered:
                raise
            self.send_error(HTTPStatus.BAD_REQUEST, "No file can have this name")
            return None

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_request(self, code="-", size="-"):
        # Only what went wrong: a page that loads fine says nothing.
        if isinstance(code, int) and code >= 400:
            super().log_request(code, size)


class QuietPageRequestHandler(PageRequestHandler):
    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass


class PageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    # Connections waiting to be taken: a browser opens several at once.
    request_queue_size = socket.SOMAXCONN


def make_server(directory, port=DEFAULT_PORT, quiet=False, idle_timeout=IDLE_TIMEOUT_SECONDS):
    """An HTTP server for the files under directory on HOST:port, not yet
    serving; port 0 picks a free one (server.server_port tells which).
    idle_timeout: seconds of silence after which a connection is given up."""
    base = QuietPageRequestHandler if quiet else PageRequestHandler
    handler_class = type(base.__name__, (base,), {"timeout": idle_timeout})
    return PageServer((HOST, port), functools.partial(handler_class, directory=os.fspath(directory)))


def serve_in_background(directory, quiet=True):
    """Starts a server on a free port in a thread; returns (server, url).
    server.shutdown() and server.server_close() stop it."""
    server = make_server(directory, port=0, quiet=quiet)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://localhost:{server.server_port}/"


def stop_on_signal(signum, frame):
    raise KeyboardInterrupt


def say(text, stream):
    """One line to a stream that may be closed or gone."""
    try:
        print(text, file=stream, flush=True)
    except (OSError, ValueError):
        pass


def main(argv):
    parser = argparse.ArgumentParser(prog="serve.py", description="Serves the built web page.")
    parser.add_argument("directory")
    parser.add_argument("--port", type=int, default=DEFAULT_PORT)
    args = parser.parse_args(argv)
    if not os.path.isfile(os.path.join(args.directory, "index.html")):
        say(f"serve.py: no page in {args.directory} (build it first: bash scripts/web)", sys.stderr)
        return 1
    if not 0 <= args.port <= 65535:
        say(f"serve.py: {args.port} is not a port number", sys.stderr)
        return 2
    try:
        server = make_server(args.directory, args.port)
    except OSError as error:
        say(f"serve.py: cannot serve on port {args.port}: {error.strerror} "
            f"(another port: bash scripts/web PORT)", sys.stderr)
        return 1
    # Also SIGINT: a shell that starts a job in the background without job
    # control hands it over ignored.
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop_on_signal)
    with server:
        say(f"Serving the page on http://localhost:{server.server_port}/ (Ctrl-C stops)", sys.stdout)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    say("Stopped.", sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
