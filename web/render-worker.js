// Renders the piece off the page's thread, so that the page stays responsive
// and shows each progress line as the render prints it. One worker, and with
// it one fresh instance of the module, for every Play: each render starts
// from the program's start state, as a run of the program does.
'use strict';

self.addEventListener('message', async () => {
  try {
    const piece = await renderInThisWorker();
    self.postMessage({ kind: 'rendered', piece }, [piece.words.buffer, piece.noticeBytes.buffer]);
  } catch (error) {
    self.postMessage({ kind: 'failed', message: error.message || String(error) });
  }
}, { once: true });

async function renderInThisWorker() {
  try {
    importScripts('wave.js', 'render.js');
  } catch (error) {
    throw new Error(`The page's scripts wave.js and render.js could not be loaded (${error.message}).`);
  }
  const wasmBinary = await loadModuleBytes('wave.wasm');
  return renderPiece(createWaveModule, wasmBinary, (line) => self.postMessage({ kind: 'progress', line }));
}

// The module's bytes, fetched here rather than by its loader, so that a
// missing file is told as such instead of as a failed compile.
async function loadModuleBytes(name) {
  let response;
  try {
    response = await fetch(name);
  } catch (error) {
    throw new Error(`The page's WebAssembly module ${name} could not be loaded (${error.message}).`);
  }
  if (!response.ok) {
    const reason = `HTTP ${response.status}${response.statusText ? ` ${response.statusText}` : ''}`;
    throw new Error(`The page's WebAssembly module ${name} could not be loaded (${reason}). `
      + 'Build and serve the page with: bash scripts/web');
  }
  return response.arrayBuffer();
}
