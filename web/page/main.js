// The page's start: the menu of songs, the piano roll, the check worker and
// the editor, each in a task of its own, and then every control; the page
// is ready once the song of a link, if any, is in the editor.

import songs from 'wave:songs';
import { checked, startChecks } from './checks.js';
import { download } from './download.js';
import { element, nextTask, page, say, whenIdle } from './page.js';
import { stop } from './page-states.js';
import { createPicture } from './picture.js';
import { playSong } from './play.js';
import { runProgram, watchTheNotice } from './program.js';
import { keepAWorkerReady } from './render-workers.js';
import { openLink, share } from './share.js';
import { chooseExample, fillSongMenu } from './song-menu.js';

const playButton = element('play');
const stopButton = element('stop');
const downloadButton = element('download');
const shareButton = element('share');
const runButton = element('run');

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
  page.picture = createPicture(element('roll'), element('playhead'), element('roll-caption'));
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
  });
  await nextTask();
  page.editor.setText(songs[0].text, false);
  await nextTask();
  element('song-menu').addEventListener('change', chooseExample);
  playButton.addEventListener('click', playSong);
  stopButton.addEventListener('click', () => stop());
  downloadButton.addEventListener('click', download);
  shareButton.addEventListener('click', share);
  runButton.addEventListener('click', runProgram);
  watchTheNotice();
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
  whenIdle(() => {
    findJapaneseFont();
    keepAWorkerReady();
  });
}

start();
