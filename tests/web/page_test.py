#!/usr/bin/python3
"""The web page in a real browser: headless Chromium driven through
chromedriver, against the page served by this test on a free port, used as
a visitor uses it.

The program's own piece: Run renders it with its progress lines in order,
the words handed to Web Audio are bit for bit the program's PCM in one
buffer of the whole block, the notice waits with the program's caption and
text (in Japanese, marked so, with its English beside it) and keeps the
focus, and OK (or Escape) stops the sound and returns the page to its start.

The studio: a song typed into the editor plays with the words that
`wave-export --song` writes for the same text, rendered natively here, each
tile handed to the song player as it is rendered and only the frames that
sound; each download is the very file wave-export writes (WAV to the last
sound and of the whole block, MIDI), or the song file itself; the playhead
follows the sound, and the end of the sound, or Stop, returns the page to
its start. Play while a song plays switches to the edited song at the
frame playing, with its words from there on, and a damaged edit leaves the
song playing. The tokens that sound are marked, through a repeat, a
pattern and a chord, and so are the notes on the roll. The roll loops bars
without a gap and moves the playhead; Space and Escape play and stop. The
song is kept across a reload, opened from and saved to files, and an
example asks before it replaces edits; a MIDI file dropped on the editor
comes in as wave-import brings it. A damaged song is shown at its line and
column and Play says why it cannot play. A shared link restores the same
text and the same words; a damaged link says so. Everything works from the
keyboard, axe-core finds no serious or critical fault in the light or the
dark scheme, no task on the page's thread takes 50 ms or more, and nothing
reaches the console as an error. A page without its module says so.

Runs under Debian's /usr/bin/python3, where python3-selenium is importable.
Chromium and chromedriver are found on PATH, or named by WAVE_CHROMIUM and
WAVE_CHROMEDRIVER. Exit code 77 (a skip) when the browser cannot start here.

usage: page_test.py --page DIR --digest HEX --export PATH --import PATH --axe PATH
                    [--long-tasks] [--screenshot PATH] [unittest options]
  --page: the built page; --digest: the SHA-256 of the program's PCM;
  --export, --import: wave-export and wave-import, built natively; --axe:
  axe-core's axe.min.js;
  --long-tasks: only the watch on the page's tasks (NoLongTasks), which
  the other tests leave out, since it wants the machine to itself;
  --screenshot: where to save a picture of the page playing a song (the
  picture of the web page's description, docs/web-page.png).
"""

import argparse
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "web", "tools"))
import serve  # noqa: E402
from expected_run import EXPECTED_STDOUT, NOTICE_CAPTION, NOTICE_TEXT  # noqa: E402

try:
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError as missing:
    sys.exit(f"page_test.py: selenium is missing ({missing}); scripts/install-deps --all installs python3-selenium")

SKIP_EXIT_CODE = 77
PAGE = None
DIGEST = None
EXPORT = None
IMPORT = None
AXE = None
SCREENSHOT = None
BROWSER = None
DOWNLOADS = None

EXPECTED_LINES = EXPECTED_STDOUT.decode()
FRAMES = 3969000
CHANNELS = 2
FRAME_RATE = 22050
# The render itself takes about a second; a loaded machine may take far longer.
RENDER_TIMEOUT_SECONDS = 120
STEP_TIMEOUT_SECONDS = 30
POLL_SECONDS = 0.01
LONG_TASK_MS = 50

# A song of our own, short, with a note, a chord-like pair of tracks, holds,
# rests, bar lines and a comment: about three seconds of sound with its echoes.
SHORT_SONG = """title = "A test of the page"
# two tracks, half a second of notes
[[render]]
channel = 3
mix = 0.1
left = 1.0
right = 0.7
steps = "C5 - E5 | G5 . C6 -"

[[render]]
channel = 11
mix = 0.2
left = 0.8
right = 1.0
steps = ". E4 . E4 # the hiss"
"""

# The reader refuses it at line 6, column 13, where H4 stands.
DAMAGED_SONG = """[[render]]
channel = 2
mix = 0.1
left = 1
right = 1
steps = "C4 H4"
"""

# Run in every document before its own scripts: counts what is handed to
# Web Audio (every buffer made, every source started and stopped) and keeps
# every task on the page's thread of 50 ms or more.
WATCH_THE_PAGE = """
window.audioCalls = { buffers: 0, sourcesStarted: 0, sourcesStopped: 0 };
window.longTasks = [];
if (typeof PerformanceObserver === 'function'
    && PerformanceObserver.supportedEntryTypes.includes('longtask')) {
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      window.longTasks.push({ start: entry.startTime, duration: entry.duration });
    }
  }).observe({ type: 'longtask', buffered: true });
}
if (typeof BaseAudioContext === 'function') {
  const createBuffer = BaseAudioContext.prototype.createBuffer;
  BaseAudioContext.prototype.createBuffer = function (...args) {
    window.audioCalls.buffers += 1;
    return createBuffer.apply(this, args);
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    window.audioCalls.sourcesStarted += 1;
    return start.apply(this, args);
  };
  const stop = AudioBufferSourceNode.prototype.stop;
  AudioBufferSourceNode.prototype.stop = function (...args) {
    window.audioCalls.sourcesStopped += 1;
    return stop.apply(this, args);
  };
}
"""

# What plays, read from the page; held in window.heldPlayback so that it can
# still be looked at after the page has let it go. A song plays in tiles,
# through the song player, in a context at its frame rate; the program's
# piece from one buffer.
READ_PLAYBACK = """
const playback = wavePage.playback;
window.heldPlayback = playback;
if (playback.stream) {
  return { streamed: true, contextState: playback.context.state, frameRate: playback.context.sampleRate,
           calls: window.audioCalls };
}
return {
  contextState: playback.context.state,
  frames: playback.buffer.length,
  channels: playback.buffer.numberOfChannels,
  frameRate: playback.buffer.sampleRate,
  sourceBuffer: playback.source.buffer === playback.buffer,
  calls: window.audioCalls,
};
"""

# The SHA-256 of the words that the held playback's AudioBuffer holds, read
# back from its samples (each word w held as w / 32768).
DIGEST_OF_WHAT_PLAYS = """
const done = arguments[arguments.length - 1];
const buffer = window.heldPlayback.buffer;
const channels = buffer.numberOfChannels;
const words = new Int16Array(channels * buffer.length);
for (let channel = 0; channel < channels; channel += 1) {
  const samples = buffer.getChannelData(channel);
  for (let frame = 0; frame < buffer.length; frame += 1) {
    words[frame * channels + channel] = samples[frame] * 32768;
  }
}
crypto.subtle.digest('SHA-256', words.buffer).then((digest) => done(
  Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('')));
"""

READ_NOTICE = """
const notice = document.getElementById('notice');
const text = document.getElementById('notice-text');
const translation = document.getElementById('notice-translation');
return {
  open: notice.open,
  modal: notice.matches(':modal'),
  caption: document.getElementById('notice-caption').textContent,
  text: text.textContent,
  textLanguage: text.closest('[lang]').lang,
  translationLanguage: translation.closest('[lang]').lang,
  translation: translation.textContent.replace(/\\s+/g, ' ').trim(),
  buttons: Array.from(notice.querySelectorAll('button'), (button) => button.textContent),
};
"""

READ_PAGE = """
return {
  state: wavePage.state,
  playEnabled: !document.getElementById('play').disabled,
  runEnabled: !document.getElementById('run').disabled,
  stopEnabled: !document.getElementById('stop').disabled,
  noticeOpen: document.getElementById('notice').open,
  playheadSeconds: wavePage.picture.playheadSeconds(),
};
"""

READ_HELD_PLAYBACK = "return {calls: window.audioCalls, contextState: heldPlayback.context.state};"

RUN_AXE = """
const done = arguments[arguments.length - 1];
axe.run(document, { resultTypes: ['violations'] }).then((results) => done(results.violations
  .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
  .map((violation) => ({ id: violation.id, impact: violation.impact,
                         nodes: violation.nodes.map((node) => node.target.join(' ')) }))));
"""


def find_program(setting, names):
    named = os.environ.get(setting)
    if named:
        return named
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    sys.exit(f"page_test.py: no {names[0]} on PATH (set {setting}, or scripts/install-deps --all)")


def start_browser(profile_dir, download_dir):
    options = webdriver.ChromeOptions()
    options.binary_location = find_program("WAVE_CHROMIUM", ["chromium", "chromium-browser"])
    # Headless, without the background connections that a closed network
    # refuses, on a profile of its own.
    for argument in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     f"--user-data-dir={profile_dir}", "--window-size=960,1000"]:
        options.add_argument(argument)
    # Chromium's sandbox does not run as root; users are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    options.add_experimental_option("prefs", {"download.default_directory": download_dir,
                                              "download.prompt_for_download": False})
    service = Service(find_program("WAVE_CHROMEDRIVER", ["chromedriver"]), log_path=os.devnull)
    browser = webdriver.Chrome(service=service, options=options)
    browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH_THE_PAGE})
    browser.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": download_dir})
    browser.set_script_timeout(STEP_TIMEOUT_SECONDS)
    return browser


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(POLL_SECONDS)
    raise AssertionError(f"timed out waiting for {what}")


def console_errors():
    return [entry for entry in BROWSER.get_log("browser") if entry["level"] == "SEVERE"]


def native_file(text, name="song.wav", *options):
    """The file called `name` that wave-export writes for the song `text`
    with `options`: a WAV file, or a MIDI file for a name ending in .mid."""
    with tempfile.TemporaryDirectory(prefix="wave-song.") as work:
        song = os.path.join(work, "song.toml")
        out = os.path.join(work, name)
        with open(song, "w", encoding="utf-8") as file:
            file.write(text)
        subprocess.run([EXPORT, *options, "--song", song, out], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with open(out, "rb") as file:
            return file.read()


def native_wav(text, trim=False):
    """The WAV file that wave-export writes for the song `text`: the whole
    block, or with `trim` up to its last sound."""
    return native_file(text, "song.wav", *(["--trim"] if trim else []))


def native_words(text):
    """The words of the whole block that wave-export renders for `text`,
    as 16-bit integers, left then right."""
    data = words_of_wav(native_wav(text))
    return struct.unpack(f"<{len(data) // 2}h", data)


def words_of_wav(wav):
    """The words of a WAV file's data chunk."""
    at = 12
    while at + 8 <= len(wav):
        name, size = struct.unpack_from("<4sI", wav, at)
        if name == b"data":
            return wav[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise AssertionError("no data chunk")


def press(*keys):
    """Presses the keys together, as a user does, on whatever has the
    focus; a string is typed."""
    actions = ActionChains(BROWSER)
    held = [key for key in keys[:-1] if key in (Keys.CONTROL, Keys.SHIFT, Keys.ALT, Keys.META)]
    for key in held:
        actions.key_down(key)
    actions.send_keys(keys[-1])
    for key in reversed(held):
        actions.key_up(key)
    actions.perform()


def downloaded(name, size, kind="wav"):
    """Chooses the `kind` of file to download (the value of its menu's
    option), presses Download and returns the file's bytes once all `size`
    of them are there under `name`."""
    for left in os.listdir(DOWNLOADS):
        os.remove(os.path.join(DOWNLOADS, left))
    BROWSER.execute_script("document.getElementById('download-kind').value = arguments[0]", kind)
    BROWSER.find_element(By.ID, "download").click()
    path = os.path.join(DOWNLOADS, name)
    wait_for(lambda: os.path.exists(path) and os.path.getsize(path) == size, RENDER_TIMEOUT_SECONDS,
             "the download")
    with open(path, "rb") as file:
        return file.read()


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def raw_deflate(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def base64url(data):
    import base64
    return base64.urlsafe_b64encode(data).decode().rstrip("=")


def bomb_link():
    """The fragment of a link whose song of 256 MB of '#' deflates to some
    250 KB: unpacked whole, it would hold up the page for a second."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = b"#" * (1 << 20)
    packed = b"".join(packer.compress(block) for _ in range(256)) + packer.flush()
    return "#song=" + base64url(packed)


class PageTest(unittest.TestCase):
    """Serves a folder and opens the page from it in the shared browser."""

    @classmethod
    def serve(cls, directory):
        cls.server, cls.url = serve.serve_in_background(directory)
        cls.addClassCleanup(cls.server.server_close)
        cls.addClassCleanup(cls.server.shutdown)

    @classmethod
    def open_page(cls, directory=None, fragment="", keep_the_song=False):
        """Opens the page, as at a first visit unless `keep_the_song`: then
        with the song that the page kept in the browser."""
        if directory is not None:
            cls.serve(directory)
        BROWSER.get_log("browser")  # what earlier pages logged is theirs
        if not keep_the_song:
            BROWSER.execute_cdp_cmd("Storage.clearDataForOrigin",
                                    {"origin": cls.url.rstrip("/"), "storageTypes": "local_storage"})
        BROWSER.get("about:blank")
        BROWSER.get(cls.url + fragment)
        wait_for(lambda: BROWSER.execute_script("return document.readyState === 'complete' && "
                                                "typeof wavePage === 'object' && wavePage.ready"),
                 STEP_TIMEOUT_SECONDS, "the page to be ready")

    @classmethod
    def page_state(cls):
        return BROWSER.execute_script(READ_PAGE)

    @classmethod
    def status(cls):
        return BROWSER.find_element(By.ID, "status").text

    @classmethod
    def status_once(cls, holds, what):
        """The status line as soon as `holds(status)`, read once at each look."""
        return wait_for(lambda: (lambda status: holds(status) and status)(cls.status()), STEP_TIMEOUT_SECONDS, what)

    @classmethod
    def editor_text(cls):
        return BROWSER.execute_script("return wavePage.editor.text()")

    @classmethod
    def set_editor_text(cls, text):
        BROWSER.execute_script("wavePage.editor.setText(arguments[0])", text)

    @classmethod
    def type_into_editor(cls, text):
        """Clears the editor and types `text` into it, key by key."""
        content = BROWSER.find_element(By.CSS_SELECTOR, "#editor .cm-content")
        content.click()
        content.send_keys(Keys.CONTROL, "a")
        content.send_keys(Keys.DELETE)
        content.send_keys(text)
        wait_for(lambda: cls.editor_text() == text, STEP_TIMEOUT_SECONDS, "the typed text")

    @classmethod
    def wait_until_playing(cls, button="play"):
        """Presses `button` (or calls it when it is a function) and waits
        until the page plays."""
        if callable(button):
            button()
        else:
            BROWSER.find_element(By.ID, button).click()
        wait_for(lambda: cls.page_state()["state"] != "rendering" or None, RENDER_TIMEOUT_SECONDS,
                 "the render")
        if cls.page_state()["state"] != "playing":
            raise AssertionError(f"the page did not start playing: {cls.page_state()} {cls.status()!r}")
        return BROWSER.execute_script(READ_PLAYBACK)

    @classmethod
    def held_by_the_player(cls, first, end):
        """What the song player holds of the song that plays: the words of
        its frames from `first` to `end`, and the frames of its chunks."""
        return BROWSER.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "wavePage.song.held(arguments[0], arguments[1]).then(({ words, held }) =>"
            " done({ words: words && Array.from(words), held }));", first, end)

    @classmethod
    def wait_for_digest(cls):
        return wait_for(lambda: BROWSER.execute_script("return wavePage.pcmSha256"),
                        STEP_TIMEOUT_SECONDS, "the digest of the words playing")

    @classmethod
    def digest_of_what_plays(cls):
        return BROWSER.execute_async_script(DIGEST_OF_WHAT_PLAYS)

    @classmethod
    def stopped_and_at_start(cls):
        page = cls.page_state()
        held = BROWSER.execute_script(READ_HELD_PLAYBACK)
        # The context's close completes a moment after the sound stops.
        if page["state"] == "start" and held["contextState"] == "closed":
            return {"page": page, "playback": held}
        return None

    def assert_at_start(self, page):
        self.assertEqual(page, {"state": "start", "playEnabled": True, "runEnabled": True, "stopEnabled": False,
                                "noticeOpen": False, "playheadSeconds": 0})


class PlayingThePiece(PageTest):
    @classmethod
    def setUpClass(cls):
        cls.open_page(PAGE)
        BROWSER.find_element(By.ID, "run").click()
        cls.progress_seen = []
        cls.lines_while_rendering = False
        deadline = time.monotonic() + RENDER_TIMEOUT_SECONDS
        while time.monotonic() < deadline:
            progress = BROWSER.find_element(By.ID, "progress").get_attribute("textContent")
            if not cls.progress_seen or cls.progress_seen[-1] != progress:
                cls.progress_seen.append(progress)
            if cls.page_state()["state"] != "rendering":
                break
            cls.lines_while_rendering |= progress != ""
            time.sleep(POLL_SECONDS)
        cls.playback = cls.wait_until_playing(lambda: None)
        cls.digest = cls.wait_for_digest()
        cls.notice = BROWSER.execute_script(READ_NOTICE)
        cls.notice_shown_text = BROWSER.find_element(By.ID, "notice-text").text
        cls.focus_in_notice = []
        for keys in ((Keys.TAB,), (Keys.SHIFT, Keys.TAB), (Keys.TAB,), (Keys.TAB,)):
            press(*keys)
            cls.focus_in_notice.append(BROWSER.switch_to.active_element.get_attribute("id"))
        cls.digest_read_back = cls.digest_of_what_plays()
        cls.caption = BROWSER.find_element(By.ID, "roll-caption").text
        cls.errors = console_errors()

    def test_the_progress_lines_appear_while_rendering_in_order(self):
        for text in self.progress_seen:
            self.assertTrue(EXPECTED_LINES.startswith(text), f"out of order: {text!r}")
        self.assertEqual(self.progress_seen[-1], EXPECTED_LINES)
        # The render in time order prints every line as it begins, then
        # renders all tracks together: the lines show while it renders.
        self.assertTrue(self.lines_while_rendering, "the lines did not show while the piece rendered")

    def test_the_words_handed_to_web_audio_are_the_programs_pcm(self):
        self.assertEqual(self.digest, DIGEST)
        self.assertEqual(self.digest_read_back, DIGEST)

    def test_one_buffer_of_the_whole_block_plays_at_the_pieces_frame_rate(self):
        self.assertEqual(self.playback["contextState"], "running")
        self.assertEqual((self.playback["frames"], self.playback["channels"], self.playback["frameRate"]),
                         (FRAMES, CHANNELS, FRAME_RATE))
        self.assertTrue(self.playback["sourceBuffer"])
        self.assertEqual(self.playback["calls"], {"buffers": 1, "sourcesStarted": 1, "sourcesStopped": 0})

    def test_the_notice_waits_with_the_programs_caption_and_text_in_japanese_and_in_english(self):
        self.assertEqual(self.notice, {
            "open": True, "modal": True, "caption": NOTICE_CAPTION, "text": NOTICE_TEXT, "textLanguage": "ja",
            "translationLanguage": "en", "buttons": ["OK"],
            "translation": "In English: Now playing. Pressing OK ends the program. "
                           "When playback has finished, press OK to quit."})
        self.assertEqual(self.notice_shown_text, NOTICE_TEXT, "the two lines are not shown as two lines")

    def test_the_roll_shows_the_pieces_renders_over_the_whole_block(self):
        self.assertEqual(self.caption, "Piano roll of the song: 7 renders, 1120 notes, 3:00.0 long.")

    def test_the_focus_stays_in_the_open_notice(self):
        self.assertEqual(self.focus_in_notice, ["notice-ok"] * 4)

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


class ClosingTheNotice(PageTest):
    @classmethod
    def setUpClass(cls):
        cls.open_page(PAGE)
        cls.wait_until_playing("run")
        cls.wait_for_digest()
        BROWSER.find_element(By.ID, "notice-ok").click()
        cls.after_ok = wait_for(cls.stopped_and_at_start, STEP_TIMEOUT_SECONDS, "the page's start")
        cls.status_after_ok = cls.status()
        cls.focus_after_ok = BROWSER.switch_to.active_element.get_attribute("id")
        # Again, and this time closed with Escape: the same words, the same end.
        cls.wait_until_playing("run")
        cls.second_digest = cls.wait_for_digest()
        BROWSER.find_element(By.ID, "notice").send_keys(Keys.ESCAPE)
        cls.after_escape = wait_for(cls.stopped_and_at_start, STEP_TIMEOUT_SECONDS, "the page's start")
        cls.errors = console_errors()

    def test_ok_and_escape_stop_the_sound_at_once(self):
        for after, plays in ((self.after_ok, 1), (self.after_escape, 2)):
            self.assertEqual(after["playback"], {
                "calls": {"buffers": plays, "sourcesStarted": plays, "sourcesStopped": plays},
                "contextState": "closed"})

    def test_the_page_returns_to_its_start_and_says_so(self):
        for after in (self.after_ok, self.after_escape):
            self.assert_at_start(after["page"])
        self.assertEqual(self.status_after_ok, "Stopped.")
        self.assertEqual(self.focus_after_ok, "run")

    def test_playing_again_gives_the_same_words(self):
        self.assertEqual(self.second_digest, DIGEST)

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


class PlayingASongTypedIn(PageTest):
    """A song typed key by key, played to its end; its words and its files."""

    @classmethod
    def setUpClass(cls):
        cls.native = native_wav(SHORT_SONG)
        cls.native_trimmed = native_wav(SHORT_SONG, trim=True)
        cls.native_midi = native_file(SHORT_SONG, "song.mid")
        cls.open_page(PAGE)
        cls.type_into_editor(SHORT_SONG)
        cls.playback = cls.wait_until_playing("play")
        cls.status_playing = cls.status()
        cls.digest = cls.wait_for_digest()
        cls.audible = (len(cls.native_trimmed) - (len(cls.native) - FRAMES * 4)) // 4
        cls.held = cls.held_by_the_player(0, cls.audible + 4096)
        cls.playhead = [cls.page_state()["playheadSeconds"]]
        time.sleep(0.5)
        cls.playhead.append(cls.page_state()["playheadSeconds"])
        cls.after_end = wait_for(cls.stopped_and_at_start, STEP_TIMEOUT_SECONDS, "the end of the sound")
        cls.status_after_end = cls.status()
        cls.downloads = {kind: downloaded(name, len(native), kind) for kind, name, native in (
            ("wav", "A-test-of-the-page.wav", cls.native_trimmed),
            ("wav-block", "A-test-of-the-page.wav", cls.native),
            ("midi", "A-test-of-the-page.mid", cls.native_midi),
            ("song", "A-test-of-the-page.toml", SHORT_SONG.encode()))}
        cls.errors = console_errors()

    def test_the_words_handed_to_web_audio_are_those_wave_export_writes(self):
        expected = words_of_wav(self.native)
        self.assertEqual(self.digest, sha256(expected))
        self.assertEqual(struct.pack(f"<{len(self.held['words'])}h", *self.held["words"]),
                         expected[:len(self.held["words"]) * 2])

    def test_the_song_plays_in_tiles_at_its_frame_rate_and_only_its_sound_is_handed_over(self):
        self.assertEqual((self.playback["streamed"], self.playback["frameRate"]), (True, FRAME_RATE))
        self.assertEqual(self.playback["calls"], {"buffers": 0, "sourcesStarted": 0, "sourcesStopped": 0})
        # Its chunks (2,048 frames each) reach just past its last sound.
        self.assertGreater(self.held["held"], self.audible - 2048)
        self.assertLessEqual(self.held["held"], self.audible + 2048)

    def test_the_playhead_follows_the_sound(self):
        self.assertIn("Playing the song", self.status_playing)
        self.assertLess(self.playhead[0], self.playhead[1])

    def test_the_end_of_the_sound_returns_the_page_to_its_start(self):
        self.assert_at_start(self.after_end["page"])
        self.assertEqual(self.after_end["playback"]["contextState"], "closed")
        self.assertEqual(self.status_after_end, "The song has ended.")

    def test_each_download_is_the_file_wave_export_writes_named_after_the_title(self):
        expected = {"wav": self.native_trimmed, "wav-block": self.native, "midi": self.native_midi,
                    "song": SHORT_SONG.encode()}
        for kind, data in self.downloads.items():
            with self.subTest(kind=kind):
                self.assertEqual(len(data), len(expected[kind]))
                self.assertEqual(sha256(data), sha256(expected[kind]))

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


class StoppingASong(PageTest):
    @classmethod
    def setUpClass(cls):
        cls.open_page(PAGE)
        if SCREENSHOT:
            cls.take_screenshot()
        cls.wait_until_playing("play")
        BROWSER.find_element(By.ID, "stop").click()
        cls.after_stop = wait_for(cls.stopped_and_at_start, STEP_TIMEOUT_SECONDS, "the page's start")
        cls.status_after_stop = cls.status()

    @classmethod
    def take_screenshot(cls):
        """The page playing songs/patterns-and-chords.toml, its bars 3 and 4
        looping, what sounds marked in the editor and on the roll."""
        BROWSER.set_window_size(1000, 1180)
        BROWSER.execute_script("const menu = document.getElementById('song-menu');"
                               "menu.value = 'patterns-and-chords.toml'; menu.dispatchEvent(new Event('change'));")
        ADamagedSong.wait_for_diagnostics()
        BROWSER.execute_script("const text = wavePage.editor.text(); const at = text.indexOf('[[render]]');"
                               "wavePage.editor.select(at, at);"
                               "wavePage.editor.view.scrollDOM.scrollTop = wavePage.editor.view.lineBlockAt(at).top;")
        cls.wait_until_playing("play")
        BROWSER.execute_script("document.activeElement.blur()")
        roll, x, y = LoopingAndSeeking.roll_point(LoopingAndSeeking.fraction_of(2.5 * 44096), True)
        _, x_end, _ = LoopingAndSeeking.roll_point(LoopingAndSeeking.fraction_of(3.5 * 44096), True)
        ActionChains(BROWSER).move_to_element_with_offset(roll, x, y).click_and_hold() \
            .move_by_offset(x_end - x, 0).release().perform()
        BROWSER.execute_script("window.scrollTo(0, 0)")
        wait_for(lambda: cls.page_state()["playheadSeconds"] > 5.3 and BROWSER.execute_script(
            "return wavePage.editor.sounding().length > 2"), STEP_TIMEOUT_SECONDS, "the playhead in the loop")
        BROWSER.save_screenshot(SCREENSHOT)
        BROWSER.find_element(By.ID, "stop").click()
        wait_for(cls.stopped_and_at_start, STEP_TIMEOUT_SECONDS, "the page's start")
        BROWSER.find_element(By.ID, "loop").click()
        BROWSER.set_window_size(960, 1000)
        cls.open_page()

    def test_stop_stops_the_sound_and_returns_the_page_to_its_start(self):
        self.assertEqual(self.after_stop["playback"]["contextState"], "closed")
        self.assert_at_start(self.after_stop["page"])
        self.assertEqual(self.status_after_stop, "Stopped.")


class ADamagedSong(PageTest):
    # (song, line, column, the text the diagnostic marks, its words)
    CASES = [
        (DAMAGED_SONG, 6, 13, "H4", "there is no note H"),
        # Characters beyond one UTF-16 unit before the fault, on its line.
        ('title = "\U0001F3B5 \u00e9" x\n', 1, 15, "x", None),
        (DAMAGED_SONG.replace("mix = 0.1", "mix = 0,1"), 3, 8, ",1", None),
    ]

    @classmethod
    def setUpClass(cls):
        for left in os.listdir(DOWNLOADS):
            os.remove(os.path.join(DOWNLOADS, left))
        cls.open_page(PAGE)
        cls.type_into_editor(DAMAGED_SONG)
        cls.typed = cls.wait_for_diagnostics()
        cls.status_typed = cls.status()
        cls.marked = BROWSER.execute_script(
            "return Array.from(document.querySelectorAll('#editor .cm-lintRange-error'), (range) => range.textContent)")
        BROWSER.find_element(By.ID, "play").click()
        wait_for(lambda: cls.page_state()["state"] == "failed", RENDER_TIMEOUT_SECONDS, "Play to give up")
        cls.status_after_play = cls.status()
        cls.after_play = cls.page_state()
        cls.calls_after_play = BROWSER.execute_script("return window.audioCalls")
        BROWSER.find_element(By.ID, "download").click()
        cls.status_after_download = wait_for(
            lambda: "cannot be saved" in cls.status() and cls.status(), RENDER_TIMEOUT_SECONDS, "Download to give up")
        cls.cases = []
        for text, *_ in cls.CASES:
            cls.set_editor_text(text)
            cls.cases.append(cls.wait_for_diagnostics())
        cls.set_editor_text(SHORT_SONG)
        cls.mended = cls.wait_for_diagnostics()
        cls.status_mended = cls.status()
        cls.errors = console_errors()

    @classmethod
    def wait_for_diagnostics(cls):
        """The diagnostics shown once the text as it stands has been read."""
        return wait_for(lambda: BROWSER.execute_script(
            "return wavePage.editor.checked() && {shown: wavePage.editor.diagnostics()}"),
            STEP_TIMEOUT_SECONDS, "the diagnostics")["shown"]

    def test_the_problem_is_shown_at_its_line_and_column_while_typing(self):
        self.assertEqual(len(self.typed), 1, self.typed)
        diagnostic = self.typed[0]
        self.assertEqual((diagnostic["severity"], diagnostic["line"], diagnostic["column"], diagnostic["text"]),
                         ("error", 6, 13, "H4"))
        self.assertIn("there is no note H", diagnostic["message"])
        self.assertEqual(self.marked, ["H4"])
        self.assertIn("a problem at line 6, column 13: there is no note H", self.status_typed)

    def test_every_problem_stands_where_the_reader_puts_it(self):
        for (text, line, column, marked, words), shown in zip(self.CASES, self.cases):
            with self.subTest(text=text):
                self.assertEqual((shown[0]["line"], shown[0]["column"], shown[0]["text"]), (line, column, marked))
                if words:
                    self.assertIn(words, shown[0]["message"])

    def test_play_says_why_it_cannot_play(self):
        self.assertEqual(self.after_play["state"], "failed")
        self.assertTrue(self.after_play["playEnabled"])
        self.assertFalse(self.after_play["noticeOpen"])
        self.assertTrue(self.status_after_play.startswith(
            "The song cannot play: a problem at line 6, column 13: there is no note H"), self.status_after_play)
        self.assertEqual(self.calls_after_play["sourcesStarted"], 0)

    def test_download_says_why_it_cannot_save(self):
        self.assertTrue(self.status_after_download.startswith(
            "The song cannot be saved: a problem at line 6, column 13: there is no note H"),
            self.status_after_download)
        self.assertEqual(os.listdir(DOWNLOADS), [])

    def test_a_mended_song_says_so(self):
        self.assertEqual(self.mended, [])
        self.assertEqual(self.status_mended, "The song reads without a problem.")

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


class ASongOfManyNotes(PageTest):
    """A short song of 184,320 notes (8 renders of a chord of 16 notes
    played 1,440 times) is drawn in the piano roll, and the status says what
    the page does: that the song reads fine after a problem, that it plays,
    that it has stopped."""

    CHORD = "C4+E4+G4+B4+D5+F5+A5+C6+E6+G6+B6+D7+F7+A7+C8+E8"
    SONG = f'[[render]]\nchannel = 3\nmix = 0.01\nleft = 1.0\nright = 1.0\nsteps = "( {CHORD} )*1440"\n' * 8
    # 64 renders of a run through 90 notes, 16 times: 92,160 notes, each
    # far from the next on its row, too many bars to draw.
    SCATTERED = ('[patterns]\nrun = "' + " ".join(f"n{note}" for note in range(20, 110)) + '"\n'
                 + '[[render]]\nchannel = 3\nmix = 0.01\nleft = 1.0\nright = 1.0\nsteps = "( @run )*16"\n' * 64)

    # The share of the roll's pixels in a track's colour, far from the greys
    # of its background and grid.
    COLOURED_SHARE = """
    const canvas = document.getElementById('roll');
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let coloured = 0;
    for (let at = 0; at < data.length; at += 4) {
      const [r, g, b] = [data[at], data[at + 1], data[at + 2]];
      coloured += Math.max(r, g, b) - Math.min(r, g, b) > 60 ? 1 : 0;
    }
    return coloured / (data.length / 4);"""

    @classmethod
    def setUpClass(cls):
        cls.open_page(PAGE)
        cls.set_editor_text(DAMAGED_SONG)
        ADamagedSong.wait_for_diagnostics()
        cls.status_damaged = cls.status()
        cls.set_editor_text(cls.SONG)
        cls.diagnostics = ADamagedSong.wait_for_diagnostics()
        cls.status_read = cls.status()
        cls.caption = BROWSER.find_element(By.ID, "roll-caption").text
        cls.coloured = BROWSER.execute_script(cls.COLOURED_SHARE)
        cls.wait_until_playing("play")
        cls.status_playing = cls.status()
        cls.coloured_playing = BROWSER.execute_script(cls.COLOURED_SHARE)
        BROWSER.find_element(By.ID, "stop").click()
        cls.after_stop = wait_for(cls.stopped_and_at_start, STEP_TIMEOUT_SECONDS, "the page's start")
        cls.status_stopped = cls.status()
        cls.set_editor_text(cls.SCATTERED)
        ADamagedSong.wait_for_diagnostics()
        cls.caption_scattered = BROWSER.find_element(By.ID, "roll-caption").text
        cls.errors = console_errors()

    def test_the_roll_draws_every_note(self):
        self.assertEqual(self.diagnostics, [])
        self.assertEqual(self.caption, "Piano roll of the song: 128 renders, 184320 notes, 3:00.0 long.")
        for coloured in (self.coloured, self.coloured_playing):
            self.assertGreater(coloured, 0.1)

    def test_a_roll_of_too_many_bars_to_draw_says_so(self):
        self.assertEqual(self.caption_scattered, "Piano roll of the song: 64 renders, 92160 notes, 3:00.0 long. "
                                                 "Its notes are too many to draw here.")

    def test_the_status_says_what_the_page_does(self):
        self.assertIn("a problem at line 6, column 13", self.status_damaged)
        self.assertEqual(self.status_read, "The song reads without a problem.")
        self.assertTrue(self.status_playing.startswith("Playing the song"), self.status_playing)
        self.assert_at_start(self.after_stop["page"])
        self.assertEqual(self.status_stopped, "Stopped.")

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


class GivingUpOnASongThatHangs(PageTest):
    """A text that the reader never finishes, or a render that stops
    showing progress, is given up after its deadline: its worker is ended,
    the page says so, and a fresh worker reads and renders what comes next.
    A Download under way is cancelled with its own button. The page is
    served with workers that hang on a song holding "# hang" once their
    module is up, as a reader or a renderer caught in an endless loop
    would."""

    HANG = "for (;;) {}"
    HANGING_SONG = SHORT_SONG + "# hang\n"

    @classmethod
    def hanging_page(cls):
        work = tempfile.TemporaryDirectory(prefix="wave-page.")
        cls.addClassCleanup(work.cleanup)
        page = os.path.join(work.name, "page")
        shutil.copytree(PAGE, page)
        for worker in ("check-worker.js", "render-worker.js"):
            with open(os.path.join(page, worker), "r+", encoding="utf-8") as file:
                script = file.read()
                file.seek(0)
                # Once the worker's module is up, as the module's reader
                # or renderer would hang.
                file.write("self.addEventListener('message', ({ data }) => {\n"
                           "  if (String(data.text).includes('# hang')) {\n"
                           "    (typeof prepared === 'undefined' ? checker : prepared)"
                           f".then(() => {{ {cls.HANG} }});\n"
                           "  }\n"
                           "});\n" + script)
        return page

    @classmethod
    def download_label(cls):
        return BROWSER.find_element(By.ID, "download").text

    @classmethod
    def setUpClass(cls):
        for left in os.listdir(DOWNLOADS):
            os.remove(os.path.join(DOWNLOADS, left))
        cls.open_page(cls.hanging_page())
        BROWSER.execute_script("wavePage.deadlines = { checkMs: 1000, renderMs: 2000 };")
        # A check given up, and the next texts read again.
        cls.set_editor_text(cls.HANGING_SONG)
        cls.status_check_given_up = wait_for(lambda: "gave up" in cls.status() and cls.status(),
                                             STEP_TIMEOUT_SECONDS, "the check to be given up")
        cls.set_editor_text(DAMAGED_SONG)
        cls.damaged = ADamagedSong.wait_for_diagnostics()
        cls.set_editor_text(SHORT_SONG)
        cls.mended = ADamagedSong.wait_for_diagnostics()
        cls.status_mended = cls.status()
        # A Download cancelled while it renders.
        cls.set_editor_text(cls.HANGING_SONG)
        BROWSER.find_element(By.ID, "download").click()
        cls.label_rendering = wait_for(lambda: cls.download_label() != "Download" and cls.download_label(),
                                       STEP_TIMEOUT_SECONDS, "the download to render")
        BROWSER.find_element(By.ID, "download").click()
        cls.status_cancelled = cls.status()
        cls.label_cancelled = cls.download_label()
        # A Download and a Play given up, and then the song played and saved.
        BROWSER.find_element(By.ID, "download").click()
        cls.status_download_given_up = wait_for(lambda: "given up" in cls.status() and cls.status(),
                                                STEP_TIMEOUT_SECONDS, "the download to be given up")
        BROWSER.find_element(By.ID, "play").click()
        cls.play_given_up = wait_for(lambda: cls.page_state()["state"] == "failed" and cls.page_state(),
                                     STEP_TIMEOUT_SECONDS, "Play to be given up")
        cls.status_play_given_up = cls.status()
        cls.set_editor_text(SHORT_SONG)
        cls.wait_until_playing("play")
        cls.digest = cls.wait_for_digest()
        BROWSER.find_element(By.ID, "stop").click()
        cls.download = downloaded("A-test-of-the-page.wav", len(native_wav(SHORT_SONG, trim=True)))
        cls.errors = console_errors()

    def test_a_check_past_its_deadline_is_given_up_and_later_texts_are_read(self):
        self.assertEqual(self.status_check_given_up, "The editor gave up reading the song after 1 second; "
                                                     "it reads the song again once it changes.")
        self.assertEqual([(shown["line"], shown["column"]) for shown in self.damaged], [(6, 13)])
        self.assertEqual(self.mended, [])
        self.assertEqual(self.status_mended, "The song reads without a problem.")

    def test_a_download_is_cancelled_with_its_button(self):
        self.assertEqual(self.label_rendering, "Cancel download")
        self.assertEqual((self.status_cancelled, self.label_cancelled), ("The download is cancelled.", "Download"))

    def test_a_render_past_its_deadline_is_given_up_and_the_next_one_renders(self):
        given_up = "The render was given up: it went 2 seconds without a sign that it goes on."
        self.assertEqual(self.status_download_given_up, given_up)
        self.assertEqual(self.status_play_given_up, given_up)
        self.assertTrue(self.play_given_up["playEnabled"] and not self.play_given_up["stopEnabled"])
        self.assertEqual(self.digest, sha256(words_of_wav(native_wav(SHORT_SONG))))
        self.assertEqual(sha256(self.download), sha256(native_wav(SHORT_SONG, trim=True)))

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


def offsets_of(text, *tokens):
    """The [from, to] offsets in `text` of each token, given as (the token,
    the text just before it), which tells it from the others."""
    found = []
    for token, before in tokens:
        at = text.index(before + token) + len(before)
        found.append([at, at + len(token)])
    return found


class EditingWhileItPlays(PageTest):
    """Play while a song plays renders the editor's song and switches to it
    at the frame playing: from there on the player hands Web Audio the new
    song's words at those frames, with no gap; an edit the reader refuses
    leaves the song playing and says why."""

    SONG = ('title = "Edited"\ntempo = 60\n[[render]]\nchannel = 3\nmix = 0.1\nleft = 1.0\nright = 0.8\n'
            'steps = "( C4 - E4 - G4 - E4 - )*4"\n')
    EDITED = SONG.replace("G4", "A4").replace("mix = 0.1", "mix = 0.12")
    DAMAGED = EDITED.replace("A4", "H4")

    @classmethod
    def setUpClass(cls):
        cls.open_page(PAGE)
        cls.set_editor_text(cls.SONG)
        cls.wait_until_playing("play")
        time.sleep(1.0)
        cls.set_editor_text(cls.EDITED)
        cls.clicked_at = BROWSER.execute_script(
            "document.getElementById('play').click(); return wavePage.song.heardFrame()")
        cls.status_switched = cls.status_once(lambda status: "as edited" in status, "the switch")
        cls.tellings = BROWSER.execute_script("return wavePage.song.tellings()")
        cls.switched = next(telling for telling in cls.tellings if telling["kind"] == "switched")
        cls.held = cls.held_by_the_player(0, cls.switched["frame"] + 2 * FRAME_RATE)
        cls.set_editor_text(cls.DAMAGED)
        BROWSER.find_element(By.ID, "play").click()
        cls.status_damaged = cls.status_once(lambda status: "cannot play" in status, "the refusal")
        cls.heard_after = [BROWSER.execute_script("return wavePage.song.heardFrame()")]
        time.sleep(0.3)
        cls.heard_after.append(BROWSER.execute_script("return wavePage.song.heardFrame()"))
        cls.status_later = cls.status()
        cls.state_after = cls.page_state()["state"]
        cls.tellings_after = BROWSER.execute_script("return wavePage.song.tellings()")
        cls.errors = console_errors()

    def test_the_edited_song_takes_over_at_the_frame_playing(self):
        frame = self.switched["frame"]
        self.assertGreaterEqual(frame, self.clicked_at)
        self.assertLess(frame, self.clicked_at + FRAME_RATE)
        self.assertTrue(self.status_switched.startswith("Playing the song as edited, from 0:0"), self.status_switched)

    def test_the_words_handed_over_from_the_switch_are_the_edited_songs(self):
        frame = self.switched["frame"]
        expected = native_words(self.EDITED)
        self.assertEqual(self.held["words"][2 * frame:], list(expected[2 * frame:2 * (frame + 2 * FRAME_RATE)]))
        old = native_words(self.SONG)
        self.assertNotEqual(self.held["words"][2 * frame:], list(old[2 * frame:2 * (frame + 2 * FRAME_RATE)]))

    def test_the_sound_goes_on_without_a_gap(self):
        before = [telling for telling in self.tellings
                  if telling["kind"] == "at" and telling["id"] != self.switched["id"]]
        last = before[-1]
        self.assertTrue(last["moving"])
        self.assertEqual(self.switched["frame"] - last["frame"], self.switched["contextFrame"] - last["contextFrame"])

    def test_an_edit_with_a_problem_leaves_the_song_playing(self):
        self.assertTrue(self.status_damaged.startswith(
            "The edited song cannot play: a problem at line 8, column 22: there is no note H"), self.status_damaged)
        self.assertTrue(self.status_damaged.endswith("The song before it plays on."), self.status_damaged)
        # The render of the song that plays may finish after the refusal:
        # its news must not hide the refusal.
        self.assertEqual(self.status_later, self.status_damaged)
        self.assertEqual(self.state_after, "playing")
        self.assertLess(self.heard_after[0], self.heard_after[1])
        self.assertEqual([telling for telling in self.tellings_after if telling["kind"] == "switched"], [self.switched])

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


class MarkingWhatSounds(PageTest):
    """As the song plays, the tokens that made the notes heard are marked in
    the editor, and the notes in the roll: the note of a repeat each time
    it plays and while it is held, a pattern's use with the token of the
    pattern's text, a chord whole, nothing at a rest. The marks move with
    the text when it is edited while the song plays."""

    SONG = ('title = "Marks"\ntempo = 40\n[patterns]\nriff = "D4 E4"\n[[render]]\nchannel = 3\nmix = 0.1\n'
            'left = 1.0\nright = 1.0\nsteps = "( C4 - )*2 @riff C4+E4+G4 - . G4"\n')
    C4, USE, D4, E4, CHORD, G4 = offsets_of(SONG, ("C4", "( "), ("@riff", ""), ("D4", '"'), ("E4", "D4 "),
                                            ("C4+E4+G4", ""), ("G4", ". "))
    EXPECTED = {0: [C4], 1: [C4], 2: [C4], 3: [C4], 4: [USE, D4], 5: [USE, E4], 6: [CHORD], 7: [CHORD], 8: [],
                9: [G4]}
    NOTES = {0: [60], 1: [60], 4: [62], 5: [64], 6: [60, 64, 67], 7: [60, 64, 67], 8: [], 9: [67]}
    READ = """
    const sounding = wavePage.sounding;
    return sounding && wavePage.song && { unit: sounding.unit, shown: sounding.shown, heard: wavePage.song.heardFrame(),
      marks: wavePage.editor.sounding().map(({ from, to }) => [from, to]),
      texts: wavePage.editor.sounding().map(({ text }) => text),
      notes: wavePage.picture.soundingNotes().map(({ note }) => note).sort((a, b) => a - b) };"""

    @classmethod
    def setUpClass(cls):
        cls.EXPECTED[4] = sorted(cls.EXPECTED[4])
        cls.EXPECTED[5] = sorted(cls.EXPECTED[5])
        cls.open_page(PAGE)
        cls.set_editor_text(cls.SONG)
        cls.wait_until_playing("play")
        cls.seen = {}
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and cls.page_state()["state"] == "playing":
            read = BROWSER.execute_script(cls.READ)
            if read and read["unit"] is not None and read["unit"] == read["shown"]:
                cls.seen[read["unit"]] = read
            time.sleep(POLL_SECONDS)
        # Played again, and the text edited before the steps while C4 sounds.
        cls.wait_until_playing("play")
        wait_for(lambda: (BROWSER.execute_script(cls.READ) or {}).get("texts") == ["C4"], STEP_TIMEOUT_SECONDS,
                 "the C4 marked")
        BROWSER.execute_script("wavePage.editor.view.dispatch({ changes: { from: 0, insert: '# edited\\n' } })")
        cls.after_edit = BROWSER.execute_script(cls.READ)
        BROWSER.find_element(By.ID, "stop").click()
        cls.after_stop = BROWSER.execute_script("return wavePage.editor.sounding()")
        cls.errors = console_errors()

    def test_the_tokens_that_sound_are_marked_unit_by_unit(self):
        self.assertLessEqual(set(self.EXPECTED), set(self.seen))
        # Past the last unit, the echoes sound, and no token.
        for unit in set(self.seen) - set(self.EXPECTED):
            self.assertEqual((unit, self.seen[unit]["marks"]), (unit, []))
        for unit, expected in self.EXPECTED.items():
            with self.subTest(unit=unit):
                self.assertEqual(self.seen[unit]["marks"], expected)

    def test_the_marks_follow_the_sound(self):
        # At tempo 40 a unit lasts floor(330750 / 40 + 0.5) = 8,269 frames; the
        # marks move at the screen's next frame.
        for unit, read in self.seen.items():
            self.assertIn(read["heard"] // 8269 - unit, (0, 1), read)

    def test_the_roll_marks_the_notes_that_sound(self):
        for unit, notes in self.NOTES.items():
            with self.subTest(unit=unit):
                self.assertEqual(self.seen[unit]["notes"], notes)

    def test_the_marks_move_with_the_text_and_go_with_the_sound(self):
        self.assertEqual(self.after_edit["texts"], ["C4"])
        self.assertEqual(self.after_edit["marks"], [[self.C4[0] + len("# edited\n"), self.C4[1] + len("# edited\n")]])
        self.assertEqual(self.after_stop, [])

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


class LoopingAndSeeking(PageTest):
    """Bars chosen on the roll's ruler, or the bars of the editor's
    selection, loop without a gap, each time round at the loop's first
    frame after its last; a click on the roll moves the playhead there,
    playing or stopped, and so do the arrow keys on it; Space plays and
    stops where it is not typed, Escape stops."""

    # At 240 beats a minute a unit is 1,378 frames and a bar of 16 units
    # 22,048: bars 1 and 2 of C, 3 of D, 4 of B.
    SONG = ('title = "Loops"\ntempo = 240\n[[render]]\nchannel = 3\nmix = 0.1\nleft = 1.0\nright = 1.0\n'
            'steps = "( C4 E4 G4 E4 )*8 | ( D4 F4 A4 F4 )*4 | B4 - - - - - - - - - - - - - - -"\n')
    BAR = 22048

    @classmethod
    def roll_point(cls, fraction, on_ruler):
        """The offsets from the roll's centre of a point at `fraction` of
        its width, on its ruler or on its notes."""
        roll = BROWSER.find_element(By.ID, "roll")
        BROWSER.execute_script("arguments[0].scrollIntoView({ block: 'center' })", roll)
        width, height = roll.size["width"], roll.size["height"]
        return roll, round((fraction - 0.5) * width), round(-height / 2 + 6 if on_ruler else height / 4)

    @classmethod
    def fraction_of(cls, frame):
        return BROWSER.execute_script("return arguments[0] / 22050 / wavePage.picture.spanSeconds()", frame)

    @classmethod
    def loops(cls, first):
        """The player's tellings of its going round to frame `first`."""
        return [telling for telling in BROWSER.execute_script("return wavePage.song.tellings()")
                if telling["kind"] == "at" and telling["frame"] == first]

    @classmethod
    def setUpClass(cls):
        cls.open_page(PAGE)
        cls.set_editor_text(cls.SONG)
        ADamagedSong.wait_for_diagnostics()
        cls.wait_until_playing("play")
        # Bars 2 and 3, dragged along the ruler from the middle of one to
        # the middle of the other.
        roll, x, y = cls.roll_point(cls.fraction_of(1.5 * cls.BAR), True)
        _, x_end, _ = cls.roll_point(cls.fraction_of(2.5 * cls.BAR), True)
        ActionChains(BROWSER).move_to_element_with_offset(roll, x, y).click_and_hold() \
            .move_by_offset(x_end - x, 0).release().perform()
        cls.status_looped = cls.status()
        cls.rounds = wait_for(lambda: len(cls.loops(cls.BAR)) >= 3 and cls.loops(cls.BAR), STEP_TIMEOUT_SECONDS,
                              "the loop to go round twice")
        # The loop ended, a click on the roll's notes moves the playhead.
        BROWSER.find_element(By.ID, "loop").click()
        cls.status_ended = cls.status()
        cls.span_frames = BROWSER.execute_script("return Math.round(wavePage.picture.spanSeconds() * 22050)")
        roll, x, y = cls.roll_point(0.75, False)
        ActionChains(BROWSER).move_to_element_with_offset(roll, x, y).click().perform()
        cls.sought = wait_for(lambda: [telling for telling in BROWSER.execute_script("return wavePage.song.tellings()")
                                       if telling["frame"] > 0.6 * cls.span_frames][:1],
                              STEP_TIMEOUT_SECONDS, "the seek")[0]
        # The bars of the selection: the B4 of bar 4.
        at = cls.SONG.index("B4")
        BROWSER.execute_script("wavePage.editor.select(arguments[0], arguments[1])", at, at + 2)
        BROWSER.find_element(By.ID, "loop").click()
        cls.status_selection = cls.status_once(lambda status: "bar 4" in status, "the selection's loop")
        cls.selection_rounds = wait_for(lambda: len(cls.loops(3 * cls.BAR)) >= 2 and cls.loops(3 * cls.BAR),
                                        STEP_TIMEOUT_SECONDS, "the selection's loop to go round")
        BROWSER.find_element(By.ID, "loop").click()
        # Escape stops; Space plays and stops where nothing takes it as typed.
        BROWSER.execute_script("document.activeElement.blur()")
        press(Keys.ESCAPE)
        cls.after_escape = cls.page_state()["state"]
        # Stopped, a click on the roll moves where Play starts.
        roll, x, y = cls.roll_point(cls.fraction_of(2 * cls.BAR + 100), False)
        ActionChains(BROWSER).move_to_element_with_offset(roll, x, y).click().perform()
        cls.playhead_stopped = cls.page_state()["playheadSeconds"]
        BROWSER.execute_script("document.activeElement.blur()")
        cls.wait_until_playing(lambda: press(" "))
        cls.first_telling = BROWSER.execute_script("return wavePage.song.tellings()")[0]
        # The arrow key on the roll, to the next bar.
        BROWSER.execute_script("document.getElementById('roll-area').focus()")
        press(Keys.ARROW_RIGHT)
        # The seek to a bar's start, past the tellings of where the sound began.
        cls.after_arrow = wait_for(lambda: [telling for telling in BROWSER.execute_script(
            "return wavePage.song.tellings()") if telling["frame"] % cls.BAR == 0][-1:],
            STEP_TIMEOUT_SECONDS, "the arrow's seek")[0]
        press(" ")
        cls.after_space = cls.page_state()["state"]
        BROWSER.find_element(By.CSS_SELECTOR, "#editor .cm-content").click()
        press(Keys.CONTROL, Keys.END)
        press(" ")
        cls.typed_space = (cls.page_state()["state"], cls.editor_text().endswith(" "))
        cls.errors = console_errors()

    def test_the_bars_dragged_on_the_ruler_loop_without_a_gap(self):
        self.assertEqual(self.status_looped, "Looping bars 2 to 3, 0:01.0 to 0:03.0.")
        for before, after in zip(self.rounds, self.rounds[1:]):
            self.assertEqual(after["contextFrame"] - before["contextFrame"], 2 * self.BAR)
        self.assertEqual(self.status_ended, "The loop has ended.")

    def test_the_bars_of_the_selection_loop(self):
        self.assertEqual(self.status_selection, "Looping bar 4, 0:03.0 to 0:04.0.")
        for before, after in zip(self.selection_rounds, self.selection_rounds[1:]):
            self.assertEqual(after["contextFrame"] - before["contextFrame"], self.BAR)

    def test_a_click_on_the_roll_moves_the_playhead_there(self):
        self.assertTrue(self.sought["moving"])
        # Within a pixel of the roll's 895.
        self.assertLess(abs(self.sought["frame"] - 0.75 * self.span_frames), self.span_frames / 800)
        self.assertLess(abs(self.playhead_stopped - (2 * self.BAR + 100) / FRAME_RATE), 0.02)
        self.assertLess(abs(self.first_telling["frame"] - (2 * self.BAR + 100)), self.span_frames / 800)
        self.assertEqual(self.after_arrow["frame"], 3 * self.BAR)

    def test_space_plays_and_stops_and_escape_stops(self):
        self.assertEqual(self.after_escape, "start")
        self.assertEqual(self.after_space, "start")
        self.assertEqual(self.typed_space, ("start", True))

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


class KeepingYourWork(PageTest):
    """The song typed is kept in the browser and comes back on a reload;
    choosing an example while the editor holds edits of its own asks first,
    and Ctrl-Z takes the example back; Open and Save read and write song
    files, through the browser's file pickers or, without them, a file
    input and a download."""

    TYPED = 'title = "Kept"\n' + SHORT_SONG.split("\n", 1)[1]
    OPENED = SHORT_SONG.replace("mix = 0.1", "mix = 0.09")
    # File pickers that hand over `window.toOpen` and keep what is written.
    PICKERS = """
    const handle = (name, text) => ({ name, getFile: async () => new File([text], name),
      createWritable: async () => ({ write: async (blob) => { window.written = [name, await blob.text()]; },
                                     close: async () => {} }) });
    window.showOpenFilePicker = async () => [handle('opened.toml', arguments[0])];
    window.showSaveFilePicker = async (options) => { window.suggested = options.suggestedName;
                                                     return handle('picked.toml', ''); };"""

    @classmethod
    def menu_choice(cls, value):
        BROWSER.execute_script("const menu = document.getElementById('song-menu'); menu.value = arguments[0];"
                               "menu.dispatchEvent(new Event('change'));", value)

    @classmethod
    def asked(cls):
        return BROWSER.execute_script("return document.getElementById('replace').open")

    @classmethod
    def setUpClass(cls):
        for left in os.listdir(DOWNLOADS):
            os.remove(os.path.join(DOWNLOADS, left))
        cls.open_page(PAGE)
        cls.type_into_editor(cls.TYPED)
        time.sleep(0.8)
        cls.open_page(keep_the_song=True)
        cls.restored = (cls.editor_text(), cls.status(),
                        BROWSER.execute_script("return document.getElementById('song-menu').value"))
        # An example chosen: the question, and the song kept.
        cls.menu_choice("first-steps.toml")
        cls.asked_first = cls.asked()
        BROWSER.find_element(By.CSS_SELECTOR, "#replace button[value=keep]").click()
        cls.kept = (cls.editor_text(), cls.status(),
                    BROWSER.execute_script("return document.getElementById('song-menu').value"))
        # Again, replaced, and taken back with Ctrl-Z.
        cls.menu_choice("first-steps.toml")
        BROWSER.find_element(By.CSS_SELECTOR, "#replace button[value=replace]").click()
        cls.replaced = ('title = "First steps"' in cls.editor_text(), cls.status())
        # Another example without edits of one's own: no question.
        cls.menu_choice("instruments.toml")
        cls.asked_without_edits = cls.asked()
        BROWSER.find_element(By.CSS_SELECTOR, "#editor .cm-content").click()
        press(Keys.CONTROL, "z")
        press(Keys.CONTROL, "z")
        cls.undone = cls.editor_text()
        # Open and Save through the pickers: Save writes the file opened.
        BROWSER.execute_script(cls.PICKERS, cls.OPENED)
        BROWSER.find_element(By.ID, "open").click()
        cls.opened = wait_for(lambda: cls.editor_text() == cls.OPENED and (cls.songName(), cls.status()),
                              STEP_TIMEOUT_SECONDS, "the file opened")
        BROWSER.find_element(By.CSS_SELECTOR, "#editor .cm-content").click()
        press(Keys.CONTROL, Keys.END)
        press("# more\n")
        BROWSER.find_element(By.ID, "save").click()
        cls.written = wait_for(lambda: BROWSER.execute_script("return window.written"), STEP_TIMEOUT_SECONDS,
                               "the file written")
        cls.status_saved = cls.status()
        # Saved, an example takes its place without a question; Ctrl-Z
        # brings the text back, and Save asks where it goes.
        cls.menu_choice("builtin.toml")
        cls.asked_after_save = cls.asked()
        BROWSER.find_element(By.CSS_SELECTOR, "#editor .cm-content").click()
        press(Keys.CONTROL, "z")
        BROWSER.execute_script("window.written = null")
        BROWSER.find_element(By.ID, "save").click()
        cls.written_again = wait_for(lambda: BROWSER.execute_script("return window.written"), STEP_TIMEOUT_SECONDS,
                                     "the file written again")
        cls.suggested = BROWSER.execute_script("return window.suggested")
        # Without pickers: a file input, and a download.
        BROWSER.execute_script("window.showOpenFilePicker = undefined; window.showSaveFilePicker = undefined;")
        with tempfile.TemporaryDirectory(prefix="wave-song.") as work:
            path = os.path.join(work, "from-disk.toml")
            with open(path, "w", encoding="utf-8") as file:
                file.write(SHORT_SONG)
            document = BROWSER.execute_cdp_cmd("DOM.getDocument", {})
            node = BROWSER.execute_cdp_cmd("DOM.querySelector",
                                           {"nodeId": document["root"]["nodeId"], "selector": "#open-file"})
            BROWSER.execute_cdp_cmd("DOM.setFileInputFiles", {"files": [path], "nodeId": node["nodeId"]})
            cls.from_disk = wait_for(lambda: cls.editor_text() == SHORT_SONG and cls.songName(), STEP_TIMEOUT_SECONDS,
                                     "the file from the input")
        BROWSER.find_element(By.ID, "save").click()
        path = os.path.join(DOWNLOADS, "A-test-of-the-page.toml")
        wait_for(lambda: os.path.exists(path) and os.path.getsize(path) == len(SHORT_SONG.encode()),
                 STEP_TIMEOUT_SECONDS, "the song file downloaded")
        with open(path, encoding="utf-8") as file:
            cls.saved_file = file.read()
        cls.errors = console_errors()

    @classmethod
    def songName(cls):
        return BROWSER.execute_script("return wavePage.songName")

    def test_the_song_typed_comes_back_on_a_reload(self):
        self.assertEqual(self.restored, (self.TYPED, "Your song from your last visit is back in the editor. To start "
                                                     "afresh, choose an example.", "kept"))

    def test_an_example_asks_before_it_replaces_edits_and_ctrl_z_takes_it_back(self):
        self.assertTrue(self.asked_first)
        self.assertEqual(self.kept, (self.TYPED, "Your song stays in the editor.", "kept"))
        self.assertEqual(self.replaced, (True, "The example “First steps” is in the editor; Ctrl-Z brings your "
                                               "text back."))
        self.assertFalse(self.asked_without_edits)
        self.assertEqual(self.undone, self.TYPED)

    def test_open_and_save_read_and_write_the_same_file(self):
        self.assertEqual(self.opened, ("opened.toml", "opened.toml is in the editor; Ctrl-Z takes it back."))
        self.assertEqual(self.written, ["opened.toml", self.OPENED + "# more\n"])
        self.assertEqual(self.status_saved, "The song is saved in opened.toml.")
        self.assertFalse(self.asked_after_save)
        self.assertEqual(self.written_again, ["picked.toml", self.OPENED + "# more\n"])
        self.assertEqual(self.suggested, "A-test-of-the-page.toml")

    def test_without_pickers_open_takes_a_file_and_save_downloads_it(self):
        self.assertEqual(self.from_disk, "from-disk.toml")
        self.assertEqual(self.saved_file, SHORT_SONG)

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


class ImportingAMidiFile(PageTest):
    """A MIDI file dropped on the editor, or opened, comes in as the song
    that wave-import writes for it, with its warnings at their bytes; a
    damaged one is refused with the byte and the reason wave-import gives."""

    # Another program's file: its tempo changes on the way (a warning), and
    # the same file cut short.
    FOREIGN = bytes([
        *b"MThd", 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
        *b"MTrk", 0, 0, 0, 21,
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
        0x00, 0x90, 60, 100, 0x33, 60, 0,
        0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,
    ])
    DROP = """
    const [name, encoded] = arguments;
    const bytes = Uint8Array.from(atob(encoded), (character) => character.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], name, { type: 'audio/midi' }));
    document.querySelector('#editor .cm-content').dispatchEvent(
      new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));"""

    @classmethod
    def wave_import(cls, name, data):
        with tempfile.TemporaryDirectory(prefix="wave-midi.") as work:
            with open(os.path.join(work, name), "wb") as file:
                file.write(data)
            return subprocess.run([IMPORT, name], cwd=work, capture_output=True, text=True)

    @classmethod
    def drop(cls, name, data, what):
        import base64
        before = cls.status()
        BROWSER.execute_script(cls.DROP, name, base64.b64encode(data).decode())
        return cls.status_once(lambda status: status != before and "Bringing" not in status, what)

    @classmethod
    def setUpClass(cls):
        with open(os.path.join(HERE, "..", "..", "songs", "first-steps.toml"), encoding="utf-8") as file:
            cls.midi = native_file(file.read(), "song.mid")
        cls.expected = {name: cls.wave_import(name, data) for name, data in (
            ("first.mid", cls.midi), ("foreign.mid", cls.FOREIGN), ("cut.mid", cls.FOREIGN[:30]))}
        cls.open_page(PAGE)
        cls.dropped = {}
        for name, data in (("first.mid", cls.midi), ("foreign.mid", cls.FOREIGN), ("cut.mid", cls.FOREIGN[:30])):
            status = cls.drop(name, data, f"{name} brought in")
            cls.dropped[name] = (status, cls.editor_text(), BROWSER.execute_script("return wavePage.songName"))
        # Opened through the picker.
        BROWSER.execute_script(
            "const bytes = Uint8Array.from(atob(arguments[0]), (character) => character.charCodeAt(0));"
            "window.showOpenFilePicker = async () => [{ name: 'opened.mid', getFile: async () =>"
            " new File([bytes], 'opened.mid') }];", __import__("base64").b64encode(cls.midi).decode())
        BROWSER.find_element(By.ID, "open").click()
        cls.opened = wait_for(lambda: "opened.mid is in the editor" in cls.status() and cls.editor_text(),
                              STEP_TIMEOUT_SECONDS, "the MIDI file opened")
        cls.errors = console_errors()

    def test_a_dropped_file_comes_in_as_wave_import_brings_it(self):
        status, text, name = self.dropped["first.mid"]
        self.assertEqual(self.expected["first.mid"].returncode, 0)
        self.assertEqual(text, self.expected["first.mid"].stdout)
        self.assertEqual((status, name), ("first.mid is in the editor as a song; Ctrl-Z takes it back.", "first.toml"))
        self.assertEqual(self.opened, self.expected["first.mid"].stdout)

    def test_its_warnings_are_told_at_their_bytes(self):
        status, text, _ = self.dropped["foreign.mid"]
        self.assertEqual(text, self.expected["foreign.mid"].stdout)
        warnings = [line.split(": ", 1)[1] for line in self.expected["foreign.mid"].stderr.splitlines()]
        self.assertEqual(len(warnings), 2)
        told = [warning.split(": ", 1)[1] + " at " + warning.split(": ", 1)[0] if warning.startswith("byte ")
                else warning for warning in warnings]
        self.assertEqual(status, "foreign.mid is in the editor as a song; Ctrl-Z takes it back. "
                         + "; ".join(told) + ".")

    def test_a_damaged_file_is_refused_with_its_byte(self):
        status, text, _ = self.dropped["cut.mid"]
        self.assertEqual(self.expected["cut.mid"].returncode, 2)
        byte, message = self.expected["cut.mid"].stderr.strip().split(": ", 1)[1].split(": ", 1)
        self.assertEqual(status, f"cut.mid cannot be brought in as a song at {byte}: {message}")
        self.assertEqual(text, self.expected["foreign.mid"].stdout)

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


class PlayingWithoutAnAudioWorklet(PageTest):
    """Where the browser has no audio worklet (a page served over plain
    HTTP from elsewhere than this machine), the song player runs on the
    page's thread in a script processor, with the same words; and a song
    whose mix wraps says so in the status line while it plays."""

    LOUD = ('[[render]]\nchannel = 3\nmix = 1.0\nleft = 1\nright = 1\nsteps = "C4 E4 G4"\n'
            '[[render]]\nchannel = 2\nmix = 1.0\nleft = 1\nright = 1\nsteps = "C4 E4 G4"\n')

    @classmethod
    def setUpClass(cls):
        script = BROWSER.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
            "source": "Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', { get: () => undefined });"})
        try:
            cls.open_page(PAGE)
            cls.worklet = BROWSER.execute_script("return 'audioWorklet' in AudioContext.prototype"
                                                 " && new OfflineAudioContext(1, 1, 22050).audioWorklet")
            cls.set_editor_text(SHORT_SONG)
            cls.wait_until_playing("play")
            cls.held = cls.held_by_the_player(0, 22050)
            BROWSER.find_element(By.ID, "stop").click()
            cls.set_editor_text(cls.LOUD)
            cls.wait_until_playing("play")
            cls.status_loud = cls.status_once(lambda status: "warning" in status, "the warning")
            cls.state_loud = cls.page_state()["state"]
            cls.errors = console_errors()
        finally:
            BROWSER.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": script["identifier"]})

    def test_the_song_plays_with_its_words_from_the_pages_thread(self):
        self.assertIsNone(self.worklet)
        self.assertEqual(self.held["words"], list(native_words(SHORT_SONG)[:2 * 22050]))

    def test_a_mix_that_wraps_is_told_while_the_song_plays(self):
        self.assertEqual(self.state_loud, "playing")
        self.assertIn("warning: the mix reaches 1.80 times full scale at 0.25 s", self.status_loud)
        self.assertTrue(self.status_loud.startswith("Playing the song, 0:0"), self.status_loud)

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


class HighlightingTheSong(PageTest):
    """Each kind of token in the editor by a class of its own, also in the
    song language's repeats, patterns and chords."""

    SONG = ("# a comment\n"
            "title = \"Highlights\"\n"
            "[patterns]\n"
            "beat = \"E2 - . | @fill\"\n"
            "[[render]]\n"
            "channel = 1\n"
            "mix = 0.5\n"
            "steps = '''\n"
            "( C4+E4+G4 - )*2 n60 | Gb-1 H4 c4 # the end\n"
            "'''\n")
    EXPECTED = {
        "tok-comment": ["# a comment", "# the end"],
        "tok-key": ["title", "beat", "channel", "mix", "steps"],
        "tok-heading": ["[patterns]", "[[render]]"],
        "tok-note": ["E2", "n60", "Gb-1"],
        "tok-chord": ["C4+E4+G4"],
        "tok-hold": ["-", "-"],
        "tok-rest": ["."],
        "tok-bar": ["|", "|"],
        "tok-pattern": ["@fill"],
        "tok-repeat": ["(", ")*2"],
        "tok-number": ["1", "0.5"],
        "tok-invalid": ["H4", "c4"],
    }

    @classmethod
    def setUpClass(cls):
        cls.open_page(PAGE)
        cls.set_editor_text(cls.SONG)
        cls.classes = BROWSER.execute_script("""
          const found = {};
          for (const span of document.querySelectorAll('#editor .cm-line span[class^="tok-"]')) {
            (found[span.className] ||= []).push(span.textContent);
          }
          return found;""")

    def test_every_kind_of_token_has_its_class(self):
        for name, tokens in self.EXPECTED.items():
            with self.subTest(kind=name):
                self.assertEqual(self.classes.get(name), tokens)


class SharingASong(PageTest):
    @classmethod
    def setUpClass(cls):
        cls.open_page(PAGE)
        cls.set_editor_text(SHORT_SONG)
        BROWSER.find_element(By.ID, "share").click()
        cls.link = wait_for(lambda: BROWSER.find_element(By.ID, "share-link").get_attribute("value"),
                            STEP_TIMEOUT_SECONDS, "the link")
        cls.address = BROWSER.current_url
        cls.status_shared = cls.status()
        BROWSER.get("about:blank")
        BROWSER.get(cls.link)
        wait_for(lambda: BROWSER.execute_script("return typeof wavePage === 'object' && wavePage.ready"),
                 STEP_TIMEOUT_SECONDS, "the page to be ready")
        cls.restored = cls.editor_text()
        cls.status_restored = cls.status()
        cls.wait_until_playing("play")
        cls.digest = cls.wait_for_digest()
        BROWSER.find_element(By.ID, "stop").click()
        cls.damaged = {}
        builtin = cls.builtin_text()
        for name, fragment in cls.damaged_links().items():
            cls.open_page(fragment=fragment)
            status, text = cls.status(), cls.editor_text()
            cls.type_into_editor("title = 1")
            cls.damaged[name] = {"status": status, "held the first example": text == builtin,
                                 "typed": cls.editor_text()}
        cls.errors = console_errors()

    @classmethod
    def builtin_text(cls):
        with open(os.path.join(HERE, "..", "..", "songs", "builtin.toml"), encoding="utf-8") as file:
            return file.read()

    @classmethod
    def damaged_links(cls):
        link = cls.link[cls.link.index("#"):]
        return {
            "cut short": link[:-6],
            "not base64url": "#song=a+b/c",
            "not UTF-8": "#song=" + base64url(raw_deflate(b"title = \"\xff\"\n")),
            "larger than a song may be": "#song=" + base64url(raw_deflate(b"#" * (1 << 20) + b"\n")),
            "a bomb": bomb_link(),
        }

    def test_the_link_holds_the_song_in_its_fragment(self):
        self.assertTrue(self.link.startswith(self.url + "#song="), self.link)
        self.assertEqual(self.address, self.link)
        self.assertIn("The link to this song", self.status_shared)

    def test_opening_the_link_restores_the_same_text_and_the_same_words(self):
        self.assertEqual(self.restored, SHORT_SONG)
        self.assertEqual(self.status_restored, "The song from the link is in the editor.")
        self.assertEqual(self.digest, sha256(words_of_wav(native_wav(SHORT_SONG))))

    def test_a_damaged_link_says_so_and_leaves_the_editor_usable(self):
        expected = {
            "cut short": "its song is cut short or changed, and cannot be unpacked",
            "not base64url": "its song is not written in the letters such a link uses",
            "not UTF-8": "its song is not UTF-8 text",
            "larger than a song may be": "its song would be larger than 1 MB, more than a song file may hold",
            "a bomb": "its song would be larger than 1 MB, more than a song file may hold",
        }
        for name, seen in self.damaged.items():
            with self.subTest(link=name):
                self.assertEqual(seen["status"], f"This link's song cannot be read: {expected[name]}. "
                                                 "The editor holds builtin.toml instead.")
                self.assertTrue(seen["held the first example"])
                self.assertEqual(seen["typed"], "title = 1")

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


class UsingTheKeyboardAlone(PageTest):
    """A walk through the page with the keys alone, from its first control."""

    @classmethod
    def setUpClass(cls):
        cls.open_page(PAGE)
        BROWSER.execute_script("document.activeElement.blur()")
        cls.order = [cls.press(Keys.TAB) for _ in range(11)]
        # Back to the menu, and the next example with the arrow key.
        for _ in range(10):
            cls.press(Keys.SHIFT, Keys.TAB)
        cls.press(Keys.ARROW_DOWN)
        cls.chosen = BROWSER.execute_script("return [wavePage.songName, wavePage.editor.text()]")
        # Into the editor, a song typed, Ctrl-Enter plays it.
        for _ in range(7):
            cls.press(Keys.TAB)
        cls.in_editor = cls.focused()
        press(Keys.CONTROL, "a")
        press(Keys.DELETE)
        press(SHORT_SONG)
        cls.typed = cls.editor_text()
        cls.wait_until_playing(lambda: press(Keys.CONTROL, Keys.ENTER))
        # Stop, reached back from the editor.
        for _ in range(3):
            cls.press(Keys.SHIFT, Keys.TAB)
        cls.on_stop = cls.press(Keys.SHIFT, Keys.TAB)
        cls.press(Keys.ENTER)
        cls.after_stop = wait_for(cls.stopped_and_at_start, STEP_TIMEOUT_SECONDS, "the page's start")
        # Share, then the link's field, then Run and its notice, closed with Enter.
        cls.press(Keys.TAB)
        cls.press(Keys.TAB)
        cls.on_share = cls.press(Keys.TAB)
        cls.press(Keys.ENTER)
        wait_for(lambda: BROWSER.find_element(By.ID, "share-link").get_attribute("value"), STEP_TIMEOUT_SECONDS,
                 "the link")
        cls.after_share = [cls.press(Keys.TAB) for _ in range(5)]
        cls.wait_until_playing(lambda: cls.press(Keys.ENTER))
        cls.in_notice = cls.focused()
        cls.press(Keys.ENTER)
        cls.after_notice = wait_for(cls.stopped_and_at_start, STEP_TIMEOUT_SECONDS, "the page's start")
        cls.focus_after_notice = cls.focused()
        cls.errors = console_errors()

    @classmethod
    def focused(cls):
        return BROWSER.execute_script(
            "const at = document.activeElement; return at.id || at.getAttribute('aria-label') || at.tagName")

    @classmethod
    def press(cls, *keys):
        press(*keys)
        return cls.focused()

    def test_tab_goes_through_the_controls_in_order(self):
        self.assertEqual(self.order, ["song-menu", "open", "save", "play", "download-kind", "download", "share",
                                      "Song text", "loop", "roll-area", "run"])

    def test_the_menu_chooses_an_example_with_the_arrow_keys(self):
        self.assertEqual(self.chosen[0], "first-steps.toml")
        self.assertIn('title = "First steps"', self.chosen[1])

    def test_a_song_is_typed_and_played_and_stopped_with_the_keys(self):
        self.assertEqual(self.in_editor, "Song text")
        self.assertEqual(self.typed, SHORT_SONG)
        self.assertEqual(self.on_stop, "stop")
        self.assertEqual(self.after_stop["playback"]["contextState"], "closed")

    def test_share_and_the_program_and_its_notice_work_from_the_keys(self):
        self.assertEqual(self.on_share, "share")
        self.assertEqual(self.after_share, ["Song text", "loop", "roll-area", "share-link", "run"])
        self.assertEqual(self.in_notice, "notice-ok")
        self.assert_at_start(self.after_notice["page"])
        self.assertEqual(self.focus_after_notice, "run")

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


class NoLongTasks(PageTest):
    """Every task on the page's thread stays under 50 ms, from the moment
    the editor has drawn its first text on (the editor's code evaluated and
    that first drawing are the browser's, some 50 ms each on a loaded
    machine, before any work of the page's own): a link whose song would
    unpack to 256 MB refused, a song of
    184,320 notes drawn, keys typed at a person's pace (a burst of keys
    faster than a frame comes to the page as one task), a song played with
    the marks of what sounds, edited and played again where it is, looped
    and moved on the roll, and stopped, the program run and its notice
    closed, a link made, a file saved and a MIDI file brought in.

    The machine the tests run on is shared, and what else runs there can
    stretch any one task: the walk through the page is made up to
    WALKS times, and one walk without a long task is enough. A page whose
    tasks are long makes every walk fail."""

    WALKS = 3

    @classmethod
    def walk(cls):
        """One walk from a fresh load; the page's long tasks."""
        cls.open_page(fragment=cls.bomb)
        wait_for(lambda: "would be larger than 1 MB" in cls.status(), STEP_TIMEOUT_SECONDS, "the bomb refused")
        text = cls.editor_text()
        cls.set_editor_text(ASongOfManyNotes.SONG)
        wait_for(lambda: "184320 notes" in BROWSER.find_element(By.ID, "roll-caption").text, STEP_TIMEOUT_SECONDS,
                 "the roll of many notes")
        cls.set_editor_text(text)
        BROWSER.find_element(By.CSS_SELECTOR, "#editor .cm-content").click()
        press(Keys.CONTROL, Keys.END)
        for key in "# typed\n":
            press(key)
            time.sleep(0.06)
        cls.wait_until_playing("play")
        cls.wait_for_digest()
        # While it plays and its marks follow it: an edit played from where
        # the song is, bars looped on the ruler, the playhead moved.
        press("#")
        press(Keys.CONTROL, Keys.ENTER)
        wait_for(lambda: "as edited" in cls.status(), STEP_TIMEOUT_SECONDS, "the edit to play")
        roll, x, y = LoopingAndSeeking.roll_point(0.1, True)
        ActionChains(BROWSER).move_to_element_with_offset(roll, x, y).click_and_hold().move_by_offset(40, 0) \
            .release().perform()
        time.sleep(0.5)
        BROWSER.find_element(By.ID, "loop").click()
        roll, x, y = LoopingAndSeeking.roll_point(0.4, False)
        ActionChains(BROWSER).move_to_element_with_offset(roll, x, y).click().perform()
        time.sleep(0.5)
        BROWSER.find_element(By.ID, "stop").click()
        wait_for(cls.stopped_and_at_start, STEP_TIMEOUT_SECONDS, "the page's start")
        cls.wait_until_playing("run")
        cls.wait_for_digest()
        BROWSER.find_element(By.ID, "notice-ok").click()
        wait_for(cls.stopped_and_at_start, STEP_TIMEOUT_SECONDS, "the page's start")
        BROWSER.find_element(By.ID, "share").click()
        wait_for(lambda: BROWSER.find_element(By.ID, "share-link").get_attribute("value"), STEP_TIMEOUT_SECONDS,
                 "the link")
        downloaded("The-piece-that-wave-plays.wav",
                   BROWSER.execute_script("return wavePage.lastRender.audibleWav.size"))
        ImportingAMidiFile.drop("first.mid", cls.midi, "the MIDI file brought in")
        wait_for(lambda: BROWSER.execute_script("return wavePage.editor.checked()"), STEP_TIMEOUT_SECONDS,
                 "the song brought in read")
        shown = BROWSER.execute_script("return performance.getEntriesByName('wave-editor-shown')[0].startTime")
        return [task for task in BROWSER.execute_script("return window.longTasks")
                if task["duration"] >= LONG_TASK_MS and task["start"] >= shown]

    @classmethod
    def setUpClass(cls):
        # The browser's first sound output of its run starts its audio
        # device, which takes some 50 ms on the page's thread of a machine
        # without a sound device, whatever the page: that is done first.
        cls.bomb = bomb_link()
        with open(os.path.join(HERE, "..", "..", "songs", "first-steps.toml"), encoding="utf-8") as file:
            cls.midi = native_file(file.read(), "song.mid")
        cls.open_page(PAGE)
        BROWSER.execute_script("new AudioContext().close()")
        cls.walks = []
        while len(cls.walks) < cls.WALKS and (not cls.walks or cls.walks[-1]):
            cls.walks.append(cls.walk())

    def test_no_task_on_the_pages_thread_takes_50_ms(self):
        self.assertIn([], self.walks, f"long tasks in every walk: {self.walks}")


class AccessibilityCheck(PageTest):
    """axe-core on the page at its start, with a problem shown and a link
    made, with the question before an example replaces edits, while a song
    plays with what sounds marked, and with the notice open; in the light
    and the dark scheme."""

    @classmethod
    def setUpClass(cls):
        with open(AXE, encoding="utf-8") as file:
            axe = file.read()
        cls.serve(PAGE)
        cls.found = {}
        for scheme in ("light", "dark"):
            BROWSER.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                    {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
            cls.open_page()
            BROWSER.execute_script(axe)
            cls.found[f"{scheme}: at the start"] = BROWSER.execute_async_script(RUN_AXE)
            cls.set_editor_text(DAMAGED_SONG)
            wait_for(lambda: BROWSER.execute_script("return wavePage.editor.diagnostics().length"),
                     STEP_TIMEOUT_SECONDS, "the diagnostics")
            BROWSER.find_element(By.ID, "share").click()
            wait_for(lambda: BROWSER.find_element(By.ID, "share-link").get_attribute("value"),
                     STEP_TIMEOUT_SECONDS, "the link")
            cls.found[f"{scheme}: a problem shown, a link made"] = BROWSER.execute_async_script(RUN_AXE)
            KeepingYourWork.menu_choice("first-steps.toml")
            wait_for(KeepingYourWork.asked, STEP_TIMEOUT_SECONDS, "the question")
            question = f"{scheme}: the question before an example replaces edits"
            cls.found[question] = BROWSER.execute_async_script(RUN_AXE)
            BROWSER.find_element(By.CSS_SELECTOR, "#replace button[value=replace]").click()
            cls.wait_until_playing("play")
            wait_for(lambda: BROWSER.execute_script("return wavePage.editor.sounding().length"), STEP_TIMEOUT_SECONDS,
                     "the marks")
            BROWSER.execute_script("wavePage.editor.select(0, 0)")
            cls.found[f"{scheme}: a song playing, what sounds marked"] = BROWSER.execute_async_script(RUN_AXE)
            BROWSER.find_element(By.ID, "stop").click()
            cls.wait_until_playing("run")
            cls.found[f"{scheme}: the notice open"] = BROWSER.execute_async_script(RUN_AXE)
            BROWSER.find_element(By.ID, "notice-ok").click()
        BROWSER.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

    def test_axe_finds_no_serious_or_critical_violation(self):
        for state, violations in self.found.items():
            with self.subTest(state=state):
                self.assertEqual(violations, [])


class PageWithoutItsModule(PageTest):
    @classmethod
    def setUpClass(cls):
        work = tempfile.TemporaryDirectory(prefix="wave-page.")
        cls.addClassCleanup(work.cleanup)
        page = os.path.join(work.name, "page")
        shutil.copytree(PAGE, page, ignore=shutil.ignore_patterns("wave.wasm"))
        cls.open_page(page)
        cls.after = {}
        for button in ("play", "run"):
            BROWSER.find_element(By.ID, button).click()
            page_state = wait_for(cls.page_if_failed, STEP_TIMEOUT_SECONDS, "the page to give up")
            cls.after[button] = (page_state, cls.status(), BROWSER.find_element(By.ID, "progress").text)

    @classmethod
    def page_if_failed(cls):
        page = cls.page_state()
        return page if page["state"] == "failed" else None

    def test_the_page_says_that_its_module_is_missing(self):
        for button, (_, status, _) in self.after.items():
            with self.subTest(button=button):
                self.assertIn("wave.wasm could not be loaded (HTTP 404", status)

    def test_play_can_be_clicked_again_and_no_notice_opens(self):
        for button, (page, _, progress) in self.after.items():
            with self.subTest(button=button):
                self.assertTrue(page["playEnabled"] and page["runEnabled"])
                self.assertFalse(page["noticeOpen"])
                self.assertEqual(progress, "")


def main():
    global PAGE, DIGEST, EXPORT, IMPORT, AXE, SCREENSHOT, BROWSER, DOWNLOADS
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--page", required=True)
    parser.add_argument("--digest", required=True)
    parser.add_argument("--export", required=True)
    parser.add_argument("--import", dest="import_tool", required=True)
    parser.add_argument("--axe", required=True)
    parser.add_argument("--long-tasks", action="store_true")
    parser.add_argument("--screenshot")
    args, rest = parser.parse_known_args()
    PAGE, DIGEST, SCREENSHOT = os.path.abspath(args.page), args.digest, args.screenshot
    EXPORT, IMPORT, AXE = os.path.abspath(args.export), os.path.abspath(args.import_tool), os.path.abspath(args.axe)
    with tempfile.TemporaryDirectory(prefix="wave-chromium.") as profile, \
            tempfile.TemporaryDirectory(prefix="wave-downloads.") as downloads:
        DOWNLOADS = downloads
        try:
            BROWSER = start_browser(profile, downloads)
        except WebDriverException as error:
            reason = (error.msg or str(error)).strip().splitlines()[0]
            print(f"SKIPPED: Chromium cannot start here: {reason}", flush=True)
            return SKIP_EXIT_CODE
        try:
            named = [argument for argument in rest if not argument.startswith("-")]
            if not named:
                classes = [name for name, value in globals().items()
                           if isinstance(value, type) and issubclass(value, PageTest) and value is not PageTest]
                rest += [name for name in classes if (name == "NoLongTasks") == args.long_tasks]
            program = unittest.main(argv=[sys.argv[0]] + rest, exit=False)
        finally:
            BROWSER.quit()
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
