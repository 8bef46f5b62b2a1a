#!/usr/bin/env python3
"""web/tools/serve.py against hostile and careless clients: every request, however
malformed, is answered with an HTTP status and never with a traceback; a
connection whose request does not come is answered 408 and closed, and its
thread ends; a request that trickles in, or an answer read slowly, is cut
off at its deadline; only regular files inside the folder are served, and
none blocks a thread; a crowd of clients that connect at once is queued,
not turned away; and a crowd of slow clients beyond the limit on open files
keeps no one else waiting and the server from spinning.

The server runs in this process, on a free port of this machine, serving a
temporary folder; for the crowd beyond the limit on open files, in a
process of its own with Debian's usual limit.

usage: serve_test.py [unittest options]
"""

import contextlib
import io
import os
import resource
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "tools"))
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

    # Further arguments of make_server for the cases of a subclass.
    server_options = {}

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="wave-serve-test.")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        with open(os.path.join(self.folder, "index.html"), "wb") as page:
            page.write(PAGE)
        self.errors = io.StringIO()
        redirect = contextlib.redirect_stderr(self.errors)
        redirect.__enter__()
        self.addCleanup(redirect.__exit__, None, None, None)
        self.server = serve.make_server(self.folder, port=0, quiet=True, idle_timeout=IDLE_TIMEOUT_SECONDS,
                                        **self.server_options)
        self.addCleanup(self.server.server_close)
        self.port = self.server.server_port

    def start_serving(self):
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.addCleanup(self.wait_for_answers_to_end)
        self.addCleanup(self.server.shutdown)

    @staticmethod
    def wait_for_answers_to_end():
        """So that no answer of this test's server runs on into the next."""
        deadline = time.monotonic() + ANSWER_TIMEOUT_SECONDS
        while any(thread.name == serve.ANSWER_THREAD_NAME for thread in threading.enumerate()):
            if time.monotonic() > deadline:
                raise AssertionError("the answers of a stopped server did not end")
            time.sleep(0.01)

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

def trickle(connections, every, stop):
    """Sends each connection a byte of a header every `every` seconds, never
    ending its request, until `stop` is set; a connection the server closed
    is left be."""
    while not stop.wait(every):
        for connection in connections:
            try:
                connection.send(b"X")
            except OSError:
                pass


class ARequestHasADeadline(ServerFixture):
    # Never silent for the idle timeout, and yet too slow.
    DEADLINE_SECONDS = 2
    server_options = {"deadline": DEADLINE_SECONDS}

    def test_a_request_that_trickles_in_is_answered_408_at_its_deadline(self):
        self.start_serving()
        stop = threading.Event()
        self.addCleanup(stop.set)
        with socket.create_connection((serve.HOST, self.port), timeout=ANSWER_TIMEOUT_SECONDS) as connection:
            connection.sendall(b"GET / HTTP/1.1\r\nX-Slow: ")
            started = time.monotonic()
            trickling = threading.Thread(target=trickle, args=([connection], IDLE_TIMEOUT_SECONDS / 5, stop))
            trickling.start()
            answer = read_to_end(connection)
            waited = time.monotonic() - started
            stop.set()
            trickling.join()
        self.assertEqual(status_of(answer), 408, answer[:80])
        self.assertLess(waited, self.DEADLINE_SECONDS + 1.5)
        self.assert_no_traceback()

    def test_an_answer_read_slowly_is_cut_off_at_its_deadline(self):
        size = 32 << 20
        with open(os.path.join(self.folder, "large.bin"), "wb") as large:
            large.truncate(size)
        before = threading.active_count()
        self.start_serving()
        stop = threading.Event()
        self.addCleanup(stop.set)
        received = []

        def read_slowly(connection):
            # Fast enough that no write waits the idle timeout.
            with connection:
                while not stop.wait(0.05):
                    chunk = connection.recv(32768)
                    if not chunk:
                        break
                    received.append(len(chunk))

        connection = socket.create_connection((serve.HOST, self.port), timeout=ANSWER_TIMEOUT_SECONDS)
        connection.sendall(b"GET /large.bin HTTP/1.0\r\n\r\n")
        reader = threading.Thread(target=read_slowly, args=(connection,), daemon=True)
        reader.start()
        # The server's own thread and the reader are all that stay.
        deadline = time.monotonic() + self.DEADLINE_SECONDS + 3
        while threading.active_count() > before + 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(threading.active_count(), before + 2, "the answer's thread ends at its deadline")
        self.assertLess(sum(received), size)
        stop.set()
        reader.join()
        self.assert_no_traceback()


class ConnectionsBeyondTheCapAreLetGo(ServerFixture):
    # Few, so that every new connection lets an old one go.
    server_options = {"max_connections": 16}

    def test_connections_let_go_while_they_send_leave_the_server_serving(self):
        self.start_serving()
        connections = []
        stop = threading.Event()
        self.addCleanup(stop.set)

        def send_all_the_time():
            # So that a connection let go has something to read in the same
            # round as the new one that takes its place.
            while not stop.is_set():
                for connection in list(connections):
                    try:
                        connection.send(b"X")
                    except OSError:
                        pass

        sender = threading.Thread(target=send_all_the_time)
        sender.start()
        self.addCleanup(sender.join)
        try:
            for _ in range(300):
                connection = socket.create_connection((serve.HOST, self.port), timeout=ANSWER_TIMEOUT_SECONDS)
                connection.setblocking(False)
                connections.append(connection)
                try:
                    connection.send(b"GET / HTTP/1.1\r\nX-Slow: ")
                except OSError:
                    pass
            stop.set()
            for connection in connections:
                connection.close()
            self.assertTrue(exchange(self.port, b"GET / HTTP/1.0\r\n\r\n").endswith(PAGE), "the page is still served")
        finally:
            stop.set()
            for connection in connections:
                connection.close()
        self.assert_no_traceback()


class OnlyRegularFilesInsideTheFolderAreServed(ServerFixture):
    def test_what_each_name_leads_to(self):
        outside = tempfile.mkdtemp(prefix="wave-serve-outside.")
        self.addCleanup(shutil.rmtree, outside, ignore_errors=True)
        with open(os.path.join(outside, "secret.txt"), "wb") as secret:
            secret.write(b"secret\n")
        inside = lambda *names: os.path.join(self.folder, *names)  # noqa: E731
        with open(inside("inside.txt"), "wb") as text:
            text.write(b"inside\n")
        os.mkdir(inside("sub"))
        with open(inside("sub", "a.txt"), "wb") as text:
            text.write(b"a\n")
        os.mkdir(inside("links-out"))
        os.symlink(os.path.join(outside, "secret.txt"), inside("links-out", "index.html"))
        os.symlink(os.path.join(outside, "secret.txt"), inside("out.txt"))
        os.symlink(outside, inside("out"))
        os.symlink("inside.txt", inside("in-link.txt"))
        os.symlink("sub", inside("alias"))
        os.symlink("/dev/zero", inside("zero"))
        os.mkfifo(inside("fifo"))
        listener = socket.socket(socket.AF_UNIX)
        self.addCleanup(listener.close)
        listener.bind(inside("socket"))
        cases = [
            ("a regular file", "/inside.txt", 200, b"inside\n"),
            ("a link to a file inside", "/in-link.txt", 200, b"inside\n"),
            ("a file through a link to a folder inside", "/alias/a.txt", 200, b"a\n"),
            ("a link to a file outside", "/out.txt", 404, None),
            ("a file through a link to a folder outside", "/out/secret.txt", 404, None),
            ("a link to a folder outside", "/out/", 404, None),
            ("a folder whose index links outside", "/links-out/", 404, None),
            ("a link to a device", "/zero", 404, None),
            ("a FIFO", "/fifo", 404, None),
            ("a socket", "/socket", 404, None),
        ]
        try:
            os.mknod(inside("null"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            cases.append(("a device", "/null", 404, None))
        except PermissionError:
            pass  # only root makes devices
        self.start_serving()
        for what, path, status, body in cases:
            with self.subTest(what):
                # A FIFO that blocked the open would not be answered at all.
                answer = exchange(self.port, f"GET {path} HTTP/1.0\r\n\r\n".encode(), timeout=5)
                self.assertEqual(status_of(answer), status, answer[:80])
                if body is not None:
                    self.assertTrue(answer.endswith(body))
                self.assertNotIn(b"secret", answer)
        self.assert_no_traceback()


# A server of its own, with the limit on open files that Debian starts
# programs with; it says its port on its first line.
SERVER_WITH_A_CAP = """
import sys
sys.path.insert(0, sys.argv[1])
import serve
server = serve.make_server(sys.argv[2], port=0, quiet=True, max_connections=int(sys.argv[3]) or None)
print(server.server_port, flush=True)
server.serve_forever()
"""
DEBIAN_OPEN_FILES = 1024
SLOW_CLIENTS = 1100


def cpu_seconds(pid):
    """The time a process has run on the processor, its own and the system's."""
    with open(f"/proc/{pid}/stat") as status:
        fields = status.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class ACrowdOfSlowClientsHoldsNoOneElseUp(unittest.TestCase):
    def setUp(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        wanted = SLOW_CLIENTS + 200
        if hard != resource.RLIM_INFINITY and hard < wanted:
            self.skipTest(f"this process may open only {hard} files")
        if soft != resource.RLIM_INFINITY and soft < wanted:
            resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
            self.addCleanup(resource.setrlimit, resource.RLIMIT_NOFILE, (soft, hard))
        self.folder = tempfile.mkdtemp(prefix="wave-serve-test.")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        with open(os.path.join(self.folder, "index.html"), "wb") as page:
            page.write(PAGE)

    def start_server(self, max_connections):
        def limit_open_files():
            resource.setrlimit(resource.RLIMIT_NOFILE, (DEBIAN_OPEN_FILES, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))

        server = subprocess.Popen(
            [sys.executable, "-c", SERVER_WITH_A_CAP, os.path.dirname(os.path.abspath(serve.__file__)), self.folder,
             str(max_connections)], stdout=subprocess.PIPE, preexec_fn=limit_open_files)
        self.addCleanup(server.stdout.close)
        self.addCleanup(server.wait, ANSWER_TIMEOUT_SECONDS)
        self.addCleanup(server.kill)
        line = server.stdout.readline()
        self.assertTrue(line.strip().isdigit(), f"the server did not start: {line!r}")
        return server, int(line)

    def test_others_are_served_and_the_server_rests(self):
        cases = [
            ("held within what the limit on open files leaves", 0),
            ("taken until the system has no descriptor to give", 4096),
        ]
        for what, max_connections in cases:
            with self.subTest(what):
                server, port = self.start_server(max_connections)
                connections = []
                stop = threading.Event()
                try:
                    for _ in range(SLOW_CLIENTS):
                        connection = socket.create_connection((serve.HOST, port), timeout=ANSWER_TIMEOUT_SECONDS)
                        connection.sendall(b"GET / HTTP/1.1\r\nX-Slow: ")
                        connections.append(connection)
                    threading.Thread(target=trickle, args=(connections, 1, stop), daemon=True).start()
                    time.sleep(1)
                    used = cpu_seconds(server.pid)
                    started = time.monotonic()
                    answer = exchange(port, b"GET / HTTP/1.0\r\n\r\n", timeout=ANSWER_TIMEOUT_SECONDS)
                    self.assertTrue(answer.endswith(PAGE), answer[:80])
                    self.assertLess(time.monotonic() - started, 5, "the page came in time")
                    time.sleep(max(0.0, started + 2 - time.monotonic()))
                    share = (cpu_seconds(server.pid) - used) / (time.monotonic() - started)
                    self.assertLess(share, 0.4, "the server does not spin")
                    self.assertIsNone(server.poll())
                finally:
                    stop.set()
                    for connection in connections:
                        connection.close()
                    server.terminate()
                    server.wait(ANSWER_TIMEOUT_SECONDS)


if __name__ == "__main__":
    unittest.main(verbosity=2)
