// The page's side of the render workers (render-worker.js): one worker, and
// with it one fresh instance of the module, for every render, and one more
// started ahead, its module ready, for the next render.

import { whenIdle } from './page.js';

// A worker started ahead for the next render.
let spareWorker = null;

function newRenderWorker() {
  const worker = new Worker('render-worker.js');
  // An error before its render is asked for is told when it is.
  worker.addEventListener('error', (event) => {
    event.preventDefault();
    worker.failedToStart ??= event.message || 'it could not be started';
  });
  return worker;
}

// Starts a worker for the next render, unless one is ready.
export function keepAWorkerReady() {
  try {
    spareWorker ??= newRenderWorker();
  } catch {
    // Told when a render is asked for.
  }
}

// Starts a worker on `request` (render-worker.js); `on` holds a handler for
// each kind of its answers, and `failed(message)` hears a worker that
// cannot start. Returns the worker, or null when none can be started. A
// worker is made ready for the next render once the page is idle.
export function startRender(request, on, failed) {
  let worker;
  try {
    worker = spareWorker ?? newRenderWorker();
  } catch (error) {
    setTimeout(() => failed(`This browser cannot start the page's render worker (${error.message || error}).`));
    return null;
  }
  spareWorker = null;
  whenIdle(keepAWorkerReady);
  const failedToStart = (reason) => {
    worker.terminate();
    failed(`The page's render worker failed (${reason}).`);
  };
  if (worker.failedToStart) {
    setTimeout(() => failedToStart(worker.failedToStart));
    return worker;
  }
  worker.addEventListener('message', ({ data }) => on[data.kind]?.(data));
  worker.addEventListener('error', (event) => failedToStart(event.message || 'it could not be started'));
  worker.postMessage(request);
  return worker;
}
