// What the page's workers share: the module's loader and the page's render
// functions (wave.js, module-calls.js), and the module's bytes. A classic script,
// loaded by a worker with importScripts.
'use strict';

// Loads wave.js and module-calls.js into this worker; throws in words when it
// cannot.
function loadPageScripts() {
  try {
    importScripts('wave.js', 'module-calls.js');
  } catch (error) {
    throw new Error(`The page's scripts wave.js and module-calls.js could not be loaded (${error.message}).`);
  }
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
