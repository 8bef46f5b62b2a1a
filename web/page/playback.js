// The words of the program's piece played through Web Audio, as the
// program plays them: one AudioBuffer of the whole block at the piece's own
// frame rate, which the browser resamples for its output, played once by
// one source. The buffer holds each word w as w / 32768, which is exact in
// single precision, so the words can be read back from it unchanged; the
// render's worker has prepared each channel's samples so.

// An empty buffer for the block that every render gives (block:
// {channels, frames, frameRate}), made while the render runs, so that only
// the copy of the samples is left for when they come; null while the block
// is not known.
export function bufferForBlock(context, block) {
  return block && context.createBuffer(block.channels, block.frames, block.frameRate);
}

// The seconds of a rendered sound's block ({frames, frameRate}).
export function blockSeconds(sound) {
  return sound.frames / sound.frameRate;
}

// Plays the sound. context: a running AudioContext. sound: {channels,
// frames, frameRate, channelData} from the render's worker. seconds: how
// much of it to play, from its start; all of it when undefined. buffer:
// from bufferForBlock, used when the sound fits it. The samples are copied
// a channel at a time, and between() is awaited after each but the last,
// so that the page's thread may do what waits meanwhile; when it resolves
// false, nothing plays and the result is null. Resolves to the playback,
// {context, buffer, source, startedAt, seconds}; its source's `ended`
// comes at the end. The playback also tells heardSeconds() and stop(ended)
// (heardSeconds and stopSound below).
export async function startSound(context, sound, seconds, buffer, between = async () => true) {
  if (!buffer || buffer.numberOfChannels !== sound.channels || buffer.length !== sound.frames
      || buffer.sampleRate !== sound.frameRate) {
    buffer = context.createBuffer(sound.channels, sound.frames, sound.frameRate);
  }
  for (let channel = 0; channel < sound.channels; channel += 1) {
    if (channel > 0 && !await between()) {
      return null;
    }
    buffer.copyToChannel(sound.channelData[channel], channel);
  }
  const source = context.createBufferSource();
  source.buffer = buffer;
  source.connect(context.destination);
  const startedAt = context.currentTime;
  if (seconds === undefined) {
    source.start(startedAt);
  } else {
    source.start(startedAt, 0, seconds);
  }
  const playback = { context, buffer, source, startedAt, seconds: seconds ?? buffer.duration };
  playback.heardSeconds = () => heardSeconds(playback);
  playback.stop = (ended) => stopSound(playback, ended);
  return playback;
}

// Seconds of the sound that have reached the output: 0 until it sounds, at
// most all of it.
export function heardSeconds(playback) {
  const { context } = playback;
  const now = context.getOutputTimestamp ? context.getOutputTimestamp().contextTime : context.currentTime;
  return Math.min(playback.seconds, Math.max(0, (now ?? context.currentTime) - playback.startedAt));
}

// Stops the sound at once, unless it has ended, and lets the output go; the
// context is closed.
export function stopSound(playback, ended = false) {
  if (!ended) {
    playback.source.stop();
  }
  playback.source.disconnect();
  return playback.context.close();
}
