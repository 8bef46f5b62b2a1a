// The menu of songs: the example songs, the built-in piece's first, and
// while the editor holds a song from a link, that song.

import songs from 'wave:songs';
import { element, page } from './page.js';
import { holdsSong } from './song-link.js';

const menu = element('song-menu');
const LinkOption = 'link';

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

// The editor takes the example chosen in the menu; the address drops a
// song it held.
export function chooseExample() {
  const song = songs.find(({ file }) => file === menu.value);
  if (!song) {
    return;
  }
  menu.querySelector(`option[value="${LinkOption}"]`)?.remove();
  page.songName = song.file;
  page.editor.setText(song.text);
  if (holdsSong(location.hash)) {
    history.replaceState(null, '', pageAddress());
  }
}

// The menu shows the song from the link as the one chosen.
export function chooseLinkOption() {
  let option = menu.querySelector(`option[value="${LinkOption}"]`);
  if (!option) {
    option = new Option('The song from the link', LinkOption);
    menu.prepend(option);
  }
  menu.value = LinkOption;
}
