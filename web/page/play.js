// Play: the editor's song rendered in time order in a worker, each tile
// handed to the song player as soon as it is rendered, so that the sound
// starts with the first tile, and only the frames that sound are handed
// over; the playhead, the time played and the marks of what sounds follow
// the sound. Play (or Ctrl-Enter) while a song plays renders the editor's
// song again and switches to it at the frame playing, without a gap: from
// there on, what is heard is the new song's words at those frames. A song
// with a problem leaves the one that plays playing, and says why. At the
// sound's end, or at Stop, the page is back at its start.

import { element, nextTask, page, say, saysAProblem, SongFrameRate } from './page.js';
import {
  beginRender, canStartARender, fail, followTheSound, keepRender, logLine, nowPlaying, renderIn, soundForStream, stop,
} from './page-states.js';
import { problemTold } from './checks.js';
import { loopFrames, showTheLoop, startFrame } from './loop.js';
import { clockText } from './picture.js';
import { startRender } from './render-workers.js';
import { problemInWords, reportLine } from './reports.js';
import { followSound, markTheRollAgain, soundAt, tokensHeard } from './sounding.js';
import { openStream } from './stream-sound.js';

const progress = element('progress');

// The songs rendered for Play, to name each one.
let songsRendered = 0;

// The session of a Play, from its first song to the page's next start:
// the stream, the song that plays and the one about to take over. A song:
// {id, text, name, tracker, render, sound, lines, seconds, wrapWarning}.
let session = null;

// Lets go of `song`: its render worker, its tracker.
function letGo(song) {
  song.render?.terminate();
  song.tracker.forget();
}

// The song's lines into the log, its own from the start.
function showLines(song) {
  progress.textContent = song.lines.map((line) => `${line}\n`).join('');
}

// Renders the editor's song in time order for the session, handing its
// tiles to the player through song.playerPort's other end; `on` hears its
// began(sound), finished(), refused(problem) and failed(message).
function renderSong(on) {
  const id = `song-${songsRendered += 1}`;
  const tracker = page.editor.track();
  const channel = new MessageChannel();
  const song = { id, text: tracker.text, name: page.songName, tracker, render: null, sound: null, lines: [],
    seconds: null, wrapWarning: '', playerPort: channel.port1 };
  song.ask = (message) => song.render?.post(message);
  const port = channel.port2;
  song.render = startRender({ kind: 'stream', text: song.text, name: song.name, port }, {
    progress: ({ line }) => {
      song.lines.push(line);
      if (session?.playing === song) {
        logLine(line);
      }
    },
    refused: ({ problem }) => on.refused(problem),
    failed: ({ message }) => on.failed(message),
    began: ({ sound }) => {
      song.sound = sound;
      for (const warning of sound.warnings) {
        song.lines.push(reportLine(warning));
        if (session?.playing === song) {
          logLine(reportLine(warning));
        }
      }
      on.began(sound);
    },
    finished: ({ audibleFrames, wrapWarning }) => {
      song.seconds = Math.max(1, audibleFrames) / song.sound.frameRate;
      song.wrapWarning = wrapWarning;
      if (wrapWarning) {
        song.lines.push(wrapWarning);
        if (session?.playing === song) {
          logLine(wrapWarning);
        }
      }
      // The roll reaches to the end of the sound, its echoes' too.
      if (session?.playing === song && page.playback) {
        page.picture.show(song.sound.tracks, song.sound.frameRate, song.sound.unitStarts, song.seconds);
        showTheLoop();
        markTheRollAgain();
      }
      on.finished();
    },
    kept: (data) => {
      if (session?.playing === song) {
        keepRender(song.text, song.name, song.sound, data);
      }
      song.kept = data;
    },
    marks: (data) => tokensHeard(song, data),
  }, (message) => on.failed(message), [port]);
  return song;
}

// What the status line says of the song that plays.
function playingInWords(song) {
  const since = song.since === undefined ? '' : ` as edited, from ${clockText(song.since / SongFrameRate)}`;
  const length = song.seconds === null ? '' : `, ${clockText(song.seconds)} long`;
  const warning = song.wrapWarning ? ` ${song.wrapWarning}` : '';
  return `Playing the song${since}${length}.${warning}`;
}

// The song shown on the roll, with its loop, and followed by the marks.
function showSong(song) {
  page.picture.show(song.sound.tracks, song.sound.frameRate, song.sound.unitStarts, song.seconds ?? 0);
  showTheLoop();
  followSound(song);
}

// The page plays once the player has begun to play the session's first
// song and the page knows the song.
function startPlaying() {
  const { playing, stream } = session;
  if (!session.sounds || !playing.sound || page.state !== 'rendering') {
    return;
  }
  const playback = {
    context: stream.context,
    stream,
    get seconds() {
      return session?.playing.seconds ?? null;
    },
    heardSeconds: () => (stream.heardFrame()?.frame ?? 0) / SongFrameRate,
    onHeard: (seconds) => soundAt(Math.round(seconds * SongFrameRate)),
    stop: () => stream.close(),
  };
  nowPlaying(stream.context, playback);
  say(playingInWords(playing));
  nextTask().then(() => {
    if (page.playback === playback) {
      showSong(playing);
      followTheSound(playback);
    }
  });
}

// What the player of session `own` tells of where it plays.
function heard(own, telling) {
  if (session !== own) {
    return;
  }
  if (telling.kind === 'at' && telling.moving && !session.sounds) {
    session.sounds = true;
    // For a look at how long the page makes its user wait (bench/page_timing.py).
    performance.mark('wave-sound');
    startPlaying();
  } else if (telling.kind === 'switched' && session.next?.id === telling.id) {
    const old = session.playing;
    session.playing = session.next;
    session.next = null;
    letGo(old);
    const song = session.playing;
    showLines(song);
    if (song.kept) {
      keepRender(song.text, song.name, song.sound, song.kept);
    }
    song.since = telling.frame;
    showSong(song);
    say(playingInWords(song));
  } else if (telling.kind === 'ended' && page.playback) {
    stop('The song has ended.', true);
  }
}

// Renders the editor's song and switches to it at the frame playing.
function switchSong() {
  if (session.next) {
    session.stream.forget(session.next.id);
    letGo(session.next);
  }
  const leftOut = (why) => {
    const song = session?.next;
    if (song && song === next) {
      session.stream.forget(song.id);
      letGo(song);
      session.next = null;
      say(`${why} The song before it plays on.`, true);
    }
  };
  const next = renderSong({
    began: () => {},
    finished: () => {
      if (session.playing === next && !saysAProblem()) {
        say(playingInWords(next));
      }
    },
    refused: (problem) => {
      leftOut(`The edited song cannot play: ${problemInWords(problem)}.`);
      problemTold(problem);
    },
    failed: (message) => leftOut(message),
  });
  session.next = next;
  session.stream.addSong(next.id, next.playerPort);
  session.stream.switchTo(next.id);
  say('Rendering the edited song, to play it from where the song is…');
}

// Renders and plays the editor's song; while a song plays, switches to it.
export function playSong() {
  if (session && page.mode === 'song' && page.state === 'playing') {
    switchSong();
    return;
  }
  if (!canStartARender()) {
    return;
  }
  const fromFrame = startFrame();
  // The render is asked for first, so that the worker renders while the
  // sound's context and its player are made.
  const own = {
    stream: null,
    playing: null,
    next: null,
    sounds: false,
    terminate() {
      this.playing && letGo(this.playing);
      this.next && letGo(this.next);
      if (session === this) {
        session = null;
      }
    },
  };
  session = own;
  let context = null;
  const failed = (message) => (context ? fail(context, message) : say(message, true));
  own.playing = renderSong({
    began: startPlaying,
    finished: () => {
      if (page.state === 'playing' && !own.next && !saysAProblem()) {
        say(playingInWords(own.playing));
      }
    },
    refused: (problem) => failed(`The song cannot play: ${problemInWords(problem)}`),
    failed,
  });
  context = soundForStream();
  if (!context || context.sampleRate !== SongFrameRate) {
    context?.close();
    own.terminate();
    if (context) {
      say(`This browser cannot play sound at the song's ${SongFrameRate.toLocaleString('en')} frames a second.`, true);
    }
    return;
  }
  beginRender('song', 'Rendering the song…', context);
  const stream = openStream(context, (telling) => heard(own, telling), failed);
  own.stream = stream;
  page.song = {
    seek: (frame) => stream.seek(frame),
    loop: (from, to) => stream.loop(from, to),
    heardFrame: () => stream.heardFrame()?.frame ?? fromFrame,
    held: (from, to) => stream.words(own.playing.id, from, to),
    tellings: () => stream.tellings(),
  };
  renderIn(own);
  stream.addSong(own.playing.id, own.playing.playerPort);
  const frames = loopFrames();
  if (frames) {
    stream.loop(frames.from, frames.to);
  }
  stream.play(own.playing.id, fromFrame);
}
