// Download: the WAV file of the editor's song, the whole block, with the
// library's own header; the last render's file when it is of the same text,
// else rendered for it in a worker of its own.

import { page, say } from './page.js';
import { blockSeconds } from './playback.js';
import { startRender } from './render-workers.js';
import { problemInWords } from './reports.js';

let downloading = false;

// The song's title as a file's name, its letters and digits kept and every
// other run of characters made one '-'; the song's own name without a
// title.
function fileName(title) {
  const stem = title.normalize('NFC').replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-+|-+$/g, '').slice(0, 64);
  return `${stem || page.songName.replace(/\.toml$/i, '') || 'song'}.wav`;
}

// Resolves to {wav, title, seconds} of the song's render.
function renderForDownload(text, name) {
  let title = '';
  let seconds = 0;
  return new Promise((resolve, reject) => {
    const worker = startRender({ kind: 'song', text, name, channels: false }, {
      refused: ({ problem }) => {
        worker.terminate();
        reject(new Error(`The song cannot be saved: ${problemInWords(problem)}`));
      },
      failed: ({ message }) => {
        worker.terminate();
        reject(new Error(message));
      },
      rendered: ({ sound }) => {
        ({ title } = sound);
        seconds = blockSeconds(sound);
      },
      kept: ({ wav }) => {
        worker.terminate();
        resolve({ wav, title, seconds });
      },
    }, (message) => reject(new Error(message)));
  });
}

// Saves the editor's song as a WAV file.
export async function download() {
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
    say(`The song's WAV file, ${link.download}, is saved: the whole ${Math.round(rendered.seconds)}-second block, `
      + `${wav.size.toLocaleString('en')} bytes.`);
  } catch (error) {
    say(error.message, true);
  } finally {
    downloading = false;
  }
}
