// The song reader that the editor asks while the song is typed: one worker
// (check-worker.js) that keeps one instance of the module and reads each
// text handed to it, off the page's thread. When a newer text is asked for
// before an older one is read, the older one's answer is null.
// onUnavailable(message) hears a reader that cannot be used; onReady(block)
// hears the block the module renders, once it is up.

export function startChecker(onUnavailable, onReady) {
  let worker;
  try {
    worker = new Worker('check-worker.js');
  } catch (error) {
    setTimeout(() => onUnavailable(`it could not be started (${error.message || error})`));
    return () => Promise.resolve(null);
  }
  const waiting = new Map();
  let nextId = 0;
  let unavailable = null;

  function giveUp(message) {
    if (unavailable === null) {
      unavailable = message;
      onUnavailable(message);
    }
    for (const resolve of waiting.values()) {
      resolve(null);
    }
    waiting.clear();
  }

  worker.addEventListener('message', ({ data }) => {
    if (data.kind === 'failed') {
      giveUp(data.message);
      return;
    }
    if (data.kind === 'ready') {
      onReady(data.block);
      return;
    }
    const resolve = waiting.get(data.id);
    waiting.delete(data.id);
    if (resolve) {
      resolve(data.result);
    }
  });
  worker.addEventListener('error', (event) => {
    event.preventDefault();
    giveUp(`The page's song reader failed (${event.message || 'it could not be started'}).`);
  });

  // Resolves to {problem, warnings, tracks} for the text, or null.
  return function check(text, name) {
    if (unavailable !== null) {
      return Promise.resolve(null);
    }
    for (const resolve of waiting.values()) {
      resolve(null);
    }
    waiting.clear();
    nextId += 1;
    const id = nextId;
    return new Promise((resolve) => {
      waiting.set(id, resolve);
      worker.postMessage({ id, text, name });
    });
  };
}
