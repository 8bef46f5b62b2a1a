#!/usr/bin/python3
"""How long the web page makes its user wait, measured in headless Chromium
as the page tests drive it (tests/web/page_test.py), each figure the median
of several runs taken in turn:

- from Play (the click) to the sound: to the moment the sound starts in
  Web Audio: where a song plays from one buffer, when the page hands the
  source to Web Audio (AudioBufferSourceNode.start); where it plays in
  tiles, when the page hears from the song player that it plays (the
  page's 'wave-sound' mark), whichever comes first; for the built-in
  piece's song, for the four-track songs/first-steps.toml (four seconds),
  for a song of four tracks that sound for the whole 180-second block, and
  for Run, the piece rendered as the program does;
- from a keystroke in the editor to its diagnostic on the page (the lint
  mark of the problem typed), which includes the editor's pause for the
  typing to rest.

The browser's first sound output of its run, which starts its audio
device, is made before the runs are timed. With --vs, a second page (say,
that of another commit) is timed in the same browser, each of its runs
right after the same run of the first, so that the machine's load falls on
both alike.

usage: page_timing.py --page DIR [--vs DIR] [--runs N]
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import page_test  # noqa: E402
from page_test import By, Keys, serve, wait_for  # noqa: E402

# Where the click and the start of the sound happened, in the page's own
# clock; and when a lint mark of an error appeared. Each page is opened as
# at a first visit.
WATCH = """
// Every run starts as a first visit: no song kept from the last.
try { localStorage.clear(); } catch {}
window.timing = { clicked: null, started: null, marked: null };
document.addEventListener('click', (event) => { window.timing.clicked = event.timeStamp; }, true);
const start = AudioBufferSourceNode.prototype.start;
AudioBufferSourceNode.prototype.start = function (...args) {
  const result = start.apply(this, args);
  window.timing.started ??= performance.now();
  return result;
};
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) {
    if (entry.name === 'wave-sound') {
      window.timing.started ??= entry.startTime;
    }
  }
}).observe({ type: 'mark' });
new MutationObserver(() => {
  if (window.timing.marked === null && document.querySelector('.cm-lintRange-error, .cm-lintPoint-error')) {
    window.timing.marked = performance.now();
  }
}).observe(document, { subtree: true, childList: true, attributes: true });
"""

STEP_SECONDS = 120

# Four tracks that sound to the end of the block: 1,440 units each.
LONG_SONG = "".join(
    f'[[render]]\nchannel = {channel}\nmix = 0.05\nleft = 1.0\nright = 1.0\nsteps = "( {steps} )*{times}"\n'
    for channel, steps, times in ((2, "C4 E4 G4 -", 360), (3, "C3 - - - G2 - - -", 180),
                                  (1, "E5 D5 C5 D5 E5 - E5 -", 180), (11, "C4 . C4 . C4 . . .", 180)))
LONG = "a three-minute song"


def open_page(browser, url):
    browser.get("about:blank")
    browser.get(url)
    wait_for(lambda: browser.execute_script("return typeof wavePage === 'object' && wavePage.ready"),
             STEP_SECONDS, "the page")


def play_to_sound_ms(browser, url, song, button):
    open_page(browser, url)
    # A visitor reads the page for a moment before pressing Play.
    time.sleep(1)
    if song == LONG:
        browser.execute_script("wavePage.editor.setText(arguments[0])", LONG_SONG)
    elif song != "builtin.toml":
        browser.execute_script("const menu = document.getElementById('song-menu'); menu.value = arguments[0];"
                               "menu.dispatchEvent(new Event('change'));", song)
    browser.find_element(By.ID, button).click()
    wait_for(lambda: browser.execute_script("return window.timing.started"), STEP_SECONDS, f"the sound of {song}")
    timing = browser.execute_script("return window.timing")
    browser.find_element(By.ID, "notice-ok" if button == "run" else "stop").click()
    return timing["started"] - timing["clicked"]


def keystroke_to_diagnostic_ms(browser):
    """Types a character that makes the song wrong at the start of the
    editor's text and times its lint mark; then takes it back."""
    browser.execute_script("window.timing.marked = null;"
                           "document.addEventListener('keydown', (event) => { window.timing.typed = event.timeStamp; },"
                           " { capture: true, once: true });")
    page_test.press("x")
    wait_for(lambda: browser.execute_script("return window.timing.marked"), STEP_SECONDS, "the diagnostic")
    timing = browser.execute_script("return window.timing")
    page_test.press(Keys.BACKSPACE)
    wait_for(lambda: browser.execute_script("return wavePage.editor.checked() && "
                                            "wavePage.editor.diagnostics().length === 0"),
             STEP_SECONDS, "the diagnostic to go")
    return timing["marked"] - timing["typed"]


def summary(name, figures):
    return (f"{name}: median {statistics.median(figures):.0f} ms "
            f"(runs: {', '.join(f'{figure:.0f}' for figure in figures)})")


def keystroke_runs(browser, url, runs):
    open_page(browser, url)
    browser.find_element(By.CSS_SELECTOR, "#editor .cm-content").click()
    page_test.press(Keys.CONTROL, Keys.HOME)
    typed = []
    for _ in range(runs):
        typed.append(keystroke_to_diagnostic_ms(browser))
        time.sleep(0.2)
    return typed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True)
    parser.add_argument("--vs", help="a second page, timed beside the first")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    pages = [args.page] + ([args.vs] if args.vs else [])
    with tempfile.TemporaryDirectory(prefix="wave-chromium.") as profile, \
            tempfile.TemporaryDirectory(prefix="wave-downloads.") as downloads:
        browser = page_test.start_browser(profile, downloads)
        page_test.BROWSER = browser
        servers = [serve.serve_in_background(os.path.abspath(page)) for page in pages]
        try:
            browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
            open_page(browser, servers[0][1])
            browser.execute_script("new AudioContext().close()")
            cases = [("builtin.toml", "play"), ("first-steps.toml", "play"), (LONG, "play"),
                     ("the program's piece", "run")]
            figures = {(page, case): [] for page in pages for case in cases}
            typed = {page: [] for page in pages}
            for _ in range(args.runs):
                for song, button in cases:
                    for page, (_, url) in zip(pages, servers):
                        figures[(page, (song, button))].append(play_to_sound_ms(browser, url, song, button))
            for _ in range(2):
                for page, (_, url) in zip(pages, servers):
                    typed[page] += keystroke_runs(browser, url, (args.runs + 1) // 2)
            for page in pages:
                named = f" [{page}]" if args.vs else ""
                for song, button in cases:
                    print(summary(f"Play to sound, {song} ({button}){named}", figures[(page, (song, button))]))
                print(summary(f"Keystroke to diagnostic{named}", typed[page]))
        finally:
            for server, _ in servers:
                server.shutdown()
                server.server_close()
            browser.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
