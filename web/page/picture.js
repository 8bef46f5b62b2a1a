// The picture of a song: a piano roll of its renders, time from left to
// right, pitch from bottom to top, one colour a render, and a playhead over
// it that follows the sound. Drawn from the step codes the song reader gives
// (0 holds, 127 rests, any other a note number), so that what is drawn is
// what is rendered.
//
// A song may hold over a million notes (1,024 renders of 1,440 units), far
// more than the canvas has pixels: the notes of a render on one row that
// are less than a pixel apart are drawn as one bar, so that what is drawn
// grows with the picture's size rather than the song's. A roll that would
// still take more bars than MostBars to draw is left out, and the caption
// says so, so that no drawing holds up the page.

// The frames of a unit of the steps, as the renderer plays them.
const UnitFrames = 2756;
const StepHold = 0;
const StepRest = 127;
const TrackColours = 8;
// The most bars drawn in one go: some 20 ms of a canvas's work.
const MostBars = 20000;

function seconds(value) {
  // Rounded to tenths first, so that 179.98 s is 3:00.0, not 2:60.0.
  const tenths = Math.round(value * 10);
  const minutes = Math.floor(tenths / 600);
  return `${minutes}:${((tenths - 600 * minutes) / 10).toFixed(1).padStart(4, '0')}`;
}

// Minutes, seconds and tenths, as the page shows elapsed time: "1:04.2".
export { seconds as clockText };

// The notes of `tracks` ([{steps}]) told: {notes, lowest, highest}, the
// count of notes and the lowest and highest note number (0 for none); a
// note sounds from a step code that is neither a hold nor a rest.
function notesTold(tracks) {
  let notes = 0;
  let lowest = StepRest;
  let highest = StepHold;
  for (const { steps } of tracks) {
    for (let unit = 0; unit < steps.length; unit += 1) {
      const code = steps[unit];
      if (code !== StepHold && code !== StepRest) {
        notes += 1;
        lowest = Math.min(lowest, code);
        highest = Math.max(highest, code);
      }
    }
  }
  return notes === 0 ? { notes, lowest: 0, highest: 0 } : { notes, lowest, highest };
}

// The bars that draw the notes of `tracks` ([{steps}]), as a flat list of
// [track, left, top, width, height] in pixels of the picture. A note lasts
// from its unit up to the next that is not a hold; unitWidth is the width
// of a unit, rowTop(note) where a note's row starts, rowHeight its height,
// ratio a pixel of the screen. The notes of a render on one row less than a
// pixel apart are one bar. Null when they take more than MostBars.
function barsOf(tracks, unitWidth, rowTop, rowHeight, ratio) {
  const bars = [];
  const height = Math.max(3 * ratio, rowHeight - ratio);
  // The bar still open on each row, from left to right; NaN for none.
  const lefts = new Float64Array(StepRest + 1).fill(NaN);
  const rights = new Float64Array(StepRest + 1);
  for (let track = 0; track < tracks.length; track += 1) {
    const { steps } = tracks[track];
    const noteEnded = (note, start, end) => {
      const left = start * unitWidth;
      const right = left + Math.max(ratio, (end - start) * unitWidth - ratio);
      const open = !Number.isNaN(lefts[note]);
      if (open && left - rights[note] < ratio) {
        rights[note] = Math.max(rights[note], right);
        return;
      }
      if (open) {
        bars.push(track, lefts[note], rowTop(note), rights[note] - lefts[note], height);
      }
      lefts[note] = left;
      rights[note] = right;
    };
    let start = -1;
    let note = 0;
    for (let unit = 0; unit < steps.length; unit += 1) {
      const code = steps[unit];
      if (code === StepHold) {
        continue;
      }
      if (start >= 0) {
        noteEnded(note, start, unit);
      }
      start = code === StepRest ? -1 : unit;
      note = code;
    }
    if (start >= 0) {
      noteEnded(note, start, steps.length);
    }
    for (let row = 0; row < lefts.length; row += 1) {
      if (!Number.isNaN(lefts[row])) {
        bars.push(track, lefts[row], rowTop(row), rights[row] - lefts[row], height);
        lefts[row] = NaN;
      }
    }
    if (bars.length > 5 * MostBars) {
      return null;
    }
  }
  return bars;
}

// The picture on `canvas`, with `playhead` (an element over it, moved
// along it) and `caption`, where the picture is told in words.
export function createPicture(canvas, playhead, caption) {
  let tracks = [];
  let spanSeconds = 0;
  let unitSeconds = 0;
  let lowest = 0;
  let highest = 0;
  let at = 0;
  // What the caption says of the roll, drawn or not.
  let told = caption.textContent;

  function colour(style, name) {
    return style.getPropertyValue(name).trim();
  }

  // Draws the roll; false when its notes are too many to draw.
  function draw() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const style = getComputedStyle(canvas);
    const context = canvas.getContext('2d');
    context.fillStyle = colour(style, '--roll-background');
    context.fillRect(0, 0, width, height);
    if (spanSeconds <= 0) {
      return true;
    }
    // A faint line every second, a stronger one every ten.
    for (let second = 1; second < spanSeconds; second += 1) {
      context.fillStyle = colour(style, second % 10 === 0 ? '--roll-grid-strong' : '--roll-grid');
      context.fillRect(Math.round((second / spanSeconds) * width), 0, Math.max(1, ratio), height);
    }
    const rowHeight = height / (highest - lowest + 1);
    const bars = barsOf(tracks, (unitSeconds / spanSeconds) * width, (note) => (highest - note) * rowHeight,
      rowHeight, ratio);
    if (bars === null) {
      return false;
    }
    let track = -1;
    for (let at = 0; at < bars.length; at += 5) {
      if (bars[at] !== track) {
        track = bars[at];
        context.fillStyle = colour(style, `--track-${track % TrackColours}`);
      }
      context.fillRect(bars[at + 1], bars[at + 2], bars[at + 3], bars[at + 4]);
    }
    return true;
  }

  function place() {
    const fraction = spanSeconds > 0 ? Math.min(1, at / spanSeconds) : 0;
    playhead.style.transform = `translateX(${fraction * canvas.clientWidth}px)`;
  }

  function drawAndTell() {
    const drawn = draw();
    caption.textContent = drawn ? told : `${told} Its notes are too many to draw here.`;
  }

  new ResizeObserver(() => {
    drawAndTell();
    place();
  }).observe(canvas);
  window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', drawAndTell);

  return {
    // Draws the renders' step codes (tracks: [{channel, steps}]), rendered
    // at `frameRate` frames a second, over at least `soundSeconds`.
    show(shown, frameRate, soundSeconds = 0) {
      tracks = shown;
      unitSeconds = UnitFrames / frameRate;
      const { notes, lowest: lowestNote, highest: highestNote } = notesTold(tracks);
      lowest = notes === 0 ? 0 : lowestNote - 1;
      highest = notes === 0 ? 0 : highestNote + 1;
      const units = tracks.reduce((most, { steps }) => Math.max(most, steps.length), 0);
      spanSeconds = Math.max(units * unitSeconds, soundSeconds);
      const renders = tracks.length === 1 ? 'one render' : `${tracks.length} renders`;
      const counted = notes === 1 ? 'one note' : `${notes} notes`;
      told = notes === 0
        ? `The song has ${renders} and no note.`
        : `Piano roll of the song: ${renders}, ${counted}, ${seconds(spanSeconds)} long.`;
      drawAndTell();
      place();
    },
    // Puts the playhead at `value` seconds from the start.
    moveTo(value) {
      at = value;
      place();
    },
    playheadSeconds: () => at,
  };
}
