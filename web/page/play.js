// Play: the editor's song rendered in a worker, the progress lines coming
// into the log, then played up to its last audible frame, with the
// playhead moving over the picture; at the sound's end, or at Stop, the
// page is back at its start.

import { nextTask, page, say } from './page.js';
import {
  beginRender, fail, followTheSound, keepRender, logLine, playWhenCopied, renderIn, soundForRender, stop,
  stopRenderWorker,
} from './page-states.js';
import { clockText } from './picture.js';
import { startRender } from './render-workers.js';
import { problemInWords, reportLine } from './reports.js';

// Renders and plays the editor's song.
export function playSong() {
  const ready = soundForRender();
  if (!ready) {
    return;
  }
  const { context, buffer } = ready;
  const text = page.editor.text();
  const name = page.songName;
  let rendered = null;
  beginRender('song', 'Rendering the song…', context);
  renderIn(startRender({ kind: 'song', text, name, channels: true }, {
    progress: ({ line }) => logLine(line),
    refused: ({ problem }) => fail(context, `The song cannot play: ${problemInWords(problem)}`),
    failed: ({ message }) => fail(context, message),
    rendered: async ({ sound }) => {
      rendered = sound;
      sound.warnings.forEach((warning) => logLine(reportLine(warning)));
      if (sound.wrapWarning) {
        logLine(sound.wrapWarning);
      }
      const seconds = Math.max(1, sound.audibleFrames) / sound.frameRate;
      const playback = await playWhenCopied(context, sound, seconds, buffer);
      if (!playback) {
        return;
      }
      page.state = 'playing';
      page.playback = playback;
      playback.source.addEventListener('ended', () => {
        if (page.playback === playback) {
          stop('The song has ended.', true);
        }
      });
      say(`Playing the song, ${clockText(seconds)} long.`);
      await nextTask();
      if (page.playback === playback) {
        page.picture.show(sound.tracks, sound.frameRate, seconds);
        followTheSound(playback);
      }
    },
    kept: (data) => {
      keepRender(text, name, rendered, data);
      stopRenderWorker();
    },
  }, (message) => fail(context, message)));
}
