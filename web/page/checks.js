// The song as it is typed: each text that the editor hands over is read in
// the check worker (song-checker.js); what the reader says of it is told in
// the status line when it comes, changes or goes, and a song that reads
// fine is drawn in the piano roll.

import { page, say, secondsInWords } from './page.js';
import { problemInWords } from './reports.js';
import { showTheLoop } from './loop.js';
import { startChecker } from './song-checker.js';

// What the reader said of the text last read: {problem, warnings, title,
// tracks, frameRate}; null when it was given up.
let lastCheck = null;
// The problem last told, in words, or that the reader gave up; null for
// none.
let announcedProblem = null;

// What the reader said of the text last read when it reads without a
// problem; null when it does not, or before the first.
export function lastCheckThatReads() {
  return lastCheck && !lastCheck.problem ? lastCheck : null;
}

// Starts the check worker; resolves each text to what the reader says of
// it, as the editor's check wants it, under the name of the editor's song.
// The page's other questions of a song that renders nothing go to the same
// worker: page.readSong(text), page.checkStretch(text, begin, end),
// page.midiOf(text) and page.importMidi(bytes, name) (check-worker.js).
export function startChecks() {
  const { check, ask } = startChecker((message) => say(`The editor cannot check the song: ${message}`, true),
    (block) => {
      page.block = block;
    },
    () => page.deadlines.checkMs);
  page.readSong = (text) => ask({ kind: 'read', text, name: page.songName });
  page.checkStretch = (text, begin, end) => ask({ kind: 'stretch', text, name: page.songName, begin, end });
  page.midiOf = (text) => ask({ kind: 'midi', text, name: page.songName });
  page.importMidi = (bytes, name) => ask({ kind: 'import', bytes, name });
  return (text) => check(text, page.songName);
}

// Takes note that the status line has told of `problem`, a reader's
// report that a render refused: the check of the same text then leaves
// that line as it stands.
export function problemTold(problem) {
  announcedProblem = problemInWords(problem);
}

// Hears what the reader said of the editor's text.
export function checked(result) {
  if (result.abandoned) {
    lastCheck = null;
    announcedProblem = `The editor gave up reading the song after ${secondsInWords(result.ms)}; `
      + 'it reads the song again once it changes.';
    say(announcedProblem, true);
    return;
  }
  lastCheck = result;
  if (!page.song && page.state !== 'playing' && !result.problem) {
    page.picture.show(result.tracks, result.frameRate, result.unitStarts);
    showTheLoop();
  }
  // Say when a problem comes, changes or goes; not at every key.
  const problem = result.problem && problemInWords(result.problem);
  if (problem !== announcedProblem) {
    if (problem) {
      say(`The song has ${problem}`, true);
    } else if (announcedProblem) {
      say('The song reads without a problem.');
    }
    announcedProblem = problem;
  }
}
