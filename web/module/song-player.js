// The player of the songs the page renders in tiles, inside Web Audio: a
// song's samples come in as the render worker makes them, in chunks of
// ChunkFrames frames, straight from the worker through a port of its own;
// the page says what to play. It plays at the songs' own frame rate, the
// context running at 22,050 frames a second, so that every frame put out is
// a frame of the song: each word w as w / 32768, the render worker's
// samples as they came. From one quantum to the next it plays on without a
// gap, also where a loop goes round, a seek jumps, or another song takes
// over at the frame playing.
//
// A classic script, for three hosts: the audio worklet (registered below as
// 'song-player'), the page itself where the browser has no audio worklet
// (bundled, and run by a script processor), and the tests under Node.
//
// From a song's port: {kind: 'chunk', index, left, right}, the frames from
// index * ChunkFrames on, each side a Float32Array (only chunks that sound
// are sent); {kind: 'rendered', frames}, every frame before `frames` is
// rendered, those of chunks not sent silent; {kind: 'done', audibleFrames},
// the block is rendered and its sound ends before audibleFrames.
//
// From the page: {kind: 'song', id, port} a song to come; {kind: 'play',
// id, frame} plays it from `frame`, once rendered there; {kind: 'switch',
// id} plays song `id` instead, from the frame playing, as soon as it is
// rendered a quantum past it; {kind: 'forget', id}; {kind: 'seek', frame};
// {kind: 'loop', from, to} plays the frames from `from` up to `to` over and
// over (going there at once from outside them), {kind: 'loop', from: null}
// plays on; {kind: 'stop'}; {kind: 'words', ask, id, from, to}, what the
// player holds of song `id` there, as words, and how many of its frames it
// holds in chunks, for a look from the tests.
//
// To the page: {kind: 'at', contextFrame, frame, id, moving}: from the
// context's frame `contextFrame` on, the output plays song `id` from its
// frame `frame` on (moving), or waits there for the render (not moving);
// {kind: 'switched', id, contextFrame, frame}; {kind: 'ended',
// contextFrame}; {kind: 'words', ask, words, held}: words an Int16Array,
// null where the player does not have them all, held the frames of the
// chunks it holds.
'use strict';

// Frames of a chunk: the render worker's tiles are cut into chunks of this
// size, so that a frame's chunk is found by a division.
const ChunkFrames = 2048;

class SongPlayer {
  // post(message) hears what the player tells the page.
  constructor(post) {
    this.post = post;
    this.songs = new Map();
    this.current = null;
    this.pending = null;
    this.frame = 0;
    this.loop = null;
    this.moving = false;
    this.nextContextFrame = null;
  }

  // The song `id`, made when it is first named.
  song(id) {
    let song = this.songs.get(id);
    if (!song) {
      song = { id, chunks: [], rendered: 0, end: Infinity };
      this.songs.set(id, song);
    }
    return song;
  }

  // What song `id`'s port brings.
  receive(id, data) {
    const song = this.songs.get(id);
    if (!song) {
      return;
    }
    if (data.kind === 'chunk') {
      song.chunks[data.index] = data;
    } else if (data.kind === 'rendered') {
      song.rendered = Math.max(song.rendered, data.frames);
    } else if (data.kind === 'done') {
      song.end = data.audibleFrames;
    }
  }

  // What the page says.
  command(data) {
    switch (data.kind) {
      case 'play':
        this.current = this.song(data.id);
        this.pending = null;
        this.jump(data.frame);
        break;
      case 'switch':
        this.pending = this.song(data.id);
        break;
      case 'forget':
        if (this.pending?.id === data.id) {
          this.pending = null;
        }
        if (this.current?.id !== data.id) {
          this.songs.delete(data.id);
        }
        break;
      case 'seek':
        this.jump(data.frame);
        break;
      case 'loop':
        this.loop = data.from === null || !(data.to > data.from) ? null : { from: data.from, to: data.to };
        if (this.loop && (this.frame < this.loop.from || this.frame >= this.loop.to)) {
          this.jump(this.loop.from);
        }
        break;
      case 'stop':
        this.current = null;
        this.pending = null;
        this.songs.clear();
        break;
      case 'words':
        this.post({ kind: 'words', ask: data.ask, words: this.wordsOf(data.id, data.from, data.to),
          held: this.heldFrames(data.id) });
        break;
      default:
        break;
    }
  }

  // Goes on from `frame`; the next quantum tells where it plays.
  jump(frame) {
    this.frame = Math.max(0, Math.floor(frame));
    this.moving = null;
  }

  // Whether `song` is rendered from `from` to `to`.
  static rendered(song, from, to) {
    return song.rendered >= to || from >= song.end;
  }

  // Tells where the output plays from the context's frame `contextFrame`.
  tellWhere(contextFrame, moving) {
    if (this.moving !== moving) {
      this.moving = moving;
      this.post({ kind: 'at', contextFrame, frame: this.frame, id: this.current.id, moving });
    }
  }

  // Fills the output's `left` and `right` (Float32Arrays of one length),
  // whose first frame the context plays at its frame `contextFrame`.
  process(left, right, contextFrame) {
    const frames = left.length;
    // A browser may leave out a quantum, its frames put out by no one:
    // where the output plays is told again.
    if (contextFrame !== this.nextContextFrame) {
      this.moving = null;
    }
    this.nextContextFrame = contextFrame + frames;
    const song = this.current;
    if (!song) {
      left.fill(0);
      right.fill(0);
      return;
    }
    if (this.pending && SongPlayer.rendered(this.pending, this.frame, this.frame + frames)) {
      this.current = this.pending;
      this.pending = null;
      this.songs.delete(song.id);
      this.post({ kind: 'switched', id: this.current.id, contextFrame, frame: this.frame });
      this.moving = null;
      this.process(left, right, contextFrame);
      return;
    }
    let at = 0;
    while (at < frames) {
      if (this.loop && this.frame >= this.loop.to) {
        this.jump(this.loop.from);
      }
      if (!this.loop && this.frame >= song.end) {
        left.fill(0, at);
        right.fill(0, at);
        this.post({ kind: 'ended', contextFrame: contextFrame + at });
        this.current = null;
        return;
      }
      if (this.frame >= song.rendered && this.frame < song.end) {
        this.tellWhere(contextFrame + at, false);
        left.fill(0, at);
        right.fill(0, at);
        return;
      }
      this.tellWhere(contextFrame + at, true);
      at += this.copy(song, left, right, at, frames);
    }
  }

  // Copies what follows the frame playing into the output from `at`, up to
  // the end of its chunk, the output's, the loop's, the song's or what is
  // rendered, whichever comes first; returns the frames copied.
  copy(song, left, right, at, frames) {
    const index = Math.floor(this.frame / ChunkFrames);
    const inChunk = this.frame - index * ChunkFrames;
    const run = Math.max(1, Math.min(frames - at, ChunkFrames - inChunk, song.rendered - this.frame,
      this.loop ? this.loop.to - this.frame : song.end - this.frame));
    const chunk = song.chunks[index];
    if (chunk && inChunk < chunk.left.length) {
      const end = Math.min(inChunk + run, chunk.left.length);
      left.set(chunk.left.subarray(inChunk, end), at);
      right.set(chunk.right.subarray(inChunk, end), at);
      left.fill(0, at + end - inChunk, at + run);
      right.fill(0, at + end - inChunk, at + run);
    } else {
      left.fill(0, at, at + run);
      right.fill(0, at, at + run);
    }
    this.frame += run;
    return run;
  }

  // The frames of the chunks of song `id` that the player holds.
  heldFrames(id) {
    return (this.songs.get(id)?.chunks ?? []).reduce((frames, chunk) => frames + (chunk ? chunk.left.length : 0), 0);
  }

  // The words of song `id`'s frames from `from` to `to`, interleaved left
  // then right, as the player holds them; null where it does not have them.
  wordsOf(id, from, to) {
    const song = this.songs.get(id);
    if (!song || song.rendered < to) {
      return null;
    }
    const words = new Int16Array(2 * (to - from));
    for (let frame = from; frame < to; frame += 1) {
      const chunk = song.chunks[Math.floor(frame / ChunkFrames)];
      const inChunk = frame % ChunkFrames;
      if (chunk && inChunk < chunk.left.length) {
        words[2 * (frame - from)] = chunk.left[inChunk] * 32768;
        words[2 * (frame - from) + 1] = chunk.right[inChunk] * 32768;
      }
    }
    return words;
  }
}

// The player wired to the page's port and to its songs' ports.
function connectPlayer(pagePort) {
  const player = new SongPlayer((message) => pagePort.postMessage(message));
  pagePort.onmessage = ({ data }) => {
    if (data.kind === 'song') {
      player.song(data.id);
      data.port.onmessage = (event) => player.receive(data.id, event.data);
    } else {
      player.command(data);
    }
  };
  return player;
}

if (typeof registerProcessor === 'function') {
  registerProcessor('song-player', class extends AudioWorkletProcessor {
    constructor() {
      super();
      this.player = connectPlayer(this.port);
    }

    process(inputs, outputs) {
      const [left, right] = outputs[0];
      this.player.process(left, right, currentFrame);
      return true;
    }
  });
}

if (typeof module === 'object' && module.exports) {
  module.exports = { ChunkFrames, SongPlayer, connectPlayer };
}
