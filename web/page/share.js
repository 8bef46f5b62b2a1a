// Share: a link that holds the editor's song (song-link.js), in the address
// bar, in a field of its own and, where the browser lets the page, copied;
// and the song of such a link opened in the editor.

import { element, page, say } from './page.js';
import { putSong } from './song-files.js';
import { chooseLinkOption, pageAddress } from './song-menu.js';
import { DamagedLink, holdsSong, songLink, songOfLink } from './song-link.js';

const shareBox = element('share-box');
const shareField = element('share-link');
const LinkedSongName = 'shared.toml';

// Makes the link to the editor's song.
export async function share() {
  let link;
  try {
    link = await songLink(pageAddress(), page.editor.text());
  } catch (error) {
    say(`This browser cannot make a link of the song (${error.message || error}).`, true);
    return;
  }
  history.replaceState(null, '', link);
  shareField.value = link;
  shareBox.hidden = false;
  let copied = false;
  try {
    await navigator.clipboard.writeText(link);
    copied = true;
  } catch {
    // The field below holds it for a copy by hand.
  }
  say(`The link to this song, ${link.length.toLocaleString('en')} characters, is in the address bar and `
    + `in the field below${copied ? ', and copied' : ''}.`);
}

// Opens the song that the address's fragment holds, if any.
export async function openLink() {
  if (!holdsSong(location.hash)) {
    return;
  }
  try {
    const text = await songOfLink(location.hash);
    chooseLinkOption();
    putSong(text, LinkedSongName, { saved: true, keep: false });
    say('The song from the link is in the editor.');
  } catch (error) {
    const why = error instanceof DamagedLink ? `This link's song cannot be read: ${error.message}`
      : `This browser cannot open the link's song (${error.message || error})`;
    say(`${why}. The editor holds ${page.songName} instead.`, true);
  }
}
