// Download: the editor's song as a composer takes it elsewhere, chosen
// beside the button, each file named after the song's title: the WAV file
// up to its last sound (as wave-export --trim writes it) or of the whole
// 180-second block (as wave-export writes it), both with the library's own
// header; the MIDI file that the library's own writer makes of it (as
// wave-export writes NAME.mid); or the song file itself. A WAV file is the
// last render's when it is of the same text, else rendered for it in a
// worker of its own; while it renders, the button cancels it.

import { element, page, say } from './page.js';
import { blockSeconds } from './playback.js';
import { startRender } from './render-workers.js';
import { problemInWords } from './reports.js';
import { fileName, saveBlob } from './song-files.js';

const downloadButton = element('download');
const kindMenu = element('download-kind');
const DownloadLabel = downloadButton.textContent;
const CancelLabel = 'Cancel download';

// Ends the render for the download under way; null when none renders.
let cancelDownload = null;
// A download under way, rendering or not.
let downloading = false;

// A download that its button cancelled.
class Cancelled extends Error {}

// The song's render: {result, cancel()}, result resolving to {wav,
// audibleWav, title, seconds} and rejecting with the reason in words, or
// with a Cancelled once cancel() has ended the render.
function renderForDownload(text, name) {
  let title = '';
  let seconds = 0;
  let cancel = () => {};
  const result = new Promise((resolve, reject) => {
    const render = startRender({ kind: 'song', text, name, channels: false }, {
      refused: ({ problem }) => {
        render.terminate();
        reject(new Error(`The song cannot be saved: ${problemInWords(problem)}`));
      },
      failed: ({ message }) => {
        render.terminate();
        reject(new Error(message));
      },
      rendered: ({ sound }) => {
        ({ title } = sound);
        seconds = blockSeconds(sound);
      },
      kept: ({ wav, audibleWav }) => {
        render.terminate();
        resolve({ wav, audibleWav, title, seconds });
      },
    }, (message) => reject(new Error(message)));
    cancel = () => {
      render?.terminate();
      reject(new Cancelled());
    };
  });
  return { result, cancel };
}

// Renders the song for its file, the button cancelling the render
// meanwhile.
async function renderedForDownload(text, name) {
  say('Rendering the song for its WAV file…');
  const { result, cancel } = renderForDownload(text, name);
  cancelDownload = cancel;
  downloadButton.textContent = CancelLabel;
  try {
    return { text, name, ...await result };
  } finally {
    cancelDownload = null;
    downloadButton.textContent = DownloadLabel;
  }
}

// The WAV file of the song: up to its last sound, or of the `whole` block.
async function saveWav(text, name, whole) {
  let rendered = page.lastRender && page.lastRender.text === text && page.lastRender.name === name
    ? page.lastRender : null;
  if (!rendered) {
    rendered = await renderedForDownload(text, name);
    page.lastRender = rendered;
  }
  const wav = whole ? rendered.wav : rendered.audibleWav;
  const file = fileName(rendered.title, '.wav');
  saveBlob(wav, file);
  const held = whole ? `the whole ${Math.round(rendered.seconds)}-second block` : 'up to its last sound';
  say(`The song's WAV file, ${file}, is saved: ${held}, ${wav.size.toLocaleString('en')} bytes.`);
}

// The MIDI file of the song, from the library's own writer.
async function saveMidi(text) {
  const midi = await page.midiOf(text);
  if (midi.problem) {
    throw new Error(`The song cannot be saved: ${problemInWords(midi.problem)}`);
  }
  if (midi.failed) {
    throw new Error(`The song cannot be saved as MIDI: ${midi.failed}`);
  }
  const file = fileName(midi.title, '.mid');
  saveBlob(new Blob([midi.bytes], { type: 'audio/midi' }), file);
  say(`The song's MIDI file, ${file}, is saved: ${midi.bytes.length.toLocaleString('en')} bytes.`);
}

// The song file itself, as the editor holds it.
async function saveText(text) {
  const read = await page.readSong(text);
  const file = fileName(read.problem ? '' : read.title, '.toml');
  saveBlob(new Blob([text], { type: 'application/toml' }), file);
  say(`The song file, ${file}, is saved.`);
}

// Saves the editor's song as the kind of file chosen; while its render is
// under way, cancels it.
export async function download() {
  if (cancelDownload) {
    cancelDownload();
    return;
  }
  if (downloading) {
    return;
  }
  downloading = true;
  const text = page.editor.text();
  const name = page.songName;
  try {
    switch (kindMenu.value) {
      case 'midi':
        await saveMidi(text);
        break;
      case 'song':
        await saveText(text);
        break;
      default:
        await saveWav(text, name, kindMenu.value === 'wav-block');
        break;
    }
  } catch (error) {
    if (error instanceof Cancelled) {
      say('The download is cancelled.');
    } else {
      say(error.message, true);
    }
  } finally {
    downloading = false;
  }
}
