// What sounds, shown as the song plays: the tokens of the editor's text
// that made the notes heard at the playhead (the note or chord as written,
// through repeats, and a pattern's use with the token in its text), and
// the same notes in the piano roll. Led by the frame that the output gives
// (followSound's at), not by the wall clock, and moved only when the unit
// heard changes.
//
// The song's render worker tells which tokens sound at which units, a few
// seconds' units at a time (MarkedUnits), asked for ahead of the playhead;
// its places are those of the text that plays, and the editor's tracker
// follows them through the edits made since.

import { page } from './page.js';
import { unitAt } from './picture.js';

// Units of the song whose tokens the page asks for at once.
const MarkedUnits = 32;

let followed = null;

// Stops showing what sounds.
export function stopSounding() {
  if (followed) {
    followed.tracker.forget();
    followed = null;
    page.sounding = null;
    page.editor.showSounding([]);
    page.picture.showSounding(0, []);
  }
}

// Shows what sounds of `song` from now on: {sound, tracker, ask(message)}:
// sound the render's (tracks and unit starts), tracker the editor's for the
// text that plays, ask a way to the render worker's 'marks'.
export function followSound(song) {
  stopSounding();
  const heard = [];
  song.sound.tracks.forEach(({ heard: isHeard }, index) => {
    if (isHeard) {
      heard.push(index);
    }
  });
  followed = { ...song, heard, asked: new Set(), tokens: new Map(), unit: null, shown: null };
  page.sounding = followed;
}

// Asks for the tokens of the units of the window that holds `unit`, and of
// the next, unless they are asked for.
function askAround(unit) {
  for (const window of [Math.floor(unit / MarkedUnits), Math.floor(unit / MarkedUnits) + 1]) {
    if (!followed.asked.has(window)) {
      followed.asked.add(window);
      followed.ask({ kind: 'marks', first: window * MarkedUnits, count: MarkedUnits });
    }
  }
}

// Marks in the editor what sounds at the unit heard, once its tokens are
// known.
function markTokens() {
  const { unit, tokens, tracker } = followed;
  const rows = tokens.get(unit);
  if (rows === undefined || followed.shown === unit) {
    return;
  }
  followed.shown = unit;
  const seen = new Set();
  const ranges = [];
  for (let at = 0; at < rows.length; at += 6) {
    const range = tracker.rangeOf(rows[at + 2], rows[at + 3], rows[at + 4], rows[at + 5]);
    const key = range && `${range.from}:${range.to}`;
    if (range && !seen.has(key)) {
      seen.add(key);
      ranges.push(range);
    }
  }
  page.editor.showSounding(ranges);
}

// The output gives `frame` of the song followed.
export function soundAt(frame) {
  if (!followed) {
    return;
  }
  const unit = unitAt(followed.sound.unitStarts, frame);
  if (unit === followed.unit) {
    return;
  }
  followed.unit = unit;
  if (unit >= 0) {
    askAround(unit);
  }
  page.picture.showSounding(unit, followed.heard);
  markTokens();
}

// Marks on the roll again what sounds, once the roll has been drawn anew.
export function markTheRollAgain() {
  if (followed) {
    page.picture.showSounding(followed.unit, followed.heard);
  }
}

// The render worker's tokens of some units ({first, count, rows}, rows six
// integers a token: unit, track, and its place), for the song followed
// when it is `song`.
export function tokensHeard(song, { first, count, rows }) {
  if (!followed || followed.ask !== song.ask) {
    return;
  }
  for (let unit = first; unit < first + count; unit += 1) {
    followed.tokens.set(unit, []);
  }
  for (let at = 0; at < rows.length; at += 6) {
    followed.tokens.get(rows[at]).push(...rows.subarray(at, at + 6));
  }
  markTokens();
}
