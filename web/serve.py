#!/usr/bin/env python3
"""Serves the built web page from one folder on this machine only, with the
types a browser insists on (.wasm as application/wasm, scripts as
JavaScript) and without caching, so that a rebuilt page is seen at once.
Ctrl-C (or SIGTERM, SIGHUP) stops it cleanly.

usage: serve.py DIR [--port PORT]   (port 8000 unless given; 0 picks a free one)

Exit codes: 0 when stopped, 1 when the folder or the port cannot be used,
2 for a command line it does not understand.
"""

import argparse
import functools
import http.server
import os
import signal
import sys
import threading

HOST = "127.0.0.1"
DEFAULT_PORT = 8000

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


def make_server(directory, port=DEFAULT_PORT, quiet=False):
    """An HTTP server for the files under directory on HOST:port, not yet
    serving; port 0 picks a free one (server.server_port tells which)."""
    handler_class = QuietPageRequestHandler if quiet else PageRequestHandler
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
