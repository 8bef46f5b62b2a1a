// The picture of a song: a piano roll of its renders, time from left to
// right, pitch from bottom to top, one colour a render, and a playhead over
// it that follows the sound. Drawn from the step codes the song reader gives
// (0 holds, 127 rests, any other a note number), so that what is drawn is
// what is rendered.

// The frames of a unit of the steps, as the renderer plays them.
const UnitFrames = 2756;
const StepHold = 0;
const StepRest = 127;
const TrackColours = 8;

// The notes of one render's step codes: [{start, end, note}] in units.
export function notesOf(steps) {
  const notes = [];
  let sounding = null;
  steps.forEach((code, unit) => {
    if (code === StepHold) {
      return;
    }
    if (sounding) {
      sounding.end = unit;
      sounding = null;
    }
    if (code !== StepRest) {
      sounding = { start: unit, end: unit + 1, note: code };
      notes.push(sounding);
    }
  });
  if (sounding) {
    sounding.end = steps.length;
  }
  return notes;
}

function seconds(value) {
  const minutes = Math.floor(value / 60);
  return `${minutes}:${(value - 60 * minutes).toFixed(1).padStart(4, '0')}`;
}

// Minutes, seconds and tenths, as the page shows elapsed time: "1:04.2".
export { seconds as clockText };

// The picture on `canvas`, with `playhead` (an element over it, moved
// along it) and `caption`, where the picture is told in words.
export function createPicture(canvas, playhead, caption) {
  let rolls = [];
  let spanSeconds = 0;
  let unitSeconds = 0;
  let lowest = 0;
  let highest = 0;
  let at = 0;

  function colour(style, name) {
    return style.getPropertyValue(name).trim();
  }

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
      return;
    }
    const x = (unit) => (unit * unitSeconds / spanSeconds) * width;
    // A faint line every second, a stronger one every ten.
    for (let second = 1; second < spanSeconds; second += 1) {
      context.fillStyle = colour(style, second % 10 === 0 ? '--roll-grid-strong' : '--roll-grid');
      context.fillRect(Math.round((second / spanSeconds) * width), 0, Math.max(1, ratio), height);
    }
    const rows = highest - lowest + 1;
    const rowHeight = height / rows;
    rolls.forEach((notes, track) => {
      context.fillStyle = colour(style, `--track-${track % TrackColours}`);
      for (const { start, end, note } of notes) {
        const left = x(start);
        const top = (highest - note) * rowHeight;
        context.fillRect(left, top, Math.max(ratio, x(end) - left - ratio), Math.max(3 * ratio, rowHeight - ratio));
      }
    });
  }

  function place() {
    const fraction = spanSeconds > 0 ? Math.min(1, at / spanSeconds) : 0;
    playhead.style.transform = `translateX(${fraction * canvas.clientWidth}px)`;
  }

  new ResizeObserver(() => {
    draw();
    place();
  }).observe(canvas);
  window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', draw);

  return {
    // Draws the renders' step codes (tracks: [{channel, steps}]), rendered
    // at `frameRate` frames a second, over at least `soundSeconds`.
    show(tracks, frameRate, soundSeconds = 0) {
      unitSeconds = UnitFrames / frameRate;
      rolls = tracks.map(({ steps }) => notesOf(steps));
      const notes = rolls.flat();
      const units = Math.max(0, ...tracks.map(({ steps }) => steps.length));
      spanSeconds = Math.max(units * unitSeconds, soundSeconds);
      lowest = notes.length === 0 ? 0 : Math.min(...notes.map(({ note }) => note)) - 1;
      highest = notes.length === 0 ? 0 : Math.max(...notes.map(({ note }) => note)) + 1;
      const renders = tracks.length === 1 ? 'one render' : `${tracks.length} renders`;
      const counted = notes.length === 1 ? 'one note' : `${notes.length} notes`;
      caption.textContent = notes.length === 0
        ? `The song has ${renders} and no note.`
        : `Piano roll of the song: ${renders}, ${counted}, ${seconds(spanSeconds)} long.`;
      draw();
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
