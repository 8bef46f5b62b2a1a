// The page's start: the menu of songs, the piano roll, the check worker and
// the editor, each in a task of its own, and then every control; the page
// is ready once the song of a link, or the one kept from the last visit,
// if any, is in the editor.

import songs from 'wave:songs';
import { checked, startChecks } from './checks.js';
import { download } from './download.js';
import { watchTheRoll } from './loop.js';
import { element, nextTask, page, say, whenIdle } from './page.js';
import { stop } from './page-states.js';
import { createPicture } from './picture.js';
import { playSong } from './play.js';
import { runProgram, watchTheNotice } from './program.js';
import { keepAWorkerReady } from './render-workers.js';
import { openLink, share } from './share.js';
import { openFile, openSong, saveSong, watchTheFileInput } from './song-files.js';
import { chooseExample, chooseKeptOption, fillSongMenu } from './song-menu.js';
import { holdsSong } from './song-link.js';
import { keepSong, keptSong } from './song-store.js';

const playButton = element('play');
const stopButton = element('stop');
const downloadButton = element('download');
const shareButton = element('share');
const runButton = element('run');
const openButton = element('open');
const saveButton = element('save');
const loopButton = element('loop');
const notice = element('notice');

// Whether a key pressed on `target` is its own: typed into it, or a
// control's, which Space presses or opens.
function keyIsTargets(target) {
  return target.closest?.('.cm-editor, button, select, input, textarea, dialog, a[href]');
}

// Space plays and stops wherever it is not a control's own; Escape stops.
function watchTheKeys() {
  document.addEventListener('keydown', (event) => {
    if (event.defaultPrevented || notice.open) {
      return;
    }
    const busy = page.state === 'playing' || page.state === 'rendering';
    if (event.key === ' ' && !event.ctrlKey && !event.metaKey && !event.altKey && !keyIsTargets(event.target)) {
      event.preventDefault();
      if (busy) {
        stop();
      } else {
        playSong();
      }
    } else if (event.key === 'Escape' && busy && !event.target.closest?.('dialog')) {
      stop();
    }
  });
}

// The song kept from the last visit back in the editor, unless a link
// brings one.
function bringBackTheKeptSong() {
  const kept = keptSong();
  if (holdsSong(location.hash) || !kept || kept.text === page.editor.text()) {
    return;
  }
  page.songName = kept.name;
  page.editor.setText(kept.text, false);
  chooseKeptOption();
  say('Your song from your last visit is back in the editor. To start afresh, choose an example.');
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
  fillSongMenu();
  page.picture = createPicture(element('roll'), element('roll-marks'), element('playhead'), element('roll-caption'),
    element('roll-area'));
  const check = startChecks();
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
    check,
    onChecked: checked,
    onPlay: playSong,
    onChange: (byUser) => {
      if (byUser) {
        keepSong(page.editor.text(), page.songName);
      }
    },
    onDropFile: openFile,
  });
  await nextTask();
  page.editor.setText(songs[0].text, false);
  bringBackTheKeptSong();
  // The editor's code loaded and its first text drawn, which take the
  // browser tasks of its own of some 50 ms: the page's own work starts
  // here, and the tests of its tasks look from here on.
  performance.mark('wave-editor-shown');
  await nextTask();
  element('song-menu').addEventListener('change', chooseExample);
  playButton.addEventListener('click', playSong);
  stopButton.addEventListener('click', () => stop());
  downloadButton.addEventListener('click', download);
  shareButton.addEventListener('click', share);
  runButton.addEventListener('click', runProgram);
  openButton.addEventListener('click', openSong);
  saveButton.addEventListener('click', saveSong);
  watchTheFileInput();
  watchTheRoll(element('roll-area'));
  watchTheNotice();
  watchTheKeys();
  document.addEventListener('keydown', (event) => {
    if (!event.defaultPrevented && event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      playSong();
    }
  });
  window.addEventListener('hashchange', openLink);
  for (const button of [playButton, downloadButton, shareButton, runButton, openButton, saveButton, loopButton]) {
    button.disabled = false;
  }
  await openLink();
  page.ready = true;
  whenIdle(() => {
    findJapaneseFont();
    keepAWorkerReady();
  });
}

start();
