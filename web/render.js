// The piece from a fresh instance of the module: the program's own flow up
// to and including the PCM conversion, and the notice as the program holds
// it. Shared by the page's worker and by the tests under Node, so that both
// take the words by the same path. A classic script: the module's loader is
// one, and a worker loads both with importScripts.
'use strict';

// Bytes of a zero-terminated string in the module's memory, copied out.
function copyZeroTerminated(heap, address) {
  let end = address;
  while (heap[end] !== 0) {
    end += 1;
  }
  return heap.slice(address, end);
}

// createWaveModule: the module's factory (wave.js). wasmBinary: the bytes of
// wave.wasm. onProgressLine: called with each progress line, without its
// line feed, while the render runs.
// Resolves to {words, channels, frameRate, caption, noticeBytes}: words is a
// Uint8Array of the 16-bit little-endian PCM, frames interleaved left then
// right; noticeBytes is the notice's text in code page 932.
// Rejects with the module's own words when it cannot start or render.
async function renderPiece(createWaveModule, wasmBinary, onProgressLine) {
  const complaints = [];
  let module;
  let address;
  try {
    module = await createWaveModule({ wasmBinary, print: onProgressLine, printErr: (line) => complaints.push(line) });
    address = module._waveRenderPcm();
  } catch (error) {
    const said = complaints.length > 0 ? ` ${complaints.join(' ')}` : '';
    throw new Error(`The WebAssembly module could not render the piece (${error.message || error}).${said}`);
  }
  const bytes = 2 * module._wavePcmSamples();
  // The memory may have grown during the render: look at it afresh.
  const heap = module.HEAPU8;
  return {
    words: heap.slice(address, address + bytes),
    channels: module._wavePcmChannels(),
    frameRate: module._wavePcmFrameRate(),
    caption: String.fromCharCode(...copyZeroTerminated(heap, module._waveNoticeCaption())),
    noticeBytes: copyZeroTerminated(heap, module._waveNoticeText()),
  };
}

if (typeof module === 'object' && module.exports) {
  module.exports = { renderPiece };
}
