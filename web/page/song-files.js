// The song as a file: Open reads a song file (.toml), or brings a MIDI file
// (.mid) in as a song through the library's own import in the module, into
// the editor; a file dropped on the editor does the same. Save writes the
// editor's text to a file. Where the browser has the File System Access
// API, Open and Save use its pickers, and Save writes again to the file
// last opened or saved; elsewhere Open takes a file input and Save
// downloads the file. Whatever replaces the editor's text can be taken
// back with Ctrl-Z.

import { element, page, say } from './page.js';
import { keepSong } from './song-store.js';

const fileInput = element('open-file');
const SongTypes = [
  { description: 'Song files', accept: { 'application/toml': ['.toml'] } },
  { description: 'MIDI files', accept: { 'audio/midi': ['.mid', '.midi'] } },
];
// The largest file taken: the reader's own limit for a song file, the
// import's for a MIDI file are far below it.
const MostFileBytes = 64 << 20;

// The file last opened or saved through the picker, written again by Save.
let fileHandle = null;

// The editor takes `text`, named `name`: a change Ctrl-Z takes back. It
// counts as saved when `saved`, and is kept in the browser unless `keep` is
// false (a link's song, kept once it is edited, so that opening a link
// keeps the song of one's own). Save writes to the file of `handle`, or
// asks where.
export function putSong(text, name, { saved = false, keep = true, handle = null } = {}) {
  fileHandle = handle;
  page.songName = name;
  page.editor.setText(text);
  if (saved) {
    page.savedText = text;
  }
  if (keep) {
    keepSong(text, name);
  }
}

// Whether the editor holds edits that no file, example or link holds.
export function hasUnsavedEdits() {
  return page.editor.text() !== page.savedText;
}

function isMidi(name, bytes) {
  return /\.midi?$/i.test(name) || (bytes.length >= 4 && String.fromCharCode(...bytes.subarray(0, 4)) === 'MThd');
}

// A place in a MIDI file in words.
function atByte(offset) {
  return offset >= 0 ? ` at byte ${offset.toLocaleString('en')}` : '';
}

// The MIDI file `bytes`, called `name`, brought in as a song.
async function importSong(bytes, name) {
  say(`Bringing ${name} in as a song…`);
  let imported;
  try {
    imported = await page.importMidi(bytes, name);
  } catch (error) {
    say(`${name} could not be brought in: ${error.message}.`, true);
    return;
  }
  if (imported.fault) {
    say(`${name} cannot be brought in as a song${atByte(imported.fault.offset)}: ${imported.fault.message}`, true);
    return;
  }
  putSong(imported.text, name.replace(/\.midi?$/i, '') + '.toml');
  const warnings = imported.warnings.map(({ offset, message }) => `${message}${atByte(offset)}`);
  say(`${name} is in the editor as a song; Ctrl-Z takes it back.${warnings.length ? ` ${warnings.join('; ')}.` : ''}`,
    warnings.length > 0);
}

// Puts the file into the editor: a song file's text, or a MIDI file's
// song; Save writes a song file back to `handle`, where it came from one.
export async function openFile(file, handle = null) {
  if (file.size > MostFileBytes) {
    say(`${file.name} is too large to be a song (${file.size.toLocaleString('en')} bytes).`, true);
    return;
  }
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    say(`${file.name} could not be read (${error.message || error}).`, true);
    return;
  }
  if (isMidi(file.name, bytes)) {
    await importSong(bytes, file.name);
    return;
  }
  let text;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    say(`${file.name} is not a song file: it is not UTF-8 text.`, true);
    return;
  }
  putSong(text, file.name, { saved: true, handle });
  say(`${file.name} is in the editor; Ctrl-Z takes it back.`);
}

// Open: the picker, or the file input.
export async function openSong() {
  if (!window.showOpenFilePicker) {
    fileInput.value = '';
    fileInput.click();
    return;
  }
  let handle;
  try {
    [handle] = await window.showOpenFilePicker({ types: SongTypes, excludeAcceptAllOption: false });
  } catch (error) {
    if (error.name !== 'AbortError') {
      say(`This browser cannot open the file (${error.message || error}).`, true);
    }
    return;
  }
  await openFile(await handle.getFile(), handle);
}

// The song's title as a file's name ending in `extension`, its letters and
// digits kept and every other run of characters made one '-'; the song's
// own name without a title.
export function fileName(title, extension) {
  const stem = title.normalize('NFC').replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-+|-+$/g, '').slice(0, 64);
  return `${stem || page.songName.replace(/\.toml$/i, '') || 'song'}${extension}`;
}

// Hands `blob` to the browser as a download called `name`.
export function saveBlob(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// The title of the editor's song, or '' when it has none or cannot be read.
async function titleOf(text) {
  try {
    return (await page.readSong(text)).title;
  } catch {
    return '';
  }
}

// Save: the editor's text into the file last opened or saved, or one the
// picker names; else downloaded.
export async function saveSong() {
  const text = page.editor.text();
  const blob = new Blob([text], { type: 'application/toml' });
  if (!window.showSaveFilePicker) {
    const name = fileName(await titleOf(text), '.toml');
    saveBlob(blob, name);
    page.savedText = text;
    say(`The song is saved as ${name}, among the browser's downloads.`);
    return;
  }
  try {
    fileHandle ??= await window.showSaveFilePicker({ suggestedName: fileName(await titleOf(text), '.toml'),
      types: SongTypes.slice(0, 1) });
    const writable = await fileHandle.createWritable();
    await writable.write(blob);
    await writable.close();
  } catch (error) {
    if (error.name !== 'AbortError') {
      say(`The song could not be saved (${error.message || error}).`, true);
    }
    fileHandle = null;
    return;
  }
  page.savedText = text;
  page.songName = fileHandle.name;
  say(`The song is saved in ${fileHandle.name}.`);
}

// The file input of Open, where there is no picker.
export function watchTheFileInput() {
  fileInput.addEventListener('change', () => {
    const [file] = fileInput.files;
    if (file) {
      openFile(file);
    }
  });
}
