// Loop and seek: the bars chosen on the roll's ruler, or those of the
// stretch selected in the editor, play over and over without a gap; a
// click or a drag on the roll moves the playhead there, playing or not.
// While stopped, the playhead is where the next Play starts.

import { element, page, say, SongFrameRate } from './page.js';
import { BarUnits, clockText } from './picture.js';

const loopButton = element('loop');
const LoopLabel = loopButton.textContent;
const EndLabel = 'End the loop';

const frameRate = () => page.block?.frameRate ?? SongFrameRate;

// The bars that loop, {first, last} from 0, or null; and their frames in
// the song on the roll.
let bars = null;

// The frames that loop, {from, to}, in the song on the roll; null for none.
export function loopFrames() {
  const last = page.picture.bars() - 1;
  return bars && last >= 0 ? page.picture.barFrames(Math.min(bars.first, last), Math.min(bars.last, last)) : null;
}

// Tells the player and the roll of the loop, for the song on the roll.
export function showTheLoop() {
  const frames = loopFrames();
  page.picture.showLoop(frames);
  if (frames) {
    page.song?.loop(frames.from, frames.to);
  } else {
    page.song?.loop(null, null);
  }
  loopButton.textContent = bars ? EndLabel : LoopLabel;
  loopButton.setAttribute('aria-pressed', bars ? 'true' : 'false');
}

// Loops bars `first` to `last` (from 0, in either order); null ends the loop.
export function loopBars(first, last) {
  bars = first === null ? null : { first: Math.min(first, last), last: Math.max(first, last) };
  showTheLoop();
  const frames = loopFrames();
  if (frames) {
    const rate = frameRate();
    say(bars.first === bars.last
      ? `Looping bar ${bars.first + 1}, ${clockText(frames.from / rate)} to ${clockText(frames.to / rate)}.`
      : `Looping bars ${bars.first + 1} to ${bars.last + 1}, ${clockText(frames.from / rate)} to `
        + `${clockText(frames.to / rate)}.`);
  } else {
    say('The loop has ended.');
  }
}

// The frame that Play starts from: the playhead's, or the loop's start
// when the playhead lies outside the loop.
export function startFrame() {
  const frames = loopFrames();
  const frame = page.startFrame;
  return frames && (frame < frames.from || frame >= frames.to) ? frames.from : frame;
}

// Moves the playhead to `frame`: the sound goes on from there, or the next
// Play starts there.
export function seekTo(frame) {
  if (page.song) {
    page.song.seek(frame);
  } else {
    page.startFrame = frame;
    page.picture.moveTo(frame / frameRate());
  }
}

// Loops the bars of the units that the editor's selection makes, or ends
// the loop that plays.
async function loopTheSelection() {
  if (bars) {
    loopBars(null);
    return;
  }
  const { begin, end } = page.editor.selectedPlaces();
  let units;
  try {
    units = await page.checkStretch(page.editor.text(), begin, end);
  } catch (error) {
    say(`The editor cannot find the selection's bars: ${error.message}`, true);
    return;
  }
  if (units.problem) {
    say('The song has a problem, and its bars cannot be found until it reads.', true);
  } else if (units.end <= units.first) {
    say('The selection holds no note, hold or rest of a track; select some of its steps to loop their bars.',
      true);
  } else {
    loopBars(Math.floor(units.first / BarUnits), Math.floor((units.end - 1) / BarUnits));
  }
}

// The roll: a press on its ruler, dragged along it, chooses the bars that
// loop; one elsewhere, or a drag, moves the playhead. Left and Right move
// it by a bar from the keyboard, Home to the start.
export function watchTheRoll(roll) {
  let dragging = null;
  const pointed = (event) => page.picture.pointAt(event.clientX, event.clientY);
  roll.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || page.picture.spanSeconds() <= 0) {
      return;
    }
    const point = pointed(event);
    dragging = point.onRuler ? { bar: point.bar } : { seeking: true };
    roll.setPointerCapture(event.pointerId);
    if (dragging.seeking) {
      seekTo(point.frame);
    } else {
      page.picture.showLoop(page.picture.barFrames(point.bar, point.bar));
    }
    event.preventDefault();
  });
  roll.addEventListener('pointermove', (event) => {
    if (!dragging) {
      return;
    }
    const point = pointed(event);
    if (dragging.seeking) {
      seekTo(point.frame);
    } else {
      page.picture.showLoop(page.picture.barFrames(Math.min(dragging.bar, point.bar),
        Math.max(dragging.bar, point.bar)));
    }
  });
  const release = (event) => {
    if (dragging && !dragging.seeking) {
      loopBars(dragging.bar, pointed(event).bar);
    }
    dragging = null;
  };
  roll.addEventListener('pointerup', release);
  roll.addEventListener('pointercancel', () => {
    dragging = null;
    showTheLoop();
  });
  roll.addEventListener('keydown', (event) => {
    const heard = page.song ? page.song.heardFrame() : page.startFrame;
    const bar = page.picture.barAtFrame(heard);
    const { from } = page.picture.barFrames(bar, bar);
    if (event.key === 'ArrowRight') {
      seekTo(page.picture.barFrames(bar + 1, bar + 1).from);
    } else if (event.key === 'ArrowLeft') {
      // To the start of this bar, or of the one before from near it.
      const before = heard - from < frameRate() / 4 ? Math.max(0, bar - 1) : bar;
      seekTo(page.picture.barFrames(before, before).from);
    } else if (event.key === 'Home') {
      seekTo(0);
    } else {
      return;
    }
    event.preventDefault();
  });
  loopButton.addEventListener('click', loopTheSelection);
}
