#!/usr/bin/env python3
"""web/serve.py against hostile and careless clients: every request, however
malformed, is answered with an HTTP status and never with a traceback; a
connection whose request does not come is answered 408 and closed, and its
thread ends; and a crowd of clients that connect at once is queued, not
turned away.

The server runs in this process, on a free port of this machine, serving a
temporary folder.

usage: serve_test.py [unittest options]
"""

import contextlib
import io
import os
import shutil
import socket
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web"))
import serve  # noqa: E402

# A short idle timeout, so that the tests of it end soon.
IDLE_TIMEOUT_SECONDS = 1
# Far beyond the idle timeout: an answer that takes this long never comes.
ANSWER_TIMEOUT_SECONDS = 15
# Clients that connect at once, more than the old queue of 5 took.
CROWD = 64
PAGE = b"<!doctype html><title>page</title>\n"


def exchange(port, request, timeout=ANSWER_TIMEOUT_SECONDS):
    """Sends `request` and reads until the server closes; returns the answer."""
    with socket.create_connection((serve.HOST, port), timeout=timeout) as connection:
        connection.sendall(request)
        return read_to_end(connection)


def read_to_end(connection):
    answer = b""
    while True:
        try:
            chunk = connection.recv(65536)
        except ConnectionResetError:
            break
        if not chunk:
            break
        answer += chunk
    return answer


def status_of(answer):
    """The status code of an answer, or None when it has no status line."""
    line = answer.split(b"\r\n", 1)[0].split()
    if len(line) >= 2 and line[0].startswith(b"HTTP/") and line[1].isdigit():
        return int(line[1])
    return None


class ServerFixture(unittest.TestCase):
    """A server on a free port, started by start_serving; what it writes to
    standard error is kept, to show that no traceback appears there."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="wave-serve-test.")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        with open(os.path.join(self.folder, "index.html"), "wb") as page:
            page.write(PAGE)
        self.errors = io.StringIO()
        redirect = contextlib.redirect_stderr(self.errors)
        redirect.__enter__()
        self.addCleanup(redirect.__exit__, None, None, None)
        self.server = serve.make_server(self.folder, port=0, quiet=True, idle_timeout=IDLE_TIMEOUT_SECONDS)
        self.addCleanup(self.server.server_close)
        self.port = self.server.server_port

    def start_serving(self):
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.addCleanup(self.server.shutdown)

    def assert_no_traceback(self):
        self.assertNotIn("Traceback", self.errors.getvalue())


class EveryRequestIsAnsweredWithAStatus(ServerFixture):
    def test_malformed_requests(self):
        self.start_serving()
        cases = [
            ("a NUL byte, escaped, in a climb out of the folder", b"GET /%2e%00./etc/passwd HTTP/1.0\r\n\r\n", 400),
            ("a NUL byte, escaped", b"GET /index.html%00 HTTP/1.0\r\n\r\n", 400),
            ("a NUL byte as it is", b"GET /\x00 HTTP/1.0\r\n\r\n", 400),
            ("a NUL byte for HEAD", b"HEAD /%00 HTTP/1.0\r\n\r\n", 400),
            ("a lone surrogate, escaped", b"GET /%ED%A0%80 HTTP/1.0\r\n\r\n", 400),
            ("bytes that are not UTF-8", b"GET /\xff\xfe HTTP/1.0\r\n\r\n", 404),
            ("a climb out of the folder", b"GET /../../../../etc/passwd HTTP/1.0\r\n\r\n", 404),
            ("an escaped climb out of the folder", b"GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.0\r\n\r\n", 404),
            ("control bytes in the path", b"GET /%1b[2J%0d%0a HTTP/1.0\r\n\r\n", 404),
            ("not a request line", b"HELLO\r\n\r\n", 400),
            ("an empty request line", b"\r\n\r\n", 400),
            ("a request line of four words", b"GET / HTTP/1.0 more\r\n\r\n", 400),
            ("a method other than GET without a version", b"POST /\r\n\r\n", 400),
            ("an unknown method", b"BREW /pot HTTP/1.0\r\n\r\n", 501),
            ("an unknown version", b"GET / HTTP/2.0\r\n\r\n", 505),
            ("a malformed version", b"GET / HTTP/one\r\n\r\n", 400),
            ("a request line too long", b"GET /" + b"a" * 70000 + b" HTTP/1.0\r\n\r\n", 414),
            ("a header too long", b"GET / HTTP/1.0\r\nX: " + b"a" * 70000 + b"\r\n\r\n", 431),
            ("too many headers", b"GET / HTTP/1.0\r\n" + b"X: a\r\n" * 200 + b"\r\n", 431),
        ]
        for what, request, status in cases:
            with self.subTest(what):
                self.assertEqual(status_of(exchange(self.port, request)), status)
        self.assert_no_traceback()
        self.assertTrue(exchange(self.port, b"GET / HTTP/1.0\r\n\r\n").endswith(PAGE), "the page is served after them")

    def test_a_client_that_goes_away_leaves_no_trace(self):
        self.start_serving()
        with open(os.path.join(self.folder, "large.bin"), "wb") as large:
            large.write(bytes(8 << 20))
        for _ in range(5):
            with socket.create_connection((serve.HOST, self.port)) as connection:
                connection.sendall(b"GET /large.bin HTTP/1.0\r\n\r\n")
                connection.recv(1)
        self.assertTrue(exchange(self.port, b"GET / HTTP/1.0\r\n\r\n").endswith(PAGE))
        self.assert_no_traceback()


class IdleConnectionsAreTimedOut(ServerFixture):
    def test_a_request_that_does_not_come_whole_is_answered_408(self):
        self.start_serving()
        cases = [
            ("nothing sent", b""),
            ("half a request line", b"GET /ind"),
            ("a request line, no headers' end", b"GET / HTTP/1.1\r\nHost: localhost\r\n"),
        ]
        for what, part in cases:
            with self.subTest(what):
                started = time.monotonic()
                answer = exchange(self.port, part)
                waited = time.monotonic() - started
                self.assertEqual(status_of(answer), 408, answer[:80])
                self.assertLess(waited, ANSWER_TIMEOUT_SECONDS)
        self.assert_no_traceback()

    def test_idle_connections_hold_no_thread_once_timed_out(self):
        before = threading.active_count()
        self.start_serving()
        connections = []
        for _ in range(CROWD):
            connection = socket.create_connection((serve.HOST, self.port), timeout=ANSWER_TIMEOUT_SECONDS)
            connection.sendall(b"GET / HTTP/1.1\r\n")
            connections.append(connection)
        try:
            for connection in connections:
                self.assertEqual(status_of(read_to_end(connection)), 408)
        finally:
            for connection in connections:
                connection.close()
        # The server's own thread is all that stays.
        deadline = time.monotonic() + ANSWER_TIMEOUT_SECONDS
        while threading.active_count() > before + 1 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(threading.active_count(), before + 1)


class ACrowdIsQueued(ServerFixture):
    def test_clients_that_connect_before_any_is_taken_are_all_queued(self):
        # Not serving yet: every connection waits in the listen queue, where
        # one beyond its length would not even be let in.
        connections = []
        try:
            for index in range(CROWD):
                try:
                    connections.append(socket.create_connection((serve.HOST, self.port), timeout=3))
                except OSError as error:
                    self.fail(f"connection {index + 1} of {CROWD} was not queued: {error}")
            for connection in connections:
                connection.sendall(b"GET / HTTP/1.0\r\n\r\n")
            self.start_serving()
            for connection in connections:
                connection.settimeout(ANSWER_TIMEOUT_SECONDS)
                self.assertTrue(read_to_end(connection).endswith(PAGE))
        finally:
            for connection in connections:
                connection.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
