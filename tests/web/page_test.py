#!/usr/bin/python3
"""The web page in a real browser: headless Chromium driven through
chromedriver, against the page served by this test on a free port. Play is
clicked as a user clicks it; the progress lines come in order; the words
handed to Web Audio are bit for bit the program's PCM; one buffer of the
whole block plays; the notice waits with the program's caption and text;
OK (or Escape) stops the sound and returns the page to its start; nothing
reaches the console as an error; and a page without its module says so.

Runs under Debian's /usr/bin/python3, where python3-selenium is importable.
Chromium and chromedriver are found on PATH, or named by WAVE_CHROMIUM and
WAVE_CHROMEDRIVER. Exit code 77 (a skip) when the browser cannot start here.

usage: page_test.py --page DIR --digest HEX [--screenshot PATH] [unittest options]
"""

import argparse
import os
import shutil
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "web"))
import serve  # noqa: E402
from expected_run import EXPECTED_STDOUT, NOTICE_CAPTION, NOTICE_TEXT  # noqa: E402

try:
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError as missing:
    sys.exit(f"page_test.py: selenium is missing ({missing}); scripts/install-deps --all installs python3-selenium")

SKIP_EXIT_CODE = 77
PAGE = None
DIGEST = None
SCREENSHOT = None
BROWSER = None

EXPECTED_LINES = EXPECTED_STDOUT.decode()
FRAMES = 3969000
CHANNELS = 2
FRAME_RATE = 22050
# The render itself takes about a second; a loaded machine may take far longer.
RENDER_TIMEOUT_SECONDS = 120
STEP_TIMEOUT_SECONDS = 30
POLL_SECONDS = 0.01

# Counts, inside the page, what is handed to Web Audio: every buffer made,
# every source started and stopped. Run before Play is clicked.
COUNT_AUDIO_CALLS = """
window.audioCalls = { buffers: 0, sourcesStarted: 0, sourcesStopped: 0 };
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
"""

# What plays, read from the page; held in window.heldPlayback so that it can
# still be looked at after the page has let it go.
READ_PLAYBACK = """
const playback = wavePage.playback;
window.heldPlayback = playback;
return {
  contextState: playback.context.state,
  frames: playback.buffer.length,
  channels: playback.buffer.numberOfChannels,
  frameRate: playback.buffer.sampleRate,
  sourceBuffer: playback.source.buffer === playback.buffer,
  calls: window.audioCalls,
};
"""

READ_NOTICE = """
const notice = document.getElementById('notice');
return {
  open: notice.open,
  modal: notice.matches(':modal'),
  caption: document.getElementById('notice-caption').textContent,
  text: document.getElementById('notice-text').textContent,
  buttons: Array.from(notice.querySelectorAll('button'), (button) => button.textContent),
};
"""

READ_PAGE = """
return {
  state: wavePage.state,
  playEnabled: !document.getElementById('play').disabled,
  progress: document.getElementById('progress').textContent,
  status: document.getElementById('status').textContent,
  noticeOpen: document.getElementById('notice').open,
};
"""

READ_HELD_PLAYBACK = "return {calls: window.audioCalls, contextState: heldPlayback.context.state};"


def find_program(setting, names):
    named = os.environ.get(setting)
    if named:
        return named
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    sys.exit(f"page_test.py: no {names[0]} on PATH (set {setting}, or scripts/install-deps --all)")


def start_browser(profile_dir):
    options = webdriver.ChromeOptions()
    options.binary_location = find_program("WAVE_CHROMIUM", ["chromium", "chromium-browser"])
    # Headless, without the background connections that a closed network
    # refuses, on a profile of its own.
    for argument in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     f"--user-data-dir={profile_dir}", "--window-size=960,800"]:
        options.add_argument(argument)
    # Chromium's sandbox does not run as root; users are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(find_program("WAVE_CHROMEDRIVER", ["chromedriver"]), log_path=os.devnull)
    return webdriver.Chrome(service=service, options=options)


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


class PageTest(unittest.TestCase):
    """Serves a folder and opens the page from it in the shared browser."""

    @classmethod
    def open_page(cls, directory):
        cls.server, url = serve.serve_in_background(directory)
        cls.addClassCleanup(cls.server.server_close)
        cls.addClassCleanup(cls.server.shutdown)
        BROWSER.get_log("browser")  # what earlier pages logged is theirs
        BROWSER.get(url)
        wait_for(lambda: BROWSER.execute_script("return document.readyState === 'complete' && "
                                                "typeof wavePage === 'object' && "
                                                "!document.getElementById('play').disabled"),
                 STEP_TIMEOUT_SECONDS, "the page to be ready")

    @classmethod
    def page_state(cls):
        return BROWSER.execute_script(READ_PAGE)

    @classmethod
    def click_play_and_watch_progress(cls):
        """Clicks Play and returns every distinct progress text seen until
        the sound plays."""
        BROWSER.find_element(By.ID, "play").click()
        seen = []
        deadline = time.monotonic() + RENDER_TIMEOUT_SECONDS
        while time.monotonic() < deadline:
            page = cls.page_state()
            if not seen or seen[-1] != page["progress"]:
                seen.append(page["progress"])
            if page["state"] != "rendering":
                break
            time.sleep(POLL_SECONDS)
        if cls.page_state()["state"] != "playing":
            raise AssertionError(f"the page did not start playing: {cls.page_state()}")
        return seen

    @classmethod
    def wait_for_digest(cls):
        return wait_for(lambda: BROWSER.execute_script("return wavePage.pcmSha256"),
                        STEP_TIMEOUT_SECONDS, "the digest of the words playing")


class PlayingThePiece(PageTest):
    @classmethod
    def setUpClass(cls):
        cls.open_page(PAGE)
        BROWSER.execute_script(COUNT_AUDIO_CALLS)
        cls.progress_seen = cls.click_play_and_watch_progress()
        cls.digest = cls.wait_for_digest()
        cls.playback = BROWSER.execute_script(READ_PLAYBACK)
        cls.notice = BROWSER.execute_script(READ_NOTICE)
        cls.notice_shown_text = BROWSER.find_element(By.ID, "notice-text").text
        if SCREENSHOT:
            BROWSER.save_screenshot(SCREENSHOT)
        cls.errors = console_errors()

    def test_the_progress_lines_appear_while_rendering_in_order(self):
        for text in self.progress_seen:
            self.assertTrue(EXPECTED_LINES.startswith(text), f"out of order: {text!r}")
        self.assertEqual(self.progress_seen[-1], EXPECTED_LINES)
        partial = [text for text in self.progress_seen if text not in ("", EXPECTED_LINES)]
        self.assertTrue(partial, "the lines did not show while the piece rendered")

    def test_the_words_handed_to_web_audio_are_the_programs_pcm(self):
        self.assertEqual(self.digest, DIGEST)

    def test_one_buffer_of_the_whole_block_plays_at_the_pieces_frame_rate(self):
        self.assertEqual(self.playback["contextState"], "running")
        self.assertEqual((self.playback["frames"], self.playback["channels"], self.playback["frameRate"]),
                         (FRAMES, CHANNELS, FRAME_RATE))
        self.assertTrue(self.playback["sourceBuffer"])
        self.assertEqual(self.playback["calls"], {"buffers": 1, "sourcesStarted": 1, "sourcesStopped": 0})

    def test_the_notice_waits_with_the_programs_caption_and_text(self):
        self.assertEqual(self.notice, {"open": True, "modal": True, "caption": NOTICE_CAPTION,
                                       "text": NOTICE_TEXT, "buttons": ["OK"]})
        self.assertEqual(self.notice_shown_text, NOTICE_TEXT, "the two lines are not shown as two lines")

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


class ClosingTheNotice(PageTest):
    @classmethod
    def setUpClass(cls):
        cls.open_page(PAGE)
        BROWSER.execute_script(COUNT_AUDIO_CALLS)
        cls.at_start = cls.page_state()
        cls.click_play_and_watch_progress()
        cls.wait_for_digest()
        BROWSER.execute_script(READ_PLAYBACK)
        BROWSER.find_element(By.ID, "notice-ok").click()
        cls.after_ok = wait_for(cls.stopped_and_at_start, STEP_TIMEOUT_SECONDS, "the page's start")
        # Again, and this time closed with Escape: the same words, the same end.
        cls.click_play_and_watch_progress()
        cls.second_digest = cls.wait_for_digest()
        BROWSER.execute_script(READ_PLAYBACK)
        BROWSER.find_element(By.ID, "notice").send_keys(Keys.ESCAPE)
        cls.after_escape = wait_for(cls.stopped_and_at_start, STEP_TIMEOUT_SECONDS, "the page's start")
        cls.errors = console_errors()

    @classmethod
    def stopped_and_at_start(cls):
        page = cls.page_state()
        held = BROWSER.execute_script(READ_HELD_PLAYBACK)
        # The context's close completes a moment after the click.
        if page["state"] == "start" and held["contextState"] == "closed":
            return {"page": page, "playback": held}
        return None

    def test_ok_and_escape_stop_the_sound_at_once(self):
        for after, plays in ((self.after_ok, 1), (self.after_escape, 2)):
            self.assertEqual(after["playback"], {
                "calls": {"buffers": plays, "sourcesStarted": plays, "sourcesStopped": plays},
                "contextState": "closed"})

    def test_the_page_returns_to_its_start(self):
        self.assertEqual(self.at_start["state"], "start")
        for after in (self.after_ok, self.after_escape):
            self.assertEqual(after["page"], self.at_start)

    def test_playing_again_gives_the_same_words(self):
        self.assertEqual(self.second_digest, DIGEST)

    def test_no_error_reaches_the_console(self):
        self.assertEqual(self.errors, [])


class PageWithoutItsModule(PageTest):
    @classmethod
    def setUpClass(cls):
        work = tempfile.TemporaryDirectory(prefix="wave-page.")
        cls.addClassCleanup(work.cleanup)
        page = os.path.join(work.name, "page")
        shutil.copytree(PAGE, page, ignore=shutil.ignore_patterns("wave.wasm"))
        cls.open_page(page)
        BROWSER.find_element(By.ID, "play").click()
        cls.after = wait_for(cls.page_if_failed, STEP_TIMEOUT_SECONDS, "the page to give up")
        cls.shown_status = BROWSER.find_element(By.ID, "status").text

    @classmethod
    def page_if_failed(cls):
        page = cls.page_state()
        return page if page["state"] == "failed" else None

    def test_the_page_says_that_its_module_is_missing(self):
        self.assertIn("wave.wasm could not be loaded (HTTP 404", self.shown_status)

    def test_play_can_be_clicked_again_and_no_notice_opens(self):
        self.assertTrue(self.after["playEnabled"])
        self.assertFalse(self.after["noticeOpen"])
        self.assertEqual(self.after["progress"], "")


def main():
    global PAGE, DIGEST, SCREENSHOT, BROWSER
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--page", required=True)
    parser.add_argument("--digest", required=True)
    parser.add_argument("--screenshot")
    args, rest = parser.parse_known_args()
    PAGE, DIGEST, SCREENSHOT = os.path.abspath(args.page), args.digest, args.screenshot
    with tempfile.TemporaryDirectory(prefix="wave-chromium.") as profile:
        try:
            BROWSER = start_browser(profile)
        except WebDriverException as error:
            reason = (error.msg or str(error)).strip().splitlines()[0]
            print(f"SKIPPED: Chromium cannot start here: {reason}", flush=True)
            return SKIP_EXIT_CODE
        try:
            program = unittest.main(argv=[sys.argv[0]] + rest, exit=False)
        finally:
            BROWSER.quit()
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
