// Reads the editor's song as it is typed, with the library's own reader,
// off the page's thread: one instance of the module for every check, since
// reading renders nothing and leaves the sound state alone. Once the module
// is up, it says {kind: 'ready', block}, the block that the module renders
// ({channels, frames, frameRate}). Each message {id, text, name} is
// answered with {id, result}, result being what startSongChecker's check
// gives; when the module cannot start, every message is answered with
// {kind: 'failed', message}.
'use strict';

importScripts('module-loading.js');

const checker = (async () => {
  loadPageScripts();
  const { block, check } = await startSongChecker(createWaveModule, await loadModuleBytes('wave.wasm'));
  self.postMessage({ kind: 'ready', block });
  return check;
})();
// What went wrong is told when a check is asked for.
checker.catch(() => {});

self.addEventListener('message', async ({ data }) => {
  let check;
  try {
    check = await checker;
  } catch (error) {
    self.postMessage({ kind: 'failed', message: error.message || String(error) });
    return;
  }
  try {
    self.postMessage({ id: data.id, result: check(data.text, data.name) });
  } catch (error) {
    self.postMessage({ kind: 'failed', message: `The song reader failed (${error.message || error}).` });
  }
});
