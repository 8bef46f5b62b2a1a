// The words played through Web Audio: one AudioBuffer at the piece's own
// frame rate, which the browser resamples for its output, played once by
// one source. The buffer holds each word w as w / 32768, which is exact in
// single precision, so the words can be read back from it unchanged.

const FullScale = 32768;

// Plays the piece's words at once. context: a running AudioContext. piece:
// {words, channels, frameRate} from the render. Returns the playback,
// {context, buffer, source}.
export function startSound(context, piece) {
  const words = new DataView(piece.words.buffer, piece.words.byteOffset, piece.words.byteLength);
  const { channels } = piece;
  const frames = piece.words.byteLength / 2 / channels;
  const buffer = context.createBuffer(channels, frames, piece.frameRate);
  for (let channel = 0; channel < channels; channel += 1) {
    const samples = buffer.getChannelData(channel);
    for (let frame = 0; frame < frames; frame += 1) {
      samples[frame] = words.getInt16(2 * (frame * channels + channel), true) / FullScale;
    }
  }
  const source = context.createBufferSource();
  source.buffer = buffer;
  source.connect(context.destination);
  source.start();
  return { context, buffer, source };
}

// Stops the sound at once and lets the output go; the context is closed.
export function stopSound(playback) {
  playback.source.stop();
  playback.source.disconnect();
  return playback.context.close();
}

// SHA-256 of the words as the buffer holds them, 16-bit little-endian and
// interleaved as the program hands them to its device, in lower-case hex;
// null where the browser offers no digest (a page not served securely).
export async function wordsDigest(buffer) {
  if (!globalThis.crypto || !crypto.subtle) {
    return null;
  }
  const channels = buffer.numberOfChannels;
  const words = new DataView(new ArrayBuffer(2 * channels * buffer.length));
  for (let channel = 0; channel < channels; channel += 1) {
    const samples = buffer.getChannelData(channel);
    for (let frame = 0; frame < buffer.length; frame += 1) {
      words.setInt16(2 * (frame * channels + channel), samples[frame] * FullScale, true);
    }
  }
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', words.buffer));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}
