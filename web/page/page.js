// What every part of the page shares: the page's state, its elements, the
// status line, and a way to let the page's thread breathe.

import songs from 'wave:songs';

export const element = (id) => document.getElementById(id);

// What the page is doing, for tests and for a look from the console:
// state is 'start', 'rendering', 'playing' or 'failed'; mode 'song' or
// 'program' while it renders or plays; playback is what startSound
// returned while the sound plays; pcmSha256 the digest of the words in
// the playing buffer once the worker has it; ready once the page has
// its first song; songName the name the reader gives the editor's song;
// editor and picture the page's editor and piano roll; lastRender the
// last song rendered, {text, name, title, wav, audibleWav, seconds}, for
// Download; block the block that every render gives, {channels, frames,
// frameRate}, as the module says once it is up; deadlines how long, in
// milliseconds, a worker may take once its module is up: to read a text
// (checkMs), and to show that a render goes on (renderMs: to its first
// line, from one line to the next, and from the last to its sound).
// While a song plays in tiles, song is its sound's {seek(frame), loop(from,
// to), heardFrame(), held(from, to), tellings()} (play.js) and sounding
// what the marks follow (sounding.js); startFrame is where the next Play
// starts, in frames; savedText the text last loaded or saved as a file, an
// example or a link, to know when the editor holds edits of its own
// (song-files.js).
export const page = {
  state: 'start', mode: null, playback: null, pcmSha256: null, ready: false,
  songName: songs[0].file, editor: null, picture: null, lastRender: null, block: null,
  deadlines: { checkMs: 5000, renderMs: 15000 },
  song: null, sounding: null, startFrame: 0, savedText: songs[0].text,
};

// The frames a second of every render's words, as the module gives them;
// the sound of a song that plays in tiles is made at this rate before the
// module has said so.
export const SongFrameRate = 22050;
globalThis.wavePage = page;

const status = element('status');

// Tells `message` in the status line, which a screen reader reads out; in
// the colour of a failure when `failed`.
export function say(message, failed = false) {
  status.textContent = message;
  status.classList.toggle('failed', failed);
}

// Whether the status line tells of a problem, which news of a render that
// went well must not hide.
export function saysAProblem() {
  return status.classList.contains('failed');
}

// Lets the page's thread do what waits (input, drawing) before going on, so
// that no one task of the page's runs long.
export function nextTask() {
  return globalThis.scheduler?.yield ? scheduler.yield() : new Promise((resolve) => setTimeout(resolve, 0));
}

// A span of `ms` milliseconds in words: "1 second", "2.5 seconds".
export function secondsInWords(ms) {
  const seconds = ms / 1000;
  return `${seconds.toLocaleString('en')} second${seconds === 1 ? '' : 's'}`;
}

// Calls `work` once the page is idle.
export function whenIdle(work) {
  (globalThis.requestIdleCallback || setTimeout)(work);
}
