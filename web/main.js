// The page's states: at its start the Play button; while the worker renders,
// the progress lines as they come; then the sound, and the notice, which
// waits for OK. However the notice is closed, the sound stops at once and the
// page returns to its start. A failure is told in one line beside Play.

import { startSound, stopSound, wordsDigest } from './playback.js';

const playButton = document.getElementById('play');
const progress = document.getElementById('progress');
const status = document.getElementById('status');
const digestLine = document.getElementById('digest');
const notice = document.getElementById('notice');
const noticeCaption = document.getElementById('notice-caption');
const noticeText = document.getElementById('notice-text');

// What the page is doing, for tests and for a look from the console:
// state is 'start', 'rendering', 'playing' or 'failed'; playback is what
// startSound returned while the sound plays; pcmSha256 the digest of the
// words in the playing buffer once computed.
const page = { state: 'start', playback: null, pcmSha256: null };
globalThis.wavePage = page;

function showStart(message) {
  page.state = message ? 'failed' : 'start';
  page.playback = null;
  page.pcmSha256 = null;
  progress.textContent = '';
  digestLine.textContent = '';
  status.textContent = message || '';
  playButton.disabled = false;
  playButton.focus();
}

function fail(context, message) {
  context.close();
  showStart(message);
}

function decodeNotice(bytes) {
  // The program holds the notice in code page 932.
  return new TextDecoder('shift_jis', { fatal: true }).decode(bytes);
}

function play(context, piece) {
  let text;
  try {
    text = decodeNotice(piece.noticeBytes);
  } catch (error) {
    fail(context, `This browser cannot read the notice's Japanese text (${error.message}).`);
    return;
  }
  let playback;
  try {
    playback = startSound(context, piece);
  } catch (error) {
    fail(context, `This browser cannot play the sound (${error.message || error}).`);
    return;
  }
  page.state = 'playing';
  page.playback = playback;
  noticeCaption.textContent = piece.caption;
  noticeText.textContent = text;
  notice.showModal();
  wordsDigest(playback.buffer).then((digest) => {
    if (page.playback === playback) {
      page.pcmSha256 = digest;
      digestLine.textContent = digest ? `SHA-256 of the words playing: ${digest}` : '';
    }
  });
}

function render() {
  // Made and started while the click is handled, so that the browser lets
  // it sound.
  const context = new AudioContext();
  if (context.state === 'suspended') {
    context.resume();
  }
  page.state = 'rendering';
  playButton.disabled = true;
  progress.textContent = '';
  status.textContent = '';
  const worker = new Worker('render-worker.js');
  worker.addEventListener('message', ({ data }) => {
    if (data.kind === 'progress') {
      progress.textContent += `${data.line}\n`;
      return;
    }
    worker.terminate();
    if (data.kind === 'rendered') {
      play(context, data.piece);
    } else {
      fail(context, data.message);
    }
  });
  worker.addEventListener('error', (event) => {
    event.preventDefault();
    worker.terminate();
    fail(context, `The page's render worker failed (${event.message || 'it could not be started'}).`);
  });
  worker.postMessage('render');
}

function stop() {
  if (page.playback) {
    stopSound(page.playback);
  }
  showStart();
}

playButton.addEventListener('click', () => {
  if (page.state === 'start' || page.state === 'failed') {
    render();
  }
});
notice.addEventListener('close', stop);
playButton.disabled = false;
