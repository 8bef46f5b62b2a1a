// The song reader that the editor asks while the song is typed: a worker
// (check-worker.js) that keeps one instance of the module and reads each
// text handed to it, off the page's thread, one text at a time. When a
// newer text is asked for before an older one is read, the older one's
// answer is null, and the newer one waits for the worker to be done with
// it. A text that the worker has not read deadlineMs() milliseconds after
// its module was up and the text handed over is given up: the worker is
// ended, the text's answer is {abandoned: true, ms}, ms the deadline, and a
// fresh worker reads the texts that come after it.
// onUnavailable(message) hears a reader that cannot be used; onReady(block)
// hears the block the module renders, once it is up.
//
// Returns {check, ask}: check(text, name) as below; ask(message) hands the
// worker one of its other questions (check-worker.js) and resolves to its
// answer, in turn with the texts; it rejects, in words, when the worker is
// given up or cannot be used meanwhile.

export function startChecker(onUnavailable, onReady, deadlineMs) {
  let worker = null;
  // The worker's module is up.
  let ready = false;
  // The text the worker reads, {id, text, name, resolve, timer}; resolve is
  // null once a newer text is waiting.
  let reading = null;
  // The newest text asked for while the worker reads another, {text, name,
  // resolve}.
  let waiting = null;
  let nextId = 0;
  let unavailable = null;
  // The questions asked of the worker, by their numbers: {resolve, reject}.
  const asked = new Map();
  let nextAsk = 0;

  // Every question asked is given up, for the reason `message`.
  function giveUpAsked(message) {
    for (const { reject } of asked.values()) {
      reject(new Error(message));
    }
    asked.clear();
  }

  // No text is read from now on; `message` says why, at once or, while
  // the page starts, `later`.
  function giveUp(message, later = false) {
    if (unavailable === null) {
      unavailable = message;
      if (later) {
        setTimeout(() => onUnavailable(message));
      } else {
        onUnavailable(message);
      }
    }
    reading?.resolve?.(null);
    waiting?.resolve(null);
    clearTimeout(reading?.timer);
    reading = null;
    waiting = null;
    giveUpAsked(message);
  }

  function startTheDeadline() {
    const given = reading;
    const limit = deadlineMs();
    given.timer = setTimeout(() => {
      worker.terminate();
      giveUpAsked(`the song reader was given up on a text that it read for ${limit / 1000} seconds`);
      given.resolve?.({ abandoned: true, ms: limit });
      reading = null;
      startWorker();
      readNext();
    }, limit);
  }

  function read(text, name, resolve) {
    nextId += 1;
    reading = { id: nextId, text, name, resolve, timer: 0 };
    worker.postMessage({ id: nextId, text, name });
    if (ready) {
      startTheDeadline();
    }
  }

  function readNext() {
    if (waiting && unavailable === null) {
      const { text, name, resolve } = waiting;
      waiting = null;
      read(text, name, resolve);
    }
  }

  function heard({ data, target }) {
    if (target !== worker) {
      // A worker given up, whose last words come late.
      return;
    }
    if (data.ask !== undefined) {
      asked.get(data.ask)?.resolve(data.answer);
      asked.delete(data.ask);
    } else if (data.kind === 'failed') {
      giveUp(data.message);
    } else if (data.kind === 'ready') {
      ready = true;
      onReady(data.block);
      if (reading) {
        startTheDeadline();
      }
    } else if (reading && data.id === reading.id) {
      clearTimeout(reading.timer);
      reading.resolve?.(data.result);
      reading = null;
      readNext();
    }
  }

  function startWorker() {
    ready = false;
    try {
      worker = new Worker('check-worker.js');
    } catch (error) {
      giveUp(`it could not be started (${error.message || error})`, true);
      return;
    }
    worker.addEventListener('message', heard);
    worker.addEventListener('error', (event) => {
      event.preventDefault();
      giveUp(`The page's song reader failed (${event.message || 'it could not be started'}).`);
    });
  }

  startWorker();

  function ask(message) {
    if (unavailable !== null) {
      return Promise.reject(new Error(unavailable));
    }
    nextAsk += 1;
    const number = nextAsk;
    return new Promise((resolve, reject) => {
      asked.set(number, { resolve, reject });
      worker.postMessage({ ...message, ask: number });
    });
  }

  // Resolves to what the reader says of the text (startSongChecker's
  // check), {abandoned, ms} when it was given up, or null.
  function check(text, name) {
    if (unavailable !== null) {
      return Promise.resolve(null);
    }
    return new Promise((resolve) => {
      if (!reading) {
        read(text, name, resolve);
        return;
      }
      if (reading.resolve) {
        reading.resolve(null);
        reading.resolve = null;
      }
      waiting?.resolve(null);
      waiting = { text, name, resolve };
    });
  }

  return { check, ask };
}
