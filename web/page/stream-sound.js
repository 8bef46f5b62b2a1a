// The sound of the songs that Play renders in tiles: one song player
// (song-player.js) in a context of its own that runs at the songs' frame
// rate, in an audio worklet, or where the browser has none (a page served
// over plain HTTP from elsewhere than this machine) in a script processor
// on the page's thread. Each song's render worker hands its samples to the
// player through a port of their own, without the page's thread; the page
// says what to play, and hears from the player where it plays, to follow
// the sound (heardFrame), not the wall clock.

import songPlayer from '../module/song-player.js';

const { connectPlayer } = songPlayer;

// Frames of the script processor's buffer, where there is no worklet.
const ProcessorFrames = 2048;
// The player's tellings of where it plays that are kept, the latest last.
const KeptTellings = 32;

// The player in `context`, on the page's thread: a port to speak to it.
function playerOnThePage(context) {
  const channel = new MessageChannel();
  const player = connectPlayer(channel.port1);
  const processor = context.createScriptProcessor(ProcessorFrames, 0, 2);
  processor.onaudioprocess = ({ outputBuffer, playbackTime }) => {
    player.process(outputBuffer.getChannelData(0), outputBuffer.getChannelData(1),
      Math.round(playbackTime * context.sampleRate));
  };
  processor.connect(context.destination);
  return { port: channel.port2, node: processor };
}

// The player in an audio worklet of `context`; rejects when it cannot be.
async function playerInAWorklet(context) {
  await context.audioWorklet.addModule('song-player.js');
  const node = new AudioWorkletNode(context, 'song-player',
    { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
  node.connect(context.destination);
  return { port: node.port, node };
}

// The sound in `context` (a running AudioContext at the songs' frame rate),
// ready at once: what is asked before the player is up waits for it.
// onTold(message) hears the player's 'at', 'switched' and 'ended' (see
// song-player.js); onFailed(message) a player that cannot be made.
export function openStream(context, onTold, onFailed) {
  const tellings = [];
  const asked = new Map();
  let nextAsk = 0;
  let port = null;
  let node = null;
  const waiting = [];
  const send = (message, transfer = []) => {
    if (port) {
      port.postMessage(message, transfer);
    } else {
      waiting.push([message, transfer]);
    }
  };
  (async () => {
    let made;
    try {
      made = context.audioWorklet ? await playerInAWorklet(context) : playerOnThePage(context);
    } catch (error) {
      try {
        made = playerOnThePage(context);
      } catch {
        onFailed(`This browser cannot play the sound (${error.message || error}).`);
        return;
      }
    }
    ({ port, node } = made);
    port.onmessage = ({ data }) => {
      if (data.kind === 'words') {
        asked.get(data.ask)?.(data);
        asked.delete(data.ask);
        return;
      }
      tellings.push(data);
      tellings.splice(0, tellings.length - KeptTellings);
      onTold(data);
    };
    for (const [message, transfer] of waiting.splice(0)) {
      port.postMessage(message, transfer);
    }
  })();

  return {
    context,
    // Song `id`, whose render worker hands its samples to `port`'s other
    // end.
    addSong(id, port) {
      send({ kind: 'song', id, port }, [port]);
    },
    play: (id, frame) => send({ kind: 'play', id, frame }),
    switchTo: (id) => send({ kind: 'switch', id }),
    forget: (id) => send({ kind: 'forget', id }),
    seek: (frame) => send({ kind: 'seek', frame }),
    // Loops the frames from `from` up to `to`; from null plays on.
    loop: (from, to) => send({ kind: 'loop', from, to }),
    // What the player holds of song `id`: {words, held}, words those of its
    // frames from `from` to `to` (an Int16Array, or null where it does not
    // hold them all), held the frames of its chunks.
    words(id, from, to) {
      nextAsk += 1;
      const ask = nextAsk;
      return new Promise((resolve) => {
        asked.set(ask, resolve);
        send({ kind: 'words', ask, id, from, to });
      });
    },
    // The song and its frame that the output gives now: {id, frame}; null
    // before the player has played.
    heardFrame() {
      const stamp = context.getOutputTimestamp ? context.getOutputTimestamp().contextTime : undefined;
      const now = (stamp ?? context.currentTime) * context.sampleRate;
      let told = null;
      for (const telling of tellings) {
        if (telling.kind === 'at' && (told === null || telling.contextFrame <= now)) {
          told = telling;
        } else if (telling.kind === 'ended' && told && telling.contextFrame <= now) {
          told = { ...told, frame: told.frame + (telling.contextFrame - told.contextFrame), moving: false };
        }
      }
      if (!told) {
        return null;
      }
      const frame = told.moving ? told.frame + Math.max(0, now - told.contextFrame) : told.frame;
      return { id: told.id, frame: Math.floor(frame) };
    },
    // What the player has told of where it plays, the latest last, for a
    // look from the tests.
    tellings: () => tellings.slice(),
    // Stops the sound and lets the output go; the context is closed.
    close() {
      send({ kind: 'stop' });
      node?.disconnect();
      return context.close();
    },
  };
}
