#!/usr/bin/env python3
"""Serves the built web page from one folder on this machine only, with the
types a browser insists on (.wasm as application/wasm, scripts as
JavaScript) and without caching, so that a rebuilt page is seen at once.
Ctrl-C (or SIGTERM, SIGHUP) stops it cleanly.

Every request is answered with an HTTP status, a malformed one too (400 for
a path that no file can have, such as one with a NUL byte). Only regular
files whose real path lies inside the folder are served: a symbolic link
that leads out of it, a FIFO, a socket or a device is not found (404).

No client can hold the server. A request must arrive whole within
REQUEST_DEADLINE_SECONDS of its connection, and within IDLE_TIMEOUT_SECONDS
of silence, or it is answered 408 and closed; its answer must be sent within
as long again. Requests are read as they come without a thread each, and
only whole ones are answered in threads, MOST_ANSWERS_AT_ONCE at a time. The
connections held at once stay below the number of files the process may
open: when a new one comes beyond that, or the system has no descriptor to
give, the connection that has waited longest for its request is answered
503 and closed, and when none is waiting new ones wait in the listen queue
(of the system's usual length) for a moment, so that a crowd of slow
clients keeps no one else waiting long and the server does not spin.

usage: serve.py DIR [--port PORT]   (port 8000 unless given; 0 picks a free one)

Exit codes: 0 when stopped, 1 when the folder or the port cannot be used,
2 for a command line it does not understand.
"""

import argparse
import collections
import datetime
import email.utils
import errno
import functools
import http.server
import io
import os
import selectors
import signal
import socket
import stat
import sys
import threading
import time
import urllib.parse
from http import HTTPStatus

try:
    import resource
except ImportError:  # not on every system; the caps then take their default
    resource = None

HOST = "127.0.0.1"
DEFAULT_PORT = 8000
# How long a connection may stay silent, while its request comes or while its
# answer is being sent, before the server gives it up.
IDLE_TIMEOUT_SECONDS = 20
# How long a request may take to arrive whole, however it trickles in; and
# how long its answer may take to be sent.
REQUEST_DEADLINE_SECONDS = 30
# Requests answered at once, each in a thread of its own.
MOST_ANSWERS_AT_ONCE = 32
# Connections held at once where the system sets no limit on open files.
MOST_CONNECTIONS = 4096
# Descriptors left for the files being sent and the server's own.
DESCRIPTORS_KEPT_FREE = 64
# How much of a request is read before it is answered: a request line at the
# longest the handler takes (65,536 bytes) and its end. A longer request is
# read on by its handler, under the same deadline.
REQUEST_READ_AHEAD_BYTES = 65540
# How long accepting rests when the system gives no descriptor and there is
# no waiting connection to let go: doubled each time, up to the longest.
ACCEPT_PAUSE_SECONDS = 0.05
LONGEST_ACCEPT_PAUSE_SECONDS = 1.0
# How often the waiting connections are looked over for their deadlines.
DEADLINE_CHECK_SECONDS = 0.1
# The name of each thread that answers a request.
ANSWER_THREAD_NAME = "serve.py answer"

TYPES = {
    ".wasm": "application/wasm",
    ".js": "text/javascript",
    ".mjs": "text/javascript",
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".svg": "image/svg+xml",
    ".png": "image/png",
}

BUSY_ANSWER = (b"HTTP/1.0 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n"
               b"Connection: close\r\nCache-Control: no-cache\r\n\r\nserver busy\n")


def connection_cap():
    """Connections held at once: what the limit on open files leaves."""
    if resource is None:
        return MOST_CONNECTIONS
    soft, _ = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft == resource.RLIM_INFINITY:
        return MOST_CONNECTIONS
    return max(16, min(MOST_CONNECTIONS, soft - DESCRIPTORS_KEPT_FREE))


class Arrival:
    """A connection and what has come of its request."""

    __slots__ = ("socket", "address", "head", "ends", "last_heard", "line_end", "searched")

    def __init__(self, connection, address, now, deadline):
        self.socket = connection
        self.address = address
        self.head = bytearray()
        self.ends = now + deadline
        self.last_heard = now
        self.line_end = -1  # where the request line ends, once it has
        self.searched = 0  # where the search for an end goes on

    def is_whole(self):
        """Whether what has come holds all of the request that its handler
        reads before it answers: a request line and headers up to the blank
        line; a request line without a version (which has no headers); or as
        much as is read ahead. Each byte is looked at about once, however
        the request trickles in."""
        head = self.head
        if len(head) > REQUEST_READ_AHEAD_BYTES:
            return True
        if self.line_end < 0:
            self.line_end = head.find(b"\n", self.searched)
            if self.line_end < 0:
                self.searched = len(head)
                return False
            if len(head[:self.line_end].split()) != 3:
                return True
            self.searched = self.line_end
        if head.find(b"\n\r\n", self.searched) >= 0 or head.find(b"\n\n", self.searched) >= 0:
            return True
        self.searched = max(self.line_end, len(head) - 2)
        return False


class TimedReader(io.RawIOBase):
    """The request: first what was read ahead, then the connection, each read
    within the idle timeout and none past the request's deadline."""

    def __init__(self, connection, head, ends, idle_timeout):
        super().__init__()
        self.connection = connection
        self.head = memoryview(bytes(head))
        self.ends = ends
        self.idle_timeout = idle_timeout

    def readable(self):
        return True

    def readinto(self, buffer):
        if self.head:
            count = min(len(buffer), len(self.head))
            buffer[:count] = self.head[:count]
            self.head = self.head[count:]
            return count
        left = self.ends - time.monotonic()
        if left <= 0:
            raise TimeoutError("the request did not arrive whole in time")
        self.connection.settimeout(min(self.idle_timeout, left))
        return self.connection.recv_into(buffer)


class TimedWriter(io.BufferedIOBase):
    """The answer, sent within the idle timeout at each write and whole
    within its deadline."""

    def __init__(self, connection, ends, idle_timeout):
        super().__init__()
        self.connection = connection
        self.ends = ends
        self.idle_timeout = idle_timeout

    def writable(self):
        return True

    def write(self, data):
        left = self.ends - time.monotonic()
        if left <= 0:
            raise TimeoutError("the answer was not taken in time")
        self.connection.settimeout(min(self.idle_timeout, left))
        self.connection.sendall(data)
        return len(data)


class NotInTheFolder(Exception):
    """A path that names nothing the server may send."""


class PageRequestHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}
    timeout = IDLE_TIMEOUT_SECONDS
    deadline = REQUEST_DEADLINE_SECONDS
    # A request line without a version, or with one that cannot be read, is
    # answered as HTTP/1.0 is, with a status line, not in the headerless
    # HTTP/0.9 that no client speaks any more.
    default_request_version = "HTTP/1.0"

    def setup(self):
        """The server hands over an Arrival: its connection, with what it has
        read of the request."""
        arrival = self.request
        self.request = self.connection = arrival.socket
        self.rfile = io.BufferedReader(TimedReader(arrival.socket, arrival.head, arrival.ends, self.timeout))
        self.wfile = TimedWriter(arrival.socket, time.monotonic() + self.deadline, self.timeout)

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
        """Sends the headers of what the path names and returns the file to
        send after them, or None when the answer is complete."""
        name = self.translate_path(self.path)
        try:
            place, status = self.place_in_folder(name)
            if stat.S_ISDIR(status.st_mode):
                if not urllib.parse.urlsplit(self.path).path.endswith("/"):
                    return self.redirect_to_folder()
                name = self.index_in(name)
                if name is None:
                    return self.list_directory(place)
                place, status = self.place_in_folder(name)
            if name.endswith("/"):
                raise NotInTheFolder  # a file's name with a folder's ending
            opened = self.open_regular_file(place, status)
        except ValueError:
            # A NUL byte or a lone surrogate in the path: the system cannot
            # even look such a name up, so no file has it.
            self.send_error(HTTPStatus.BAD_REQUEST, "No file can have this name")
            return None
        except (NotInTheFolder, OSError):
            self.send_error(HTTPStatus.NOT_FOUND, "File not found")
            return None
        try:
            status = os.fstat(opened.fileno())
            if self.unchanged_since_asked(status):
                self.send_response(HTTPStatus.NOT_MODIFIED)
                self.end_headers()
                opened.close()
                return None
            self.send_response(HTTPStatus.OK)
            self.send_header("Content-type", self.guess_type(name))
            self.send_header("Content-Length", str(status.st_size))
            self.send_header("Last-Modified", self.date_time_string(status.st_mtime))
            self.end_headers()
            return opened
        except BaseException:
            opened.close()
            raise

    def place_in_folder(self, name):
        """The real path of `name` and what it is, when that is inside the
        served folder and a folder or a regular file."""
        folder = os.path.realpath(self.directory)
        place = os.path.realpath(name)
        if os.path.commonpath([folder, place]) != folder:
            raise NotInTheFolder
        status = os.stat(place)
        if not (stat.S_ISDIR(status.st_mode) or stat.S_ISREG(status.st_mode)):
            raise NotInTheFolder
        return place, status

    @staticmethod
    def index_in(folder_name):
        """The name of the folder's index page, None when it has none."""
        for index in ("index.html", "index.htm"):
            name = os.path.join(folder_name, index)
            if os.path.lexists(name):
                return name
        return None

    @staticmethod
    def open_regular_file(place, status):
        """The file at `place`, opened without waiting (a FIFO put in its place
        meanwhile would block the open) and without following a link put
        there; it must still be the regular file found."""
        descriptor = os.open(place, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | getattr(os, "O_NOFOLLOW", 0))
        opened = os.fdopen(descriptor, "rb")
        now = os.fstat(descriptor)
        if not stat.S_ISREG(now.st_mode) or (now.st_dev, now.st_ino) != (status.st_dev, status.st_ino):
            opened.close()
            raise NotInTheFolder
        return opened

    def redirect_to_folder(self):
        parts = urllib.parse.urlsplit(self.path)
        self.send_response(HTTPStatus.MOVED_PERMANENTLY)
        self.send_header("Location", urllib.parse.urlunsplit(parts._replace(path=parts.path + "/")))
        self.send_header("Content-Length", "0")
        self.end_headers()
        return None

    def unchanged_since_asked(self, status):
        """Whether the browser's copy, of the time it names, is still the file's."""
        asked = self.headers.get("If-Modified-Since")
        if asked is None or "If-None-Match" in self.headers:
            return False
        try:
            since = email.utils.parsedate_to_datetime(asked)
        except (TypeError, IndexError, OverflowError, ValueError):
            return False
        if since.tzinfo is None:
            since = since.replace(tzinfo=datetime.timezone.utc)
        return int(status.st_mtime) <= since.timestamp()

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


class PageServer(http.server.HTTPServer):
    """Reads every connection's request as it comes, on the serving thread,
    and answers whole requests in threads of their own."""

    # Connections waiting to be taken: a browser opens several at once.
    request_queue_size = socket.SOMAXCONN

    def __init__(self, address, handler_class, idle_timeout, deadline, max_connections, max_answers):
        super().__init__(address, handler_class)
        self.idle_timeout = idle_timeout
        self.deadline = deadline
        self.max_connections = max_connections
        self.max_answers = max_answers
        self.socket.setblocking(False)
        self.selector = selectors.DefaultSelector()
        self.wake_reader, self.wake_writer = socket.socketpair()
        self.wake_reader.setblocking(False)
        self.wake_writer.setblocking(False)
        self.lock = threading.Lock()
        # In the order they came: the first is the one that waited longest.
        self.waiting = collections.OrderedDict()
        self.whole = collections.deque()
        self.answering = 0
        self.accepting = False
        self.accept_pause = ACCEPT_PAUSE_SECONDS
        self.accept_again_at = 0.0
        self.stop_requested = False
        self.stopped = threading.Event()
        self.stopped.set()

    def serve_forever(self, poll_interval=0.5):
        self.stopped.clear()
        self.stop_requested = False
        self.selector.register(self.wake_reader, selectors.EVENT_READ)
        self.accept_new(True)
        try:
            next_check = time.monotonic()
            while not self.stop_requested:
                wait = DEADLINE_CHECK_SECONDS if self.waiting or not self.accepting else poll_interval
                for key, _ in self.selector.select(wait):
                    if key.fileobj is self.socket:
                        self.take_new_connections()
                    elif key.fileobj is self.wake_reader:
                        self.drain_wakes()
                    elif key.data.socket in self.waiting:
                        # (not one let go, or found whole, by an event
                        # before it in this round)
                        self.read_request(key.data)
                now = time.monotonic()
                if now >= next_check:
                    self.give_up_overdue(now)
                    next_check = now + DEADLINE_CHECK_SECONDS
                if not self.accepting and now >= self.accept_again_at and self.has_room():
                    self.accept_new(True)
                self.start_answers()
        finally:
            self.accept_new(False)
            self.selector.unregister(self.wake_reader)
            for arrival in list(self.waiting.values()):
                self.let_go(arrival)
            with self.lock:
                unanswered, self.whole = list(self.whole), collections.deque()
            for arrival in unanswered:
                self.shutdown_request(arrival.socket)
            self.stopped.set()

    def shutdown(self):
        """Stops serve_forever and waits until it has stopped."""
        self.stop_requested = True
        self.wake()
        self.stopped.wait()

    def server_close(self):
        super().server_close()
        self.selector.close()
        self.wake_reader.close()
        self.wake_writer.close()

    def accept_new(self, accepting):
        if accepting != self.accepting:
            if accepting:
                self.selector.register(self.socket, selectors.EVENT_READ)
            else:
                self.selector.unregister(self.socket)
            self.accepting = accepting

    def has_room(self):
        with self.lock:
            return len(self.waiting) + len(self.whole) + self.answering < self.max_connections

    def take_new_connections(self):
        for _ in range(64):  # then the others get their turn
            if not self.has_room() and not self.let_go_of_the_longest_waiting():
                self.pause_accepting()
                return
            try:
                connection, address = self.socket.accept()
            except BlockingIOError:
                break
            except OSError as error:
                if error.errno not in (errno.EMFILE, errno.ENFILE, errno.ENOBUFS, errno.ENOMEM):
                    break  # the client gave up before it was taken, or the like
                # No descriptor to give: free one, or rest, rather than spin.
                if not self.let_go_of_the_longest_waiting():
                    self.pause_accepting()
                    return
                continue
            connection.setblocking(False)
            arrival = Arrival(connection, address, time.monotonic(), self.deadline)
            self.waiting[connection] = arrival
            self.selector.register(connection, selectors.EVENT_READ, arrival)
        self.accept_pause = ACCEPT_PAUSE_SECONDS

    def pause_accepting(self):
        self.accept_new(False)
        self.accept_again_at = time.monotonic() + self.accept_pause
        self.accept_pause = min(2 * self.accept_pause, LONGEST_ACCEPT_PAUSE_SECONDS)

    def let_go_of_the_longest_waiting(self):
        """Answers 503 to the connection that has waited longest for its
        request, and closes it. False when none is waiting."""
        if not self.waiting:
            return False
        arrival = next(iter(self.waiting.values()))
        try:
            arrival.socket.send(BUSY_ANSWER)
        except OSError:
            pass
        self.let_go(arrival)
        return True

    def let_go(self, arrival):
        self.selector.unregister(arrival.socket)
        del self.waiting[arrival.socket]
        self.shutdown_request(arrival.socket)

    def read_request(self, arrival):
        try:
            chunk = arrival.socket.recv(REQUEST_READ_AHEAD_BYTES)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            self.let_go(arrival)
            return
        arrival.last_heard = time.monotonic()
        arrival.head += chunk
        if not chunk or arrival.is_whole():
            self.answer_soon(arrival)

    def give_up_overdue(self, now):
        """A request not whole by its deadline, or silent too long, goes to
        its handler as it is, which answers 408."""
        for arrival in [a for a in self.waiting.values()
                        if now >= a.ends or now - a.last_heard >= self.idle_timeout]:
            arrival.ends = min(arrival.ends, now)
            self.answer_soon(arrival)

    def answer_soon(self, arrival):
        self.selector.unregister(arrival.socket)
        del self.waiting[arrival.socket]
        with self.lock:
            self.whole.append(arrival)

    def start_answers(self):
        with self.lock:
            while self.whole and self.answering < self.max_answers:
                arrival = self.whole.popleft()
                self.answering += 1
                threading.Thread(target=self.answer, args=(arrival,), name=ANSWER_THREAD_NAME, daemon=True).start()

    def answer(self, arrival):
        try:
            arrival.socket.setblocking(True)
            self.finish_request(arrival, arrival.address)
        except Exception:  # noqa: BLE001 - one request's fault ends that request alone
            self.handle_error(arrival.socket, arrival.address)
        finally:
            self.shutdown_request(arrival.socket)
            with self.lock:
                self.answering -= 1
            self.wake()

    def wake(self):
        try:
            self.wake_writer.send(b"\0")
        except OSError:
            pass  # already awake, or closed

    def drain_wakes(self):
        try:
            while self.wake_reader.recv(4096):
                pass
        except OSError:
            pass


def make_server(directory, port=DEFAULT_PORT, quiet=False, idle_timeout=IDLE_TIMEOUT_SECONDS,
                deadline=REQUEST_DEADLINE_SECONDS, max_connections=None, max_answers=MOST_ANSWERS_AT_ONCE):
    """An HTTP server for the files under directory on HOST:port, not yet
    serving; port 0 picks a free one (server.server_port tells which).
    idle_timeout: seconds of silence after which a connection is given up;
    deadline: seconds in which a request must arrive whole, and again in
    which its answer must be sent; max_connections: connections held at once
    (from the limit on open files unless given); max_answers: requests
    answered at once."""
    base = QuietPageRequestHandler if quiet else PageRequestHandler
    handler_class = type(base.__name__, (base,), {"timeout": idle_timeout, "deadline": deadline})
    return PageServer((HOST, port), functools.partial(handler_class, directory=os.fspath(directory)),
                      idle_timeout, deadline, max_connections or connection_cap(), max_answers)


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
