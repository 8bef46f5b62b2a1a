// Renders off the page's thread, so that the page stays responsive and
// shows each progress line as the render prints it. One worker, and with
// it one fresh instance of the module, for every render: each starts from
// the program's start state, as a run of the program does. The instance is
// started with the worker, before its render is asked for, so that the
// page can keep a worker ready.
//
// It says {kind: 'ready'} once its module is up. It takes one message:
// {kind: 'piece'} for the built-in piece, or {kind: 'song', text, name} for
// a song's text; with `channels` true it also prepares the sound for Web
// Audio. It answers with
//   {kind: 'progress', line}   each progress line, as it comes;
//   {kind: 'rendering', frames} now and then while it renders, the frames
//                              done so far (from the module itself);
//   {kind: 'rendered', sound}  the sound (below), its sample data moved here;
//   {kind: 'kept', digest, wav} then the SHA-256 of the words in lower-case
//                              hex (null where the browser offers no digest)
//                              and the WAV file of the whole block, a Blob;
// or with {kind: 'refused', problem} when the reader refuses the song (problem
// its fault: {file, line, column, message, isError}), or
// {kind: 'failed', message} when the render cannot be done.
'use strict';

importScripts('module-loading.js');

const FullScale = 32768;

// The words, 16-bit little-endian and interleaved, as one Float32Array per
// channel holding each word w as w / 32768: exact in single precision, so
// that the words can be read back from what plays.
function channelData(words, channels) {
  const view = new DataView(words.buffer, words.byteOffset, words.byteLength);
  const frames = words.byteLength / 2 / channels;
  const data = [];
  for (let channel = 0; channel < channels; channel += 1) {
    const samples = new Float32Array(frames);
    for (let frame = 0, at = 2 * channel; frame < frames; frame += 1, at += 2 * channels) {
      samples[frame] = view.getInt16(at, true) / FullScale;
    }
    data.push(samples);
  }
  return data;
}

async function sha256Hex(bytes) {
  if (!self.crypto || !crypto.subtle) {
    return null;
  }
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

const prepared = (async () => {
  loadPageScripts();
  return prepareRender(createWaveModule, await loadModuleBytes('wave.wasm'));
})();
// What went wrong is told when a render is asked for.
prepared.then(() => self.postMessage({ kind: 'ready' }), () => {});

async function render(request) {
  const fresh = await prepared;
  const onProgressLine = (line) => self.postMessage({ kind: 'progress', line });
  if (request.kind === 'piece') {
    return fresh.renderPiece(onProgressLine);
  }
  return fresh.renderSong(request.text, request.name, onProgressLine);
}

self.addEventListener('message', async ({ data: request }) => {
  let rendered;
  try {
    rendered = await render(request);
  } catch (error) {
    if (typeof SongProblem === 'function' && error instanceof SongProblem) {
      self.postMessage({ kind: 'refused', problem: error.report });
    } else {
      self.postMessage({ kind: 'failed', message: error.message || String(error) });
    }
    return;
  }
  const { words, wavHeader, ...sound } = rendered;
  sound.channelData = request.channels ? channelData(words, sound.channels) : [];
  self.postMessage({ kind: 'rendered', sound },
    [sound.noticeBytes.buffer, ...sound.channelData.map((samples) => samples.buffer)]);
  const digest = await sha256Hex(words);
  const wav = new Blob([wavHeader, words], { type: 'audio/wav' });
  self.postMessage({ kind: 'kept', digest, wav });
}, { once: true });
