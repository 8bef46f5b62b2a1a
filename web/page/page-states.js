// The page's states, and what Play and Run share on the way from one to
// another. At its start: the editor with a song, Play, and the program's
// own Run. A render begins at a click or a key, with the sound context
// made while it is handled; the render's sound then plays, with the
// playhead moving over the picture; at the sound's end, or at Stop, or at a
// failure, the page is back at its start. A failure is told in words in
// the status line; so is each change of state, for a screen reader.

import { lastCheckThatReads } from './checks.js';
import { showTheLoop } from './loop.js';
import { element, nextTask, page, say, SongFrameRate } from './page.js';
import { clockText } from './picture.js';
import { blockSeconds, bufferForBlock, startSound } from './playback.js';
import { stopSounding } from './sounding.js';

const playButton = element('play');
const stopButton = element('stop');
const runButton = element('run');
const elapsed = element('elapsed');
const progress = element('progress');
const digestLine = element('digest');
const notice = element('notice');

let animation = 0;
// The context made for the render under way, until its sound plays.
let renderContext = null;
// The render under way, from startRender.
let renderWorker = null;

// The render under way is `render` (from startRender); it is ended when
// the page goes back to its start.
export function renderIn(render) {
  renderWorker = render;
}

// Ends the render under way, if any.
export function stopRenderWorker() {
  if (renderWorker) {
    renderWorker.terminate();
    renderWorker = null;
  }
}

// Adds a line to the log of what the renderer printed.
export function logLine(line) {
  progress.textContent += `${line}\n`;
}

// Puts the page back at its start, telling `message`.
export function showAtStart(message, failed = false) {
  cancelAnimationFrame(animation);
  stopRenderWorker();
  if (renderContext) {
    renderContext.close();
    renderContext = null;
  }
  // Stop is about to be disabled: the focus goes on to Play.
  if (document.activeElement === stopButton) {
    playButton.focus();
  }
  page.state = failed ? 'failed' : 'start';
  page.mode = null;
  page.playback = null;
  page.song = null;
  page.startFrame = 0;
  stopSounding();
  playButton.disabled = false;
  runButton.disabled = false;
  stopButton.disabled = true;
  elapsed.textContent = `${clockText(0)} / ${clockText(0)}`;
  page.picture.moveTo(0);
  const reading = lastCheckThatReads();
  if (reading) {
    page.picture.show(reading.tracks, reading.frameRate, reading.unitStarts);
  }
  showTheLoop();
  say(message, failed);
}

// The render in `context` has failed, for the reason `message`.
export function fail(context, message) {
  if (context !== renderContext) {
    context.close();
  }
  digestLine.textContent = '';
  showAtStart(message, true);
}

// Moves the playhead and the time played along with the sound, frame by
// frame of the screen; `playback` tells heardSeconds() and its length in
// seconds (null while it is not known), and may hear each moment heard
// (onHeard(seconds)).
export function followTheSound(playback) {
  const step = () => {
    if (page.playback !== playback) {
      return;
    }
    const heard = playback.heardSeconds();
    page.picture.moveTo(heard);
    playback.onHeard?.(heard);
    elapsed.textContent = `${clockText(heard)} / ${playback.seconds === null ? '…' : clockText(playback.seconds)}`;
    animation = requestAnimationFrame(step);
  };
  animation = requestAnimationFrame(step);
}

// Stops the sound, if it plays, and puts the page back at its start;
// `ended` when the sound came to its end by itself.
export function stop(message = 'Stopped.', ended = false) {
  const { playback } = page;
  if (playback) {
    page.playback = null;
    playback.stop(ended);
  }
  showAtStart(message);
}

// The render under way in `context` sounds: the page holds its `playback`
// from now on, and plays.
export function nowPlaying(context, playback) {
  if (renderContext === context) {
    renderContext = null;
  }
  page.playback = playback;
  page.state = 'playing';
}

// Starts the sound of the render under way in `context`, a task a channel;
// null when the page has moved on meanwhile or the sound cannot play
// (which is then told). The page holds the playback from then on.
export async function playWhenCopied(context, sound, seconds, buffer) {
  const stillWanted = () => renderContext === context && page.state === 'rendering';
  let playback = null;
  try {
    playback = await startSound(context, sound, seconds, buffer, async () => {
      await nextTask();
      return stillWanted();
    });
  } catch (error) {
    fail(context, `This browser cannot play the sound (${error.message || error}).`);
    return null;
  }
  if (playback) {
    renderContext = null;
    page.playback = playback;
  }
  return playback;
}

// Keeps what the render's worker made of the words (render-worker.js's
// `kept`), with the song's text and name and the sound it rendered (text
// null for the piece, which Download does not save).
export function keepRender(text, name, sound, data) {
  page.pcmSha256 = data.digest;
  digestLine.textContent = data.digest ? `SHA-256 of the words playing: ${data.digest}` : '';
  if (text !== null) {
    page.lastRender = { text, name, title: sound.title, seconds: blockSeconds(sound), wav: data.wav,
      audibleWav: data.audibleWav };
  }
}

// Made and started while the click or key is handled, so that the browser
// lets it sound, with `options` (at the frame rate of its sound, for a song
// that plays in tiles); null, with the reason told, when the browser
// cannot.
function startedContext(options) {
  let context;
  try {
    context = new AudioContext(options);
  } catch (error) {
    showAtStart(`This browser cannot play sound here (${error.message || error}).`, true);
    return null;
  }
  if (context.state === 'suspended') {
    context.resume();
  }
  return context;
}

// The page renders in `mode` ('song' or 'program') into `context`, telling
// `message`.
export function beginRender(mode, message, context) {
  if (page.playback) {
    stop();
  }
  renderContext = context;
  page.state = 'rendering';
  page.mode = mode;
  page.pcmSha256 = null;
  progress.textContent = '';
  digestLine.textContent = '';
  stopButton.disabled = false;
  say(message);
}

// The sound context and the empty block of a render about to begin, made
// while the click or key is handled; null while a render or the notice is
// under way, or when the browser cannot play.
export function soundForRender() {
  if (!canStartARender()) {
    return null;
  }
  const context = startedContext();
  return context && { context, buffer: bufferForBlock(context, page.block) };
}

// Whether a render may begin: not while one or the notice is under way.
export function canStartARender() {
  return page.state !== 'rendering' && !notice.open;
}

// The sound context of a song about to play in tiles, at the songs' frame
// rate, made while the click or key is handled; null as soundForRender.
export function soundForStream() {
  return canStartARender() ? startedContext({ sampleRate: page.block?.frameRate ?? SongFrameRate }) : null;
}
