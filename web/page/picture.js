// The picture of a song: a piano roll of its renders, time from left to
// right, pitch from bottom to top, one colour a render, a ruler of its bars
// along the top, and over it a playhead that follows the sound, the notes
// that sound there, and the bars that loop. Drawn from the step codes the
// song reader gives (0 holds, 127 rests, any other a note number) and the
// first frame of each unit at the song's tempo and swing, so that what is
// drawn is what is rendered, where it is rendered.
//
// A song may hold over a million notes (1,024 renders of 1,440 units), far
// more than the canvas has pixels: the notes of a render on one row that
// are less than a pixel apart are drawn as one bar, so that what is drawn
// grows with the picture's size rather than the song's. A roll that would
// still take more bars than MostBars to draw is left out, and the caption
// says so, so that no drawing holds up the page.

const StepHold = 0;
const StepRest = 127;
const TrackColours = 8;
// The most bars drawn in one go: some 20 ms of a canvas's work.
const MostBars = 20000;
// Units in a bar: four beats of four.
export const BarUnits = 16;
// The ruler's height, in CSS pixels; the bars' numbers stand in it.
const RulerHeight = 16;
// The fewest CSS pixels between two of the ruler's numbers, and between
// two of its lines.
const NumberSpacing = 28;
const LineSpacing = 6;

function seconds(value) {
  // Rounded to tenths first, so that 179.98 s is 3:00.0, not 2:60.0.
  const tenths = Math.round(value * 10);
  const minutes = Math.floor(tenths / 600);
  return `${minutes}:${((tenths - 600 * minutes) / 10).toFixed(1).padStart(4, '0')}`;
}

// Minutes, seconds and tenths, as the page shows elapsed time: "1:04.2".
export { seconds as clockText };

// The unit of `starts` (the first frame of each unit, then the end of the
// last) that `frame` lies in; -1 before the first, the count of units past
// the last.
export function unitAt(starts, frame) {
  if (frame < starts[0]) {
    return -1;
  }
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= frame) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

// The unit where the note sounding at `unit` of `steps` was struck: the
// last unit at or before it that is not a hold; -1 when it rests there or
// lies beyond the steps.
export function struckAt(steps, unit) {
  if (unit >= steps.length) {
    return -1;
  }
  let at = unit;
  while (at >= 0 && steps[at] === StepHold) {
    at -= 1;
  }
  return at >= 0 && steps[at] !== StepRest ? at : -1;
}

// The unit after the note struck at `unit` of `steps` ends.
function noteEnd(steps, unit) {
  let end = unit + 1;
  while (end < steps.length && steps[end] === StepHold) {
    end += 1;
  }
  return end;
}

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
// from its unit up to the next that is not a hold; unitLeft(unit) is where
// a unit starts, rowTop(note) where a note's row starts, rowHeight its
// height, ratio a pixel of the screen. The notes of a render on one row
// less than a pixel apart are one bar. Null when they take more than
// MostBars.
function barsOf(tracks, unitLeft, rowTop, rowHeight, ratio) {
  const bars = [];
  const height = Math.max(3 * ratio, rowHeight - ratio);
  // The bar still open on each row, from left to right; NaN for none.
  const lefts = new Float64Array(StepRest + 1).fill(NaN);
  const rights = new Float64Array(StepRest + 1);
  for (let track = 0; track < tracks.length; track += 1) {
    const { steps } = tracks[track];
    const noteEnded = (note, start, end) => {
      const left = unitLeft(start);
      const right = left + Math.max(ratio, unitLeft(end) - left - ratio);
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

// The fewest of 1, 2, 4, 8, ... bars apart that stand at least `spacing`
// pixels apart when a bar is `barWidth` wide.
function barStep(barWidth, spacing) {
  let step = 1;
  while (step * barWidth < spacing && step < 1 << 20) {
    step *= 2;
  }
  return step;
}

// The picture on `canvas`, with `marks` (a canvas over it, of the same
// size, for the notes that sound and the loop), `playhead` (an element
// over it, moved along it), `caption`, where the picture is told in words,
// and `slider`, the element around them that tells the playhead's place
// as a slider's value.
export function createPicture(canvas, marks, playhead, caption, slider) {
  let tracks = [];
  let starts = new Int32Array([0]);
  let frameRate = 1;
  let spanSeconds = 0;
  let units = 0;
  let lowest = 0;
  let highest = 0;
  let at = 0;
  let sounding = [];
  let looped = null;
  // What the caption says of the roll, drawn or not.
  let told = caption.textContent;

  function colour(style, name) {
    return style.getPropertyValue(name).trim();
  }

  // The size of `surface` made that of the canvas on the screen; the
  // ratio of its pixels to CSS pixels.
  function fit(surface) {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (surface.width !== width || surface.height !== height) {
      surface.width = width;
      surface.height = height;
    }
    return ratio;
  }

  // Where, in pixels of a surface `width` wide, frame `frame` is.
  const frameLeft = (frame, width) => (spanSeconds > 0 ? (frame / frameRate / spanSeconds) * width : 0);
  const unitLeft = (unit, width) => frameLeft(starts[Math.min(unit, starts.length - 1)], width);
  const bars = () => Math.ceil(units / BarUnits);

  // The ruler: a line at the start of every bar or every few, and the
  // bars' numbers, from 1.
  function drawRuler(context, style, width, height, ratio) {
    const barWidth = bars() > 0 ? unitLeft(BarUnits, width) - unitLeft(0, width) : width;
    const lineStep = barStep(barWidth, LineSpacing * ratio);
    const numberStep = barStep(barWidth, NumberSpacing * ratio);
    context.fillStyle = colour(style, '--roll-ruler');
    context.fillRect(0, 0, width, RulerHeight * ratio);
    // The page's own font, which is loaded already: a font of the canvas's
    // own would be looked for, a long task, the first time it draws.
    context.font = `${Math.round(10 * ratio)}px ${style.fontFamily}`;
    context.textBaseline = 'middle';
    for (let bar = 0; bar < bars(); bar += lineStep) {
      const left = Math.round(unitLeft(bar * BarUnits, width));
      context.fillStyle = colour(style, bar % (4 * lineStep) === 0 ? '--roll-grid-strong' : '--roll-grid');
      context.fillRect(left, RulerHeight * ratio, Math.max(1, ratio), height);
      if (bar % numberStep === 0) {
        context.fillStyle = colour(style, '--muted');
        context.fillText(String(bar + 1), left + 3 * ratio, (RulerHeight / 2) * ratio);
      }
    }
  }

  // Draws the roll; false when its notes are too many to draw.
  function draw() {
    const ratio = fit(canvas);
    const { width, height } = canvas;
    const style = getComputedStyle(canvas);
    const context = canvas.getContext('2d');
    context.fillStyle = colour(style, '--roll-background');
    context.fillRect(0, 0, width, height);
    if (spanSeconds <= 0) {
      return true;
    }
    drawRuler(context, style, width, height, ratio);
    const top = RulerHeight * ratio;
    const rowHeight = (height - top) / (highest - lowest + 1);
    const drawn = barsOf(tracks, (unit) => unitLeft(unit, width), (note) => top + (highest - note) * rowHeight,
      rowHeight, ratio);
    if (drawn === null) {
      return false;
    }
    let track = -1;
    for (let bar = 0; bar < drawn.length; bar += 5) {
      if (drawn[bar] !== track) {
        track = drawn[bar];
        context.fillStyle = colour(style, `--track-${track % TrackColours}`);
      }
      context.fillRect(drawn[bar + 1], drawn[bar + 2], drawn[bar + 3], drawn[bar + 4]);
    }
    return true;
  }

  // Draws the loop and the notes that sound over the roll.
  function drawMarks() {
    const ratio = fit(marks);
    const { width, height } = marks;
    const context = marks.getContext('2d');
    context.clearRect(0, 0, width, height);
    if (spanSeconds <= 0) {
      return;
    }
    const style = getComputedStyle(marks);
    const top = RulerHeight * ratio;
    if (looped) {
      const left = frameLeft(looped.from, width);
      const right = frameLeft(looped.to, width);
      context.fillStyle = colour(style, '--roll-loop');
      context.fillRect(left, 0, right - left, height);
      context.fillStyle = colour(style, '--roll-loop-edge');
      context.fillRect(left, 0, right - left, top);
    }
    const rowHeight = (height - top) / (highest - lowest + 1);
    context.strokeStyle = colour(style, '--roll-sounding');
    context.lineWidth = 2 * ratio;
    for (const { note, from, to } of sounding) {
      const left = unitLeft(from, width);
      context.strokeRect(left, top + (highest - note) * rowHeight,
        Math.max(2 * ratio, unitLeft(to, width) - left - ratio), Math.max(3 * ratio, rowHeight - ratio));
    }
  }

  function place() {
    const fraction = spanSeconds > 0 ? Math.min(1, at / spanSeconds) : 0;
    playhead.style.transform = `translateX(${fraction * canvas.clientWidth}px)`;
    const value = seconds(at);
    if (slider.getAttribute('aria-valuetext') !== value) {
      slider.setAttribute('aria-valuenow', String(Math.round(at * 10) / 10));
      slider.setAttribute('aria-valuemax', String(Math.round(spanSeconds * 10) / 10));
      slider.setAttribute('aria-valuetext', value);
    }
  }

  function drawAndTell() {
    const drawn = draw();
    drawMarks();
    caption.textContent = drawn ? told : `${told} Its notes are too many to draw here.`;
  }

  new ResizeObserver(() => {
    drawAndTell();
    place();
  }).observe(canvas);
  window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', drawAndTell);

  return {
    // Draws the renders' step codes (tracks: [{channel, steps}]), rendered
    // at `rate` frames a second, their units starting at `unitStarts` (the
    // first frame of each, then the end of the last), over at least
    // `soundSeconds`.
    show(shown, rate, unitStarts, soundSeconds = 0) {
      tracks = shown;
      frameRate = rate;
      starts = unitStarts;
      const { notes, lowest: lowestNote, highest: highestNote } = notesTold(tracks);
      lowest = notes === 0 ? 0 : lowestNote - 1;
      highest = notes === 0 ? 0 : highestNote + 1;
      units = Math.min(tracks.reduce((most, { steps }) => Math.max(most, steps.length), 0), starts.length - 1);
      spanSeconds = Math.max(starts[units] / frameRate, soundSeconds);
      sounding = [];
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
    // Marks the notes that sound at `unit` in each render of `heard` (the
    // indexes of the renders shown that are heard), and only them.
    showSounding(unit, heard) {
      sounding = [];
      for (const index of heard) {
        const { steps } = tracks[index];
        const struck = struckAt(steps, unit);
        if (struck >= 0) {
          sounding.push({ note: steps[struck], from: struck, to: noteEnd(steps, struck) });
        }
      }
      drawMarks();
    },
    // The notes marked as sounding, for a look from the tests: [{note,
    // from, to}], from and to its units.
    soundingNotes: () => sounding.map((note) => ({ ...note })),
    // Shows the frames `from` up to `to` as looping; null for none.
    showLoop(frames) {
      looped = frames;
      drawMarks();
    },
    // The seconds the roll spans, and its bars (of BarUnits units each).
    spanSeconds: () => spanSeconds,
    bars,
    // The frames of bars `first` to `last` (from 0): {from, to}.
    barFrames: (first, last) => ({
      from: starts[Math.min(first * BarUnits, units)],
      to: starts[Math.min((last + 1) * BarUnits, units)],
    }),
    // The bar that `frame` lies in: 0 to bars() - 1.
    barAtFrame: (frame) => Math.floor(Math.max(0, Math.min(unitAt(starts.subarray(0, units + 1), frame), units - 1))
      / BarUnits),
    // What lies under the point `clientX`, `clientY` of the window: the
    // frame there (0 to the end of the span), its bar (0 to bars() - 1),
    // and whether the point is on the ruler.
    pointAt(clientX, clientY) {
      const box = canvas.getBoundingClientRect();
      const fraction = Math.min(1, Math.max(0, (clientX - box.left) / Math.max(1, box.width)));
      const frame = Math.round(fraction * spanSeconds * frameRate);
      const unit = Math.max(0, Math.min(unitAt(starts.subarray(0, units + 1), frame), units - 1));
      return { frame, bar: Math.floor(unit / BarUnits), onRuler: clientY - box.top < RulerHeight };
    },
  };
}
