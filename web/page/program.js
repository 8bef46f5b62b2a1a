// Run: the built-in piece rendered as the program does, its whole block
// played under the program's notice, which waits for OK; however the
// notice is closed, the sound stops at once.

import { element, nextTask, page, say } from './page.js';
import {
  beginRender, fail, followTheSound, keepRender, logLine, playWhenCopied, renderIn, soundForRender, stop,
  stopRenderWorker,
} from './page-states.js';
import { startRender } from './render-workers.js';

const notice = element('notice');
const noticeCaption = element('notice-caption');
const noticeText = element('notice-text');

function decodeNotice(bytes) {
  // The program holds the notice in code page 932.
  return new TextDecoder('shift_jis', { fatal: true }).decode(bytes);
}

// Renders and plays the piece, and opens the notice.
export function runProgram() {
  const ready = soundForRender();
  if (!ready) {
    return;
  }
  const { context, buffer } = ready;
  beginRender('program', 'Rendering the piece as the program does…', context);
  renderIn(startRender({ kind: 'piece', channels: true }, {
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
      page.picture.show(sound.tracks, sound.frameRate, sound.unitStarts, playback.seconds);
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
      keepRender(null, null, null, data);
      stopRenderWorker();
    },
  }, (message) => fail(context, message)));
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

// The notice keeps the focus while it is open, and stops the sound when it
// closes.
export function watchTheNotice() {
  notice.addEventListener('keydown', keepFocusInNotice);
  notice.addEventListener('close', () => stop());
}
