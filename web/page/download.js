// Download: the WAV file of the editor's song, the whole block, with the
// library's own header; the last render's file when it is of the same text,
// else rendered for it in a worker of its own. While it renders, the
// button cancels it.

import { element, page, say } from './page.js';
import { blockSeconds } from './playback.js';
import { startRender } from './render-workers.js';
import { problemInWords } from './reports.js';

const downloadButton = element('download');
const DownloadLabel = downloadButton.textContent;
const CancelLabel = 'Cancel download';

// Ends the render for the download under way; null when none renders.
let cancelDownload = null;
// A download under way, rendering or not.
let downloading = false;

// A download that its button cancelled.
class Cancelled extends Error {}

// The song's title as a file's name, its letters and digits kept and every
// other run of characters made one '-'; the song's own name without a
// title.
function fileName(title) {
  const stem = title.normalize('NFC').replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-+|-+$/g, '').slice(0, 64);
  return `${stem || page.songName.replace(/\.toml$/i, '') || 'song'}.wav`;
}

// The song's render: {result, cancel()}, result resolving to {wav, title,
// seconds} and rejecting with the reason in words, or with a Cancelled once
// cancel() has ended the render.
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
      kept: ({ wav }) => {
        render.terminate();
        resolve({ wav, title, seconds });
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

// Saves the editor's song as a WAV file; while its render is under way,
// cancels it.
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
    let rendered = page.lastRender && page.lastRender.text === text && page.lastRender.name === name
      ? page.lastRender : null;
    if (!rendered) {
      rendered = await renderedForDownload(text, name);
      page.lastRender = rendered;
    }
    const { wav } = rendered;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(wav);
    link.download = fileName(rendered.title);
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    say(`The song's WAV file, ${link.download}, is saved: the whole ${Math.round(rendered.seconds)}-second block, `
      + `${wav.size.toLocaleString('en')} bytes.`);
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
