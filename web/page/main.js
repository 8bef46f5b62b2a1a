// The page's states. At its start: the editor with a song, Play, and the
// program's own Run. Play renders the editor's song in a worker (the
// progress lines coming into the log), then plays the sound up to its last
// audible frame, with the playhead moving over the picture; at the sound's
// end, or at Stop, the page is back at its start. Run renders the built-in
// piece as the program does and plays its whole block under the program's
// notice, which waits for OK; however the notice is closed, the sound stops
// at once. A failure is told in words in the status line; so is each
// change of state, for a screen reader.

import songs from 'wave:songs';
import { startChecker } from './song-checker.js';
import { clockText, createPicture } from './picture.js';
import { bufferForBlock, heardSeconds, startSound, stopSound } from './playback.js';
import { DamagedLink, holdsSong, songLink, songOfLink } from './song-link.js';

const element = (id) => document.getElementById(id);
const menu = element('song-menu');
const playButton = element('play');
const stopButton = element('stop');
const downloadButton = element('download');
const shareButton = element('share');
const runButton = element('run');
const elapsed = element('elapsed');
const status = element('status');
const progress = element('progress');
const digestLine = element('digest');
const shareBox = element('share-box');
const shareField = element('share-link');
const notice = element('notice');
const noticeCaption = element('notice-caption');
const noticeText = element('notice-text');

const LinkedSongName = 'shared.toml';
const LinkOption = 'link';
// Where a mix sample's 16-bit word wraps around to the other sign.
const FirstWrappingMagnitude = 32768 / 32767;

// What the page is doing, for tests and for a look from the console:
// state is 'start', 'rendering', 'playing' or 'failed'; mode 'song' or
// 'program' while it renders or plays; playback is what startSound
// returned while the sound plays; pcmSha256 the digest of the words in
// the playing buffer once the worker has it; ready once the page has
// its first song.
const page = {
  state: 'start', mode: null, playback: null, pcmSha256: null, ready: false,
  songName: songs[0].file, editor: null, picture: null, lastRender: null,
};
globalThis.wavePage = page;

// Lets the page's thread do what waits (input, drawing) before going on, so
// that no one task of the page's runs long.
function nextTask() {
  return globalThis.scheduler?.yield ? scheduler.yield() : new Promise((resolve) => setTimeout(resolve, 0));
}

function say(message, failed = false) {
  status.textContent = message;
  status.classList.toggle('failed', failed);
}

// ---- Rendering in a worker ----------------------------------------------

let renderWorker = null;
// A worker started ahead, its module ready, for the next render.
let spareWorker = null;

function stopRenderWorker() {
  if (renderWorker) {
    renderWorker.terminate();
    renderWorker = null;
  }
}

function newRenderWorker() {
  const worker = new Worker('render-worker.js');
  // An error before its render is asked for is told when it is.
  worker.addEventListener('error', (event) => {
    event.preventDefault();
    worker.failedToStart ??= event.message || 'it could not be started';
  });
  return worker;
}

function keepAWorkerReady() {
  try {
    spareWorker ??= newRenderWorker();
  } catch {
    // Told when a render is asked for.
  }
}

// Starts a worker on `request` (render-worker.js); `on` holds a handler for
// each kind of its answers, and `failed(message)` hears a worker that
// cannot start. Returns the worker. A worker is made ready for the next
// render once the page is idle.
function startRender(request, on, failed) {
  let worker;
  try {
    worker = spareWorker ?? newRenderWorker();
  } catch (error) {
    setTimeout(() => failed(`This browser cannot start the page's render worker (${error.message || error}).`));
    return null;
  }
  spareWorker = null;
  (globalThis.requestIdleCallback || setTimeout)(keepAWorkerReady);
  const failedToStart = (reason) => {
    worker.terminate();
    failed(`The page's render worker failed (${reason}).`);
  };
  if (worker.failedToStart) {
    setTimeout(() => failedToStart(worker.failedToStart));
    return worker;
  }
  worker.addEventListener('message', ({ data }) => on[data.kind]?.(data));
  worker.addEventListener('error', (event) => failedToStart(event.message || 'it could not be started'));
  worker.postMessage(request);
  return worker;
}

// The reader's "NAME:LINE:COLUMN: what" of the song named `name`.
function placeOf(problem, name) {
  const placed = problem.startsWith(`${name}:`) && /^(\d+):(\d+): ([\s\S]*)$/.exec(problem.slice(name.length + 1));
  return placed ? { line: Number(placed[1]), column: Number(placed[2]), what: placed[3] } : null;
}

function problemInWords(problem, name = page.songName) {
  const place = placeOf(problem, name);
  return place ? `a problem at line ${place.line}, column ${place.column}: ${place.what}` : `a problem: ${problem}`;
}

function logLine(line) {
  progress.textContent += `${line}\n`;
}

function warnOfWrapping(peak) {
  if (peak.magnitude >= FirstWrappingMagnitude) {
    logLine(`warning: the mix reaches ${peak.magnitude.toFixed(2)} times full scale at `
      + `${(peak.frame / 22050).toFixed(2)} s; beyond 1.0 its 16-bit words wrap around to the other sign: `
      + 'lower the gains');
  }
}

// ---- The page's start, and back to it -----------------------------------

let animation = 0;
// The context made for the render under way, until its sound plays.
let renderContext = null;

function showAtStart(message, failed = false) {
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
  playButton.disabled = false;
  runButton.disabled = false;
  stopButton.disabled = true;
  elapsed.textContent = `${clockText(0)} / ${clockText(0)}`;
  page.picture.moveTo(0);
  if (lastCheck && !lastCheck.problem) {
    page.picture.show(lastCheck.tracks);
  }
  say(message, failed);
}

function fail(context, message) {
  if (context !== renderContext) {
    context.close();
  }
  digestLine.textContent = '';
  showAtStart(message, true);
}

function followTheSound(playback) {
  const step = () => {
    if (page.playback !== playback) {
      return;
    }
    const heard = heardSeconds(playback);
    page.picture.moveTo(heard);
    elapsed.textContent = `${clockText(heard)} / ${clockText(playback.seconds)}`;
    animation = requestAnimationFrame(step);
  };
  animation = requestAnimationFrame(step);
}

function stop(message = 'Stopped.', ended = false) {
  const { playback } = page;
  if (playback) {
    page.playback = null;
    stopSound(playback, ended);
  }
  showAtStart(message);
}

// ---- Play: the editor's song --------------------------------------------

// Starts the sound of the render under way in `context`, a task a channel;
// null when the page has moved on meanwhile or the sound cannot play
// (which is then told). The page holds the playback from then on.
async function playWhenCopied(context, sound, seconds, buffer) {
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

function keepRender(text, name, title, data) {
  page.pcmSha256 = data.digest;
  digestLine.textContent = data.digest ? `SHA-256 of the words playing: ${data.digest}` : '';
  if (text !== null) {
    page.lastRender = { text, name, title, wav: data.wav };
  }
}

// Made and started while the click or key is handled, so that the browser
// lets it sound; null, with the reason told, when the browser cannot.
function startedContext() {
  let context;
  try {
    context = new AudioContext();
  } catch (error) {
    showAtStart(`This browser cannot play sound here (${error.message || error}).`, true);
    return null;
  }
  if (context.state === 'suspended') {
    context.resume();
  }
  return context;
}

function beginRender(mode, message, context) {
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
function soundForRender() {
  if (page.state === 'rendering' || notice.open) {
    return null;
  }
  const context = startedContext();
  return context && { context, buffer: bufferForBlock(context) };
}

function playSong() {
  const ready = soundForRender();
  if (!ready) {
    return;
  }
  const { context, buffer } = ready;
  const text = page.editor.text();
  const name = page.songName;
  let title = '';
  beginRender('song', 'Rendering the song…', context);
  renderWorker = startRender({ kind: 'song', text, name, channels: true }, {
    progress: ({ line }) => logLine(line),
    refused: ({ problem }) => fail(context, `The song cannot play: ${problemInWords(problem, name)}`),
    failed: ({ message }) => fail(context, message),
    rendered: async ({ sound }) => {
      ({ title } = sound);
      sound.warnings.forEach(logLine);
      warnOfWrapping(sound.peak);
      const seconds = Math.max(1, sound.audibleFrames) / sound.frameRate;
      const playback = await playWhenCopied(context, sound, seconds, buffer);
      if (!playback) {
        return;
      }
      page.state = 'playing';
      page.playback = playback;
      playback.source.addEventListener('ended', () => {
        if (page.playback === playback) {
          stop('The song has ended.', true);
        }
      });
      say(`Playing the song, ${clockText(seconds)} long.`);
      await nextTask();
      if (page.playback === playback) {
        page.picture.show(sound.tracks, seconds);
        followTheSound(playback);
      }
    },
    kept: (data) => {
      keepRender(text, name, title, data);
      stopRenderWorker();
    },
  }, (message) => fail(context, message));
}

// ---- Run: the program's own piece, and its notice -----------------------

function decodeNotice(bytes) {
  // The program holds the notice in code page 932.
  return new TextDecoder('shift_jis', { fatal: true }).decode(bytes);
}

function runProgram() {
  const ready = soundForRender();
  if (!ready) {
    return;
  }
  const { context, buffer } = ready;
  beginRender('program', 'Rendering the piece as the program does…', context);
  renderWorker = startRender({ kind: 'piece', channels: true }, {
    progress: ({ line }) => logLine(line),
    failed: ({ message }) => fail(context, message),
    rendered: async ({ sound }) => {
      let text;
      try {
        text = decodeNotice(sound.noticeBytes);
      } catch (error) {
        fail(context, `This browser cannot read the notice's Japanese text (${error.message}).`);
        return;
      }
      const playback = await playWhenCopied(context, sound, undefined, buffer);
      if (!playback) {
        return;
      }
      await nextTask();
      if (page.playback !== playback) {
        return;
      }
      page.picture.show(sound.tracks, playback.seconds);
      followTheSound(playback);
      await nextTask();
      if (page.playback !== playback) {
        return;
      }
      noticeCaption.textContent = sound.caption;
      noticeText.textContent = text;
      say('Playing the piece; the notice waits for OK, which stops it.');
      page.state = 'playing';
      notice.showModal();
    },
    kept: (data) => {
      keepRender(null, null, '', data);
      stopRenderWorker();
    },
  }, (message) => fail(context, message));
}

// Tab and Shift-Tab go round the notice's own controls: the page behind it
// waits.
function keepFocusInNotice(event) {
  if (event.key !== 'Tab') {
    return;
  }
  const controls = [...notice.querySelectorAll('button, [href], input, select, textarea')]
    .filter((control) => !control.disabled);
  const at = controls.indexOf(document.activeElement);
  const next = (at + (event.shiftKey ? controls.length - 1 : 1)) % controls.length;
  event.preventDefault();
  controls[at < 0 ? 0 : next].focus();
}

// ---- Download -------------------------------------------------------------

let downloading = false;

// The song's title as a file's name, its letters and digits kept and every
// other run of characters made one '-'; the song's own name without a
// title.
function fileName(title) {
  const stem = title.normalize('NFC').replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-+|-+$/g, '').slice(0, 64);
  return `${stem || page.songName.replace(/\.toml$/i, '') || 'song'}.wav`;
}

// Resolves to {wav, title} of the song's render.
function renderForDownload(text, name) {
  let title = '';
  return new Promise((resolve, reject) => {
    const worker = startRender({ kind: 'song', text, name, channels: false }, {
      refused: ({ problem }) => {
        worker.terminate();
        reject(new Error(`The song cannot be saved: ${problemInWords(problem, name)}`));
      },
      failed: ({ message }) => {
        worker.terminate();
        reject(new Error(message));
      },
      rendered: ({ sound }) => {
        title = sound.title;
      },
      kept: ({ wav }) => {
        worker.terminate();
        resolve({ wav, title });
      },
    }, (message) => reject(new Error(message)));
  });
}

async function download() {
  if (downloading) {
    return;
  }
  downloading = true;
  const text = page.editor.text();
  const name = page.songName;
  try {
    let rendered = page.lastRender && page.lastRender.text === text && page.lastRender.name === name
      ? page.lastRender : null;
    if (!rendered) {
      say('Rendering the song for its WAV file…');
      rendered = { text, name, ...await renderForDownload(text, name) };
      page.lastRender = rendered;
    }
    const { wav } = rendered;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(wav);
    link.download = fileName(rendered.title);
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    say(`The song's WAV file, ${link.download}, is saved: the whole 180-second block, `
      + `${wav.size.toLocaleString('en')} bytes.`);
  } catch (error) {
    say(error.message, true);
  } finally {
    downloading = false;
  }
}

// ---- Share ----------------------------------------------------------------

function pageAddress() {
  return location.href.replace(/#.*$/, '');
}

async function share() {
  let link;
  try {
    link = await songLink(pageAddress(), page.editor.text());
  } catch (error) {
    say(`This browser cannot make a link of the song (${error.message || error}).`, true);
    return;
  }
  history.replaceState(null, '', link);
  shareField.value = link;
  shareBox.hidden = false;
  let copied = false;
  try {
    await navigator.clipboard.writeText(link);
    copied = true;
  } catch {
    // The field below holds it for a copy by hand.
  }
  say(`The link to this song, ${link.length.toLocaleString('en')} characters, is in the address bar and `
    + `in the field below${copied ? ', and copied' : ''}.`);
}

function chooseLinkOption() {
  let option = menu.querySelector(`option[value="${LinkOption}"]`);
  if (!option) {
    option = new Option('The song from the link', LinkOption);
    menu.prepend(option);
  }
  menu.value = LinkOption;
}

// Opens the song that the address's fragment holds, if any.
async function openLink() {
  if (!holdsSong(location.hash)) {
    return;
  }
  try {
    const text = await songOfLink(location.hash);
    page.songName = LinkedSongName;
    chooseLinkOption();
    page.editor.setText(text);
    say('The song from the link is in the editor.');
  } catch (error) {
    const why = error instanceof DamagedLink ? `This link's song cannot be read: ${error.message}`
      : `This browser cannot open the link's song (${error.message || error})`;
    say(`${why}. The editor holds ${page.songName} instead.`, true);
  }
}

// ---- The song as it is typed ----------------------------------------------

let lastCheck = null;
let announcedProblem = null;

function checked(result) {
  lastCheck = result;
  if (page.state !== 'playing' && !result.problem) {
    page.picture.show(result.tracks);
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

function chooseExample() {
  const song = songs.find(({ file }) => file === menu.value);
  if (!song) {
    return;
  }
  menu.querySelector(`option[value="${LinkOption}"]`)?.remove();
  page.songName = song.file;
  page.editor.setText(song.text);
  if (holdsSong(location.hash)) {
    history.replaceState(null, '', pageAddress());
  }
}

// The first Japanese text laid out sends the browser looking for a font
// that has its characters, which takes a while; done once while the page
// is idle, the notice opens at once.
function findJapaneseFont() {
  const sample = document.createElement('span');
  sample.lang = 'ja';
  sample.className = 'font-finder';
  sample.setAttribute('aria-hidden', 'true');
  sample.textContent = 'ひらがな カタカナ 漢字';
  document.body.append(sample);
  sample.getBoundingClientRect();
  sample.remove();
}

// The page in a few steps, each a task of its own: the editor's first
// drawing of its text takes the longest.
async function start() {
  for (const { file, title } of songs) {
    menu.append(new Option(title || file, file));
  }
  page.picture = createPicture(element('roll'), element('playhead'), element('roll-caption'));
  const check = startChecker((message) => say(`The editor cannot check the song: ${message}`, true));
  let createEditor;
  try {
    ({ createEditor } = await import('../editor/editor.js'));
  } catch (error) {
    say(`The page's editor could not be loaded (${error.message || error}).`, true);
    runButton.disabled = false;
    runButton.addEventListener('click', runProgram);
    return;
  }
  await nextTask();
  page.editor = createEditor({
    parent: element('editor'),
    text: '',
    label: 'Song text',
    check: (text) => check(text, page.songName),
    name: () => page.songName,
    onChecked: checked,
    onPlay: playSong,
  });
  await nextTask();
  page.editor.setText(songs[0].text, false);
  await nextTask();
  menu.addEventListener('change', chooseExample);
  playButton.addEventListener('click', playSong);
  stopButton.addEventListener('click', () => stop());
  downloadButton.addEventListener('click', download);
  shareButton.addEventListener('click', share);
  runButton.addEventListener('click', runProgram);
  notice.addEventListener('keydown', keepFocusInNotice);
  notice.addEventListener('close', () => stop());
  document.addEventListener('keydown', (event) => {
    if (!event.defaultPrevented && event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      playSong();
    }
  });
  window.addEventListener('hashchange', openLink);
  for (const button of [playButton, downloadButton, shareButton, runButton]) {
    button.disabled = false;
  }
  await openLink();
  page.ready = true;
  (globalThis.requestIdleCallback || setTimeout)(() => {
    findJapaneseFont();
    keepAWorkerReady();
  });
}

start();
