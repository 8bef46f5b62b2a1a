// Reads the editor's song as it is typed, with the library's own reader,
// off the page's thread: one instance of the module for every check, since
// reading renders nothing and leaves the sound state alone. Once the module
// is up, it says {kind: 'ready', block}, the block that the module renders
// ({channels, frames, frameRate}). Each message {id, text, name} is
// answered with {id, result}, result being what startSongChecker's check
// gives. The same instance answers what else the page asks of a song
// without rendering it, {ask, kind, ...} answered with {ask, answer}:
//   {kind: 'read', text, name}              what its check gives;
//   {kind: 'midi', text, name}              startSongChecker's midiOf;
//   {kind: 'stretch', text, name, begin, end} its stretchOf;
//   {kind: 'import', bytes, name}           its importMidi.
// When the module cannot start, every message is answered with
// {kind: 'failed', message}.
'use strict';

importScripts('module-loading.js');

const checker = (async () => {
  loadPageScripts();
  const reader = await startSongChecker(createWaveModule, await loadModuleBytes('wave.wasm'));
  self.postMessage({ kind: 'ready', block: reader.block });
  return reader;
})();
// What went wrong is told when a check is asked for.
checker.catch(() => {});

// The answer to an ask of `reader`.
function answerOf(reader, data) {
  switch (data.kind) {
    case 'read':
      return reader.check(data.text, data.name);
    case 'midi':
      return reader.midiOf(data.text, data.name);
    case 'stretch':
      return reader.stretchOf(data.text, data.name, data.begin, data.end);
    case 'import':
      return reader.importMidi(data.bytes, data.name);
    default:
      throw new Error(`nothing is known of ${data.kind}`);
  }
}

self.addEventListener('message', async ({ data }) => {
  let reader;
  try {
    reader = await checker;
  } catch (error) {
    self.postMessage({ kind: 'failed', message: error.message || String(error) });
    return;
  }
  try {
    if (data.ask !== undefined) {
      self.postMessage({ ask: data.ask, answer: answerOf(reader, data) });
    } else {
      self.postMessage({ id: data.id, result: reader.check(data.text, data.name) });
    }
  } catch (error) {
    self.postMessage({ kind: 'failed', message: `The song reader failed (${error.message || error}).` });
  }
});
