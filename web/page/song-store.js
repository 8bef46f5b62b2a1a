// The editor's song kept in the browser as it is typed, so that a reload
// brings it back: its text and name under one key of the page's local
// storage, written a moment after the typing rests. A browser that keeps
// nothing (storage turned off, or full) keeps nothing, without a word:
// Save writes the song to a file.

const Key = 'wave.song';
// How long the typing must rest before the song is kept, in milliseconds.
const KeepDelayMs = 400;

let timer = 0;

// Keeps `text`, named `name`, once the typing rests.
export function keepSong(text, name) {
  clearTimeout(timer);
  timer = setTimeout(() => {
    try {
      localStorage.setItem(Key, JSON.stringify({ text, name }));
    } catch {
      // Nothing is kept.
    }
  }, KeepDelayMs);
}

// The song kept, {text, name}; null when none is.
export function keptSong() {
  try {
    const kept = JSON.parse(localStorage.getItem(Key));
    return typeof kept?.text === 'string' && typeof kept.name === 'string' ? kept : null;
  } catch {
    return null;
  }
}
