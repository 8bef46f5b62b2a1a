// A song in a link: its text, UTF-8, compressed (raw deflate) and written
// in base64url in the link's fragment, after "#song=". Nothing of it is
// sent to the server that serves the page.

const Prefix = '#song=';

// The largest song read from a link, as the song reader's own limit (1 MB):
// a link cannot make the page inflate more than that.
export const LinkedSongMaxBytes = 1 << 20;

// A link that cannot be read, with what is wrong with it in words.
export class DamagedLink extends Error {}

// The bytes that a stream's chunks hold, joined.
function joined(chunks, length) {
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

async function streamedThrough(transform, bytes) {
  const reader = new Blob([bytes]).stream().pipeThrough(transform).getReader();
  const chunks = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) {
      return joined(chunks, length);
    }
    length += value.length;
    chunks.push(value);
  }
}

// Raw deflate's bytes handed to the inflater at a time: whatever they hold,
// they unpack to at most some 1 MB, about a millisecond's work.
const InflatedSliceBytes = 1024;

// The raw deflate `bytes` inflated, a slice at a time, each slice taken
// only once what came of the last has been read: the inflating stops as
// soon as more than `limit` bytes have come, so that neither its time nor
// its memory grows with what the bytes would unpack to. Null past the
// limit; rejects when the bytes are not raw deflate, or are cut short.
async function inflate(bytes, limit) {
  const { readable, writable } = new DecompressionStream('deflate-raw');
  const writer = writable.getWriter();
  const reader = readable.getReader();
  // Each write waits until its slice has been inflated, which waits for
  // the reads below; a write that fails fails the reads too.
  const writing = (async () => {
    for (let at = 0; at < bytes.length; at += InflatedSliceBytes) {
      await writer.write(bytes.subarray(at, at + InflatedSliceBytes));
    }
    await writer.close();
  })();
  writing.catch(() => {});
  const chunks = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) {
      await writing;
      return joined(chunks, length);
    }
    length += value.length;
    if (length > limit) {
      await reader.cancel();
      return null;
    }
    chunks.push(value);
  }
}

// The bytes in base64url, without padding; written by the browser itself
// (as a data URL), so that no string of them is built a byte at a time.
function base64url(bytes) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.addEventListener('load', () => {
      const url = reader.result;
      resolve(url.slice(url.indexOf(',') + 1).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, ''));
    });
    reader.addEventListener('error', () => reject(reader.error));
    reader.readAsDataURL(new Blob([bytes]));
  });
}

function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) {
    throw new DamagedLink('its song is not written in the letters such a link uses');
  }
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(binary.length);
  for (let at = 0; at < binary.length; at += 1) {
    bytes[at] = binary.charCodeAt(at);
  }
  return bytes;
}

// The link to the page at `pageUrl` (without a fragment) that holds `text`.
export async function songLink(pageUrl, text) {
  const compressed = await streamedThrough(new CompressionStream('deflate-raw'), new TextEncoder().encode(text));
  return `${pageUrl}${Prefix}${await base64url(compressed)}`;
}

// Whether the fragment `hash` (location.hash) holds a song.
export function holdsSong(hash) {
  return hash.startsWith(Prefix);
}

// The song's text in the fragment `hash`; rejects with a DamagedLink.
export async function songOfLink(hash) {
  const bytes = fromBase64url(hash.slice(Prefix.length));
  let inflated;
  try {
    inflated = await inflate(bytes, LinkedSongMaxBytes);
  } catch {
    throw new DamagedLink('its song is cut short or changed, and cannot be unpacked');
  }
  if (inflated === null) {
    throw new DamagedLink('its song would be larger than 1 MB, more than a song file may hold');
  }
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(inflated);
  } catch {
    throw new DamagedLink('its song is not UTF-8 text');
  }
}
