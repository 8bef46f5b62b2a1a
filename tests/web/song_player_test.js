// The page's song player (web/module/song-player.js) under Node, quantum by
// quantum as the audio worklet runs it: what it puts out is the songs'
// words, frame for frame, from the first chunk on, through chunks that were
// left silent, across a loop's seam, a seek and a switch to another song at
// the frame playing; it waits where the render has not come, without
// skipping a frame, and tells where it plays at every turn, also where the
// browser leaves a quantum out.
//
// usage: node song_player_test.js --player FILE
'use strict';

const assert = require('node:assert');
const path = require('node:path');
const test = require('node:test');

const at = process.argv.indexOf('--player');
if (at < 0 || at + 1 >= process.argv.length) {
  throw new Error('usage: song_player_test.js --player FILE');
}
const { ChunkFrames, SongPlayer } = require(path.resolve(process.argv[at + 1]));

const Quantum = 128;

// A song's words: frame f of song `seed` is left (f * 7 + seed) % 65536 -
// 32768 and right its negation, each as the render worker hands it over,
// w / 32768; silent where `silent(f)`.
function wordsOf(seed, frames, silent = () => false) {
  const words = new Int16Array(2 * frames);
  for (let frame = 0; frame < frames; frame += 1) {
    if (!silent(frame)) {
      const left = ((frame * 7 + seed) % 65536) - 32768;
      words[2 * frame] = left;
      words[2 * frame + 1] = left === -32768 ? 32767 : -left;
    }
  }
  return words;
}

// A player, and what it told the page.
function newPlayer() {
  const told = [];
  const player = new SongPlayer((message) => told.push(message));
  return { player, told };
}

// Hands `player` song `id`'s chunks of `words` up to frame `upTo`, from
// frame `from` (a chunk's first), leaving out silent chunks as the render
// worker does, then says what is rendered. The song is named to the
// player first, as the page does before its port brings anything.
function handOver(player, id, words, from, upTo) {
  player.song(id);
  for (let first = from; first < upTo; first += ChunkFrames) {
    const end = Math.min(first + ChunkFrames, upTo);
    const left = new Float32Array(end - first);
    const right = new Float32Array(end - first);
    let sounds = false;
    for (let frame = first; frame < end; frame += 1) {
      left[frame - first] = words[2 * frame] / 32768;
      right[frame - first] = words[2 * frame + 1] / 32768;
      sounds ||= words[2 * frame] !== 0 || words[2 * frame + 1] !== 0;
    }
    if (sounds) {
      player.receive(id, { kind: 'chunk', index: first / ChunkFrames, left, right });
    }
  }
  player.receive(id, { kind: 'rendered', frames: upTo });
}

// Runs `quanta` quanta from context frame `contextFrame`; the words put
// out, interleaved.
function run(player, quanta, contextFrame = 0) {
  const out = new Int16Array(2 * Quantum * quanta);
  for (let quantum = 0; quantum < quanta; quantum += 1) {
    const left = new Float32Array(Quantum).fill(NaN);
    const right = new Float32Array(Quantum).fill(NaN);
    player.process(left, right, contextFrame + quantum * Quantum);
    for (let frame = 0; frame < Quantum; frame += 1) {
      assert.ok(!Number.isNaN(left[frame]) && !Number.isNaN(right[frame]), 'a frame was left unwritten');
      out[2 * (quantum * Quantum + frame)] = left[frame] * 32768;
      out[2 * (quantum * Quantum + frame) + 1] = right[frame] * 32768;
    }
  }
  return out;
}

// The words of `words` at the frames listed, interleaved.
function framesOf(words, frames) {
  const picked = new Int16Array(2 * frames.length);
  frames.forEach((frame, index) => {
    picked[2 * index] = frame === null ? 0 : words[2 * frame];
    picked[2 * index + 1] = frame === null ? 0 : words[2 * frame + 1];
  });
  return picked;
}

const range = (from, to) => Array.from({ length: to - from }, (_, index) => from + index);

function assertWords(actual, expected, what) {
  assert.strictEqual(actual.length, expected.length, what);
  for (let index = 0; index < actual.length; index += 1) {
    if (actual[index] !== expected[index]) {
      assert.fail(`${what}: word ${index} (frame ${index >> 1}) is ${actual[index]}, not ${expected[index]}`);
    }
  }
}

test('a song plays frame for frame from its first chunk, silent chunks as silence, to its end', () => {
  const frames = 5 * ChunkFrames + 300;
  // The second and fourth chunks were silent and never handed over.
  const silent = (frame) => [1, 3].includes(Math.floor(frame / ChunkFrames));
  const words = wordsOf(11, frames, silent);
  const { player, told } = newPlayer();
  player.command({ kind: 'play', id: 'a', frame: 0 });
  handOver(player, 'a', words, 0, frames);
  player.receive('a', { kind: 'done', audibleFrames: frames - 100 });
  const quanta = Math.ceil(frames / Quantum) + 2;
  const out = run(player, quanta, 1000);
  const expected = range(0, quanta * Quantum).map((frame) => (frame < frames - 100 ? frame : null));
  assertWords(out, framesOf(words, expected), 'the words put out');
  assert.deepStrictEqual(told, [
    { kind: 'at', contextFrame: 1000, frame: 0, id: 'a', moving: true },
    { kind: 'ended', contextFrame: 1000 + frames - 100 },
  ]);
});

test('a song waits where its render has not come, and goes on there without skipping a frame', () => {
  const frames = 4 * ChunkFrames;
  const words = wordsOf(5, frames);
  const { player, told } = newPlayer();
  player.command({ kind: 'play', id: 'a', frame: 0 });
  // Nothing rendered yet: silence, and the player says it waits.
  assertWords(run(player, 2, 0), new Int16Array(4 * Quantum), 'before the first tile');
  handOver(player, 'a', words, 0, ChunkFrames);
  const first = run(player, ChunkFrames / Quantum + 3, 2 * Quantum);
  const waited = range(0, ChunkFrames).concat(Array(3 * Quantum).fill(null));
  assertWords(first, framesOf(words, waited), 'the first chunk, then waiting');
  handOver(player, 'a', words, ChunkFrames, frames);
  const contextFrame = 2 * Quantum + ChunkFrames + 3 * Quantum;
  assertWords(run(player, 4, contextFrame), framesOf(words, range(ChunkFrames, ChunkFrames + 4 * Quantum)),
    'where it waited');
  // A quantum that the browser leaves out: where the output plays is told
  // again, the song going on from the frame after the last put out.
  const skipped = contextFrame + 5 * Quantum;
  assertWords(run(player, 1, skipped), framesOf(words, range(ChunkFrames + 4 * Quantum, ChunkFrames + 5 * Quantum)),
    'after a quantum left out');
  assert.deepStrictEqual(told.map(({ kind, contextFrame: when, frame, moving }) => [kind, when, frame, moving]), [
    ['at', 0, 0, false],
    ['at', 2 * Quantum, 0, true],
    ['at', 2 * Quantum + ChunkFrames, ChunkFrames, false],
    ['at', contextFrame, ChunkFrames, true],
    ['at', skipped, ChunkFrames + 4 * Quantum, true],
  ]);
});

test('a loop goes round without a gap at frames that are neither a quantum\'s nor a chunk\'s, and a seek jumps', () => {
  const frames = 6 * ChunkFrames;
  const words = wordsOf(3, frames);
  const cases = [
    // [from, to, start]: a loop within a chunk, one across chunks, one
    // set while the song plays outside it, which goes there at once.
    [1000, 1500, 900],
    [ChunkFrames - 77, 3 * ChunkFrames + 5, ChunkFrames],
    [4 * ChunkFrames + 1, 4 * ChunkFrames + 700, 0],
  ];
  for (const [from, to, start] of cases) {
    const { player, told } = newPlayer();
    handOver(player, 'a', words, 0, frames);
    player.command({ kind: 'play', id: 'a', frame: start });
    player.command({ kind: 'loop', from, to });
    const quanta = Math.ceil((3 * (to - from)) / Quantum);
    const out = run(player, quanta, 0);
    const expected = [];
    for (let frame = start < from || start >= to ? from : start; expected.length < quanta * Quantum; frame += 1) {
      expected.push(frame >= to ? from + (frame - to) : frame);
      if (frame + 1 >= to) {
        frame = from - 1;
      }
    }
    assertWords(out, framesOf(words, expected), `the loop from ${from} to ${to}`);
    // Each time round, the player tells where it goes on, at the frame
    // after the loop's last.
    const rounds = told.filter(({ frame }) => frame === from);
    rounds.slice(1).forEach((round, index) => {
      assert.strictEqual(round.contextFrame - rounds[index].contextFrame, to - from);
    });
  }
  const { player } = newPlayer();
  handOver(player, 'a', words, 0, frames);
  player.command({ kind: 'play', id: 'a', frame: 0 });
  run(player, 1);
  player.command({ kind: 'seek', frame: 3 * ChunkFrames + 17 });
  assertWords(run(player, 2), framesOf(words, range(3 * ChunkFrames + 17, 3 * ChunkFrames + 17 + 2 * Quantum)),
    'after the seek');
});

test('another song takes over at the frame playing once it is rendered a quantum past it', () => {
  const frames = 8 * ChunkFrames;
  const start = 3 * ChunkFrames + 50;
  const old = wordsOf(1, frames);
  const edited = wordsOf(900, frames);
  const { player, told } = newPlayer();
  handOver(player, 'old', old, 0, frames);
  player.command({ kind: 'play', id: 'old', frame: start });
  const before = run(player, 10, 0);
  player.command({ kind: 'switch', id: 'new' });
  // The new song renders from its start: while it is not yet where the
  // old one plays, the old one plays on.
  handOver(player, 'new', edited, 0, ChunkFrames);
  const meanwhile = run(player, 10, 10 * Quantum);
  handOver(player, 'new', edited, ChunkFrames, frames);
  const after = run(player, 10, 20 * Quantum);
  const switchedAt = start + 20 * Quantum;
  assertWords(before, framesOf(old, range(start, start + 10 * Quantum)), 'before the switch');
  assertWords(meanwhile, framesOf(old, range(start + 10 * Quantum, switchedAt)), 'while the new song renders');
  assertWords(after, framesOf(edited, range(switchedAt, switchedAt + 10 * Quantum)), 'after the switch');
  assert.deepStrictEqual(told.slice(1), [
    { kind: 'switched', id: 'new', contextFrame: 20 * Quantum, frame: switchedAt },
    { kind: 'at', contextFrame: 20 * Quantum, frame: switchedAt, id: 'new', moving: true },
  ]);
  // The old song is let go; a song forgotten before it takes over never does.
  assert.strictEqual(player.wordsOf('old', 0, 1), null);
  player.command({ kind: 'switch', id: 'third' });
  player.command({ kind: 'forget', id: 'third' });
  handOver(player, 'third', old, 0, frames);
  const later = switchedAt + 10 * Quantum;
  assertWords(run(player, 2, 30 * Quantum), framesOf(edited, range(later, later + 2 * Quantum)),
    'after a song that was forgotten');
});

test('the words the player holds are the song\'s where it has them, and none where it does not', () => {
  const words = wordsOf(77, 3 * ChunkFrames, (frame) => frame >= ChunkFrames && frame < 2 * ChunkFrames);
  const { player } = newPlayer();
  player.command({ kind: 'play', id: 'a', frame: 0 });
  handOver(player, 'a', words, 0, 2 * ChunkFrames);
  assertWords(player.wordsOf('a', 100, 2 * ChunkFrames), words.subarray(200, 4 * ChunkFrames), 'held');
  assert.strictEqual(player.wordsOf('a', 0, 2 * ChunkFrames + 1), null);
  assert.strictEqual(player.wordsOf('b', 0, 1), null);
});
