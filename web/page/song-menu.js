// The menu of songs: the example songs, the built-in piece's first, and
// while the editor holds a song from a link or one kept from an earlier
// visit, that song. Choosing an example while the editor holds edits that
// no file, example or link holds asks first.

import songs from 'wave:songs';
import { element, page, say } from './page.js';
import { hasUnsavedEdits, putSong } from './song-files.js';
import { holdsSong } from './song-link.js';

const menu = element('song-menu');
const askFirst = element('replace');
const askedTitle = element('replace-title');
const LinkOption = 'link';
const KeptOption = 'kept';

// The examples, by their titles.
export function fillSongMenu() {
  for (const { file, title } of songs) {
    menu.append(new Option(title || file, file));
  }
}

// The address of the page without its fragment.
export function pageAddress() {
  return location.href.replace(/#.*$/, '');
}

// The menu's own option for the editor's song, `value`, called `label`,
// chosen; the other such option goes.
function chooseOwnOption(value, label) {
  for (const own of [LinkOption, KeptOption]) {
    if (own !== value) {
      menu.querySelector(`option[value="${own}"]`)?.remove();
    }
  }
  let option = menu.querySelector(`option[value="${value}"]`);
  if (!option) {
    option = new Option(label, value);
    menu.prepend(option);
  }
  menu.value = value;
}

// What the menu showed before the choice now being made.
let shown = menu.value;

// Loads the example `song` into the editor; the address drops a song it held.
function loadExample(song) {
  menu.querySelector(`option[value="${LinkOption}"]`)?.remove();
  menu.querySelector(`option[value="${KeptOption}"]`)?.remove();
  menu.value = song.file;
  shown = song.file;
  putSong(song.text, song.file, { saved: true });
  if (holdsSong(location.hash)) {
    history.replaceState(null, '', pageAddress());
  }
}

// The editor takes the example chosen in the menu, once the visitor says
// so when the editor holds unsaved edits.
export function chooseExample() {
  const song = songs.find(({ file }) => file === menu.value);
  if (!song) {
    return;
  }
  if (!hasUnsavedEdits()) {
    loadExample(song);
    return;
  }
  askedTitle.textContent = song.title || song.file;
  askFirst.returnValue = '';
  askFirst.showModal();
  askFirst.addEventListener('close', () => {
    if (askFirst.returnValue === 'replace') {
      loadExample(song);
      say(`The example “${song.title || song.file}” is in the editor; Ctrl-Z brings your text back.`);
    } else {
      menu.value = shown;
      say('Your song stays in the editor.');
    }
    menu.focus();
  }, { once: true });
}

// The menu shows the song from the link as the one chosen.
export function chooseLinkOption() {
  chooseOwnOption(LinkOption, 'The song from the link');
  shown = LinkOption;
}

// The menu shows the song kept from an earlier visit as the one chosen.
export function chooseKeptOption() {
  chooseOwnOption(KeptOption, 'Your song');
  shown = KeptOption;
}
