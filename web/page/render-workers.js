// The page's side of the render workers (render-worker.js): one worker, and
// with it one fresh instance of the module, for every render, and one more
// started ahead, its module ready, for the next render. A render that goes
// on for the page's renderMs deadline without a sign that it goes on (its
// first line, each next line, its sound, its file) is given up: its worker
// is ended, and the next render has a fresh one.

import { page, secondsInWords, whenIdle } from './page.js';

// A worker started ahead for the next render.
let spareWorker = null;

function newRenderWorker() {
  const worker = new Worker('render-worker.js');
  // An error before its render is asked for is told when it is; so is its
  // module being up, which may come before then.
  worker.addEventListener('error', (event) => {
    event.preventDefault();
    worker.failedToStart ??= event.message || 'it could not be started';
  });
  worker.addEventListener('message', ({ data }) => {
    if (data.kind === 'ready') {
      worker.ready = true;
    }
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

// Starts a worker on `request` (render-worker.js), handing it `transfer`;
// `on` holds a handler for each kind of its answers, and `failed(message)`
// hears a worker that cannot start, fails, or is given up. Returns the
// render, {terminate(), post(message)}: terminate ends it and hears nothing
// more of it, post asks it what it answers once it has rendered (its
// 'marks'); null when no worker can be started. A worker is made ready for
// the next render once the page is idle. Once the render is kept, refused
// or failed, its deadline is over: what the worker answers then comes when
// it comes.
export function startRender(request, on, failed, transfer = []) {
  let worker;
  try {
    worker = spareWorker ?? newRenderWorker();
  } catch (error) {
    setTimeout(() => failed(`This browser cannot start the page's render worker (${error.message || error}).`));
    return null;
  }
  spareWorker = null;
  whenIdle(keepAWorkerReady);
  let deadline = 0;
  let ended = false;
  let settled = false;
  const end = () => {
    ended = true;
    clearTimeout(deadline);
    worker.terminate();
  };
  const fails = (message) => {
    if (!ended) {
      end();
      failed(message);
    }
  };
  const extendTheDeadline = () => {
    clearTimeout(deadline);
    const limit = page.deadlines.renderMs;
    deadline = setTimeout(() => {
      fails(`The render was given up: it went ${secondsInWords(limit)} without a sign that it goes on.`);
      keepAWorkerReady();
    }, limit);
  };
  const post = (message) => {
    if (!ended) {
      worker.postMessage(message);
    }
  };
  if (worker.failedToStart) {
    setTimeout(() => fails(`The page's render worker failed (${worker.failedToStart}).`));
    return { terminate: end, post };
  }
  worker.addEventListener('message', ({ data }) => {
    if (ended) {
      return;
    }
    if (data.kind === 'kept' || data.kind === 'refused' || data.kind === 'failed') {
      settled = true;
      clearTimeout(deadline);
    } else if (!settled) {
      extendTheDeadline();
    }
    on[data.kind]?.(data);
  });
  worker.addEventListener('error', (event) => fails(`The page's render worker failed (${event.message
    || 'it could not be started'}).`));
  worker.postMessage(request, transfer);
  // From the request on, whether its module is up yet or not: a worker that
  // hangs on the request before it says it is ready is given up too.
  extendTheDeadline();
  return { terminate: end, post };
}
