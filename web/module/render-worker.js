// Renders off the page's thread, so that the page stays responsive and
// shows each progress line as the render prints it. One worker, and with
// it one fresh instance of the module, for every render: each starts from
// the program's start state, as a run of the program does. The instance is
// started with the worker, before its render is asked for, so that the
// page can keep a worker ready.
//
// It says {kind: 'ready'} once its module is up. It takes one render:
//
// {kind: 'piece'} for the built-in piece, or {kind: 'song', text, name} for
// a song's text, rendered whole; with `channels` true it also prepares the
// sound for Web Audio. It answers with
//   {kind: 'progress', line}   each progress line, as it comes;
//   {kind: 'rendering', frames} now and then while it renders, the frames
//                              done so far (from the module itself);
//   {kind: 'rendered', sound}  the sound (renderedSound), its sample data
//                              moved here;
//   {kind: 'kept', digest, wav, audibleWav} then the SHA-256 of the words in
//                              lower-case hex (null where the browser offers
//                              no digest) and the WAV files of the whole
//                              block and of its audible frames, Blobs;
// or with {kind: 'refused', problem} when the reader refuses the song (problem
// its fault: {file, line, column, message, isError}), or
// {kind: 'failed', message} when the render cannot be done.
//
// {kind: 'stream', text, name, port}, or without text the piece: rendered
// in time order, each tile handed to the song player (song-player.js)
// through `port` as soon as it is rendered, in chunks of its ChunkFrames,
// only those that sound, so that the sound can start before the rest is
// rendered. It answers with 'progress' lines, then
//   {kind: 'began', sound}     what is known before the first tile
//                              (renderInTiles's sound);
//   {kind: 'rendering', frames} now and then, the frames rendered so far;
//   {kind: 'finished', audibleFrames, peak, wrapWarning} once the block is
//                              rendered;
//   {kind: 'kept', ...}        as above;
// or 'refused' or 'failed'. From 'began' on it also answers
// {kind: 'marks', first, count} with {kind: 'marks', first, count, rows}:
// the tokens that sound at those units (renderInTiles's soundingTokens),
// for as long as the worker lives.
'use strict';

importScripts('module-loading.js', 'song-player.js');

const FullScale = 32768;
// How long the render goes on before it lets a message in, in milliseconds.
const RenderSliceMs = 8;
// How often the page hears that the render goes on, in milliseconds.
const SignMs = 500;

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

// The digest of the whole block's words and its two WAV files, for 'kept'.
async function keptFiles(words, wavHeader, audibleWavHeader, audibleFrames) {
  const digest = await sha256Hex(words);
  const wav = new Blob([wavHeader, words], { type: 'audio/wav' });
  const audibleWav = new Blob([audibleWavHeader, wav.slice(wavHeader.length, wavHeader.length + 4 * audibleFrames)],
    { type: 'audio/wav' });
  return { kind: 'kept', digest, wav, audibleWav };
}

const prepared = (async () => {
  loadPageScripts();
  return prepareRender(createWaveModule, await loadModuleBytes('wave.wasm'));
})();
// What went wrong is told when a render is asked for.
prepared.then(() => self.postMessage({ kind: 'ready' }), () => {});

// What went wrong with a render, told to the page.
function tellFailure(error) {
  if (typeof SongProblem === 'function' && error instanceof SongProblem) {
    self.postMessage({ kind: 'refused', problem: error.report });
  } else {
    self.postMessage({ kind: 'failed', message: error.message || String(error) });
  }
}

async function renderWhole(request) {
  let rendered;
  try {
    const fresh = await prepared;
    const onProgressLine = (line) => self.postMessage({ kind: 'progress', line });
    rendered = request.kind === 'piece' ? fresh.renderPiece(onProgressLine)
      : fresh.renderSong(request.text, request.name, onProgressLine);
  } catch (error) {
    tellFailure(error);
    return;
  }
  const { words, wavHeader, audibleWavHeader, ...sound } = rendered;
  sound.channelData = request.channels ? channelData(words, sound.channels) : [];
  self.postMessage({ kind: 'rendered', sound },
    [sound.noticeBytes.buffer, ...sound.channelData.map((samples) => samples.buffer)]);
  self.postMessage(await keptFiles(words, wavHeader, audibleWavHeader, sound.audibleFrames));
}

// Lets the messages that wait in, and goes on.
function breathe() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = resolve;
    channel.port2.postMessage(null);
  });
}

// Hands the frames from `from` to `to` (within one chunk, `from` its
// first) to the player, unless they are all silent.
function handOver(render, port, from, to) {
  const words = render.words(from, to);
  let sounds = false;
  for (let at = 0; at < words.length && !sounds; at += 1) {
    sounds = words[at] !== 0;
  }
  if (!sounds) {
    return;
  }
  const left = new Float32Array(to - from);
  const right = new Float32Array(to - from);
  for (let frame = 0; frame < left.length; frame += 1) {
    left[frame] = words[2 * frame] / FullScale;
    right[frame] = words[2 * frame + 1] / FullScale;
  }
  port.postMessage({ kind: 'chunk', index: from / ChunkFrames, left, right }, [left.buffer, right.buffer]);
}

// The render in tiles under way or done, for the marks.
let streamed = null;

async function renderInTime(request) {
  const { port } = request;
  let render;
  try {
    const fresh = await prepared;
    const onProgressLine = (line) => self.postMessage({ kind: 'progress', line });
    render = request.text === undefined ? fresh.streamPiece(onProgressLine)
      : fresh.streamSong(request.text, request.name, onProgressLine);
  } catch (error) {
    tellFailure(error);
    return;
  }
  streamed = render;
  const { frames: blockFrames } = render.sound;
  self.postMessage({ kind: 'began', sound: render.sound });
  let handed = 0;
  let slice = performance.now();
  let sign = slice;
  try {
    for (let frames = 0; frames < blockFrames;) {
      frames = render.next();
      // Whole chunks, and at the block's end what is left.
      const upTo = frames === blockFrames ? frames : frames - (frames % ChunkFrames);
      for (; handed < upTo; handed = Math.min(handed + ChunkFrames, upTo)) {
        handOver(render, port, handed, Math.min(handed + ChunkFrames, upTo));
      }
      port.postMessage({ kind: 'rendered', frames: handed });
      const now = performance.now();
      if (now - sign >= SignMs) {
        sign = now;
        self.postMessage({ kind: 'rendering', frames });
      }
      if (now - slice >= RenderSliceMs) {
        await breathe();
        slice = performance.now();
      }
    }
  } catch (error) {
    tellFailure(error);
    return;
  }
  const { audibleFrames, peak, wrapWarning, wavHeader, audibleWavHeader, words } = render.done();
  port.postMessage({ kind: 'done', audibleFrames });
  self.postMessage({ kind: 'finished', audibleFrames, peak, wrapWarning });
  self.postMessage(await keptFiles(words, wavHeader, audibleWavHeader, audibleFrames));
}

function answerMarks({ first, count }) {
  if (!streamed) {
    return;
  }
  const rows = streamed.soundingTokens(first, count);
  self.postMessage({ kind: 'marks', first, count, rows }, [rows.buffer]);
}

let taken = false;
self.addEventListener('message', ({ data: request }) => {
  if (request.kind === 'marks') {
    answerMarks(request);
    return;
  }
  if (taken) {
    return;
  }
  taken = true;
  if (request.kind === 'stream') {
    renderInTime(request);
  } else {
    renderWhole(request);
  }
});
