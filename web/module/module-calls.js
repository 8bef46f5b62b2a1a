// The piece, or a song's text, from a fresh instance of the module: the
// library's own song model and renderer up to and including the PCM
// conversion, and the notice as the program holds it. Shared by the page's
// worker and by the tests under Node, so that both take the words by the
// same path. A classic script: the module's loader is one, and a worker
// loads both with importScripts.
'use strict';

// Bytes of a zero-terminated string in the module's memory, copied out.
function copyZeroTerminated(heap, address) {
  let end = address;
  while (heap[end] !== 0) {
    end += 1;
  }
  return heap.slice(address, end);
}

// Of a zero-terminated UTF-8 string in the module's memory, its text.
function textAt(instance, address) {
  return new TextDecoder().decode(copyZeroTerminated(instance.HEAPU8, address));
}

// A fresh instance of the module, whose static state is the program's start
// state. Its own complaints are gathered in `complaints`.
async function startInstance(createWaveModule, wasmBinary, onProgressLine, complaints) {
  return createWaveModule({ wasmBinary, print: onProgressLine, printErr: (line) => complaints.push(line) });
}

// The renders of what the instance last read or rendered, for a picture:
// [{channel, table, voice, heard, steps}]: table the track, from 1 as its
// [[render]] table is written, voice the render's voice there, from 1,
// heard whether it is mixed in; steps a Uint8Array of the step codes
// before the end (0 a hold, 127 a rest, any other a note number).
function tracksOf(instance) {
  const tracks = [];
  const count = instance._waveTrackCount();
  for (let index = 0; index < count; index += 1) {
    const address = instance._waveTrackSteps(index);
    tracks.push({
      channel: instance._waveTrackChannel(index),
      table: instance._waveTrackTable(index),
      voice: instance._waveTrackVoice(index),
      heard: instance._waveTrackHeard(index) !== 0,
      steps: instance.HEAPU8.slice(address, address + instance._waveTrackUnits(index)),
    });
  }
  return tracks;
}

// The first frame of each unit of what the instance last read or rendered,
// at its tempo and swing, and the frame after its last unit: an Int32Array
// of the units that fit in the block, plus one.
function unitStartsOf(instance) {
  const units = instance._waveUnitCount();
  const address = instance._waveUnitStarts();
  return new Int32Array(instance.HEAPU8.buffer.slice(address, address + 4 * (units + 1)));
}

// The 32-bit integers at `address` in the module's memory, copied out.
function int32sAt(instance, address, count) {
  return new Int32Array(instance.HEAPU8.buffer.slice(address, address + 4 * count));
}

// The block that every render gives, as the module says it: {channels,
// frames, frameRate}.
function blockOf(instance) {
  return {
    channels: instance._wavePcmChannels(),
    frames: instance._waveBlockFrames(),
    frameRate: instance._wavePcmFrameRate(),
  };
}

// What the module rendered, copied out of its memory: {words, channels,
// frames, frameRate, caption, noticeBytes, title, tracks, unitStarts,
// audibleFrames, peak, wrapWarning, wavHeader, audibleWavHeader}: title
// the song's ('' for the piece), wrapWarning the module's warning that the
// mix wraps ('' when it does not), the headers those of the WAV files of
// the whole block and of its audible frames.
function renderedSound(instance, address) {
  const bytes = 2 * instance._wavePcmSamples();
  // The memory may have grown during the render: look at it afresh.
  const heap = instance.HEAPU8;
  const header = instance._waveWavHeader();
  const wavHeader = heap.slice(header, header + instance._waveWavHeaderBytes());
  const audibleFrames = instance._waveAudibleFrames();
  instance._waveMakeWavHeader(audibleFrames);
  const audibleHeader = instance._waveWavHeader();
  return {
    words: heap.slice(address, address + bytes),
    ...blockOf(instance),
    caption: textAt(instance, instance._waveNoticeCaption()),
    noticeBytes: copyZeroTerminated(heap, instance._waveNoticeText()),
    title: textAt(instance, instance._waveSongTitle()),
    tracks: tracksOf(instance),
    unitStarts: unitStartsOf(instance),
    audibleFrames,
    peak: { magnitude: instance._waveMixPeak(), frame: instance._waveMixPeakFrame() },
    wrapWarning: textAt(instance, instance._waveWrapWarning()),
    wavHeader,
    audibleWavHeader: instance.HEAPU8.slice(audibleHeader, audibleHeader + instance._waveWavHeaderBytes()),
  };
}

// The bytes `bytes` and the name `name` in the instance's memory, handed to
// `read` (address, length, name's address), and freed after it.
function withBytesAndName(instance, bytes, name, read) {
  const nameBytes = new TextEncoder().encode(`${name}\0`);
  const address = instance._malloc(bytes.length + 1);
  const nameAddress = instance._malloc(nameBytes.length);
  instance.HEAPU8.set(bytes, address);
  instance.HEAPU8.set(nameBytes, nameAddress);
  try {
    return read(address, bytes.length, nameAddress);
  } finally {
    instance._free(address);
    instance._free(nameAddress);
  }
}

// The song's text and name in the instance's memory, handed to `read`
// (address, length, name's address), and freed after it.
function withSongText(instance, text, name, read) {
  return withBytesAndName(instance, new TextEncoder().encode(text), name, read);
}

// The module's entry `call` (text's address, length, name's address) on
// the song's text, which gives 0 for a song that the reader refuses:
// {value, reports}, what it gave and the song's reports (songReports);
// throws a SongProblem of the fault for a refused song.
function readOrRefuse(instance, text, name, call) {
  const value = withSongText(instance, text, name, call);
  const reports = songReports(instance);
  if (value === 0) {
    throw new SongProblem(reports[0]);
  }
  return { value, reports };
}

// The reports of the last song read or rendered, as the module hands them:
// each {file, line, column, message, isError}, line and column counting
// from 1 (0 when the report has no place), message what is wrong alone (a
// warning's beginning "warning: "). A refused song's one fault, or the
// warnings of a song that reads, in the order of the text.
function songReports(instance) {
  const reports = [];
  const count = instance._waveReportCount();
  for (let index = 0; index < count; index += 1) {
    reports.push({
      file: textAt(instance, instance._waveReportFile(index)),
      line: instance._waveReportLine(index),
      column: instance._waveReportColumn(index),
      message: textAt(instance, instance._waveReportMessage(index)),
      isError: instance._waveReportIsError(index) !== 0,
    });
  }
  return reports;
}

// A song that the reader refuses; `report` is its fault, as songReports
// gives it, and the message its words.
class SongProblem extends Error {
  constructor(report) {
    super(report.message);
    this.report = report;
  }
}

function complaintsSaid(complaints) {
  return complaints.length > 0 ? ` ${complaints.join(' ')}` : '';
}

// The smallest module that takes WebAssembly's 128-bit SIMD, which the
// page's module is built for: one function that makes a vector and drops it.
const SimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 3, 2, 1, 0,
  10, 23, 1, 21, 0, 253, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 26, 11]);

// Why an instance could not start, in words: an engine without SIMD cannot
// compile the module at all, and is told so.
function startFailure(error, complaints) {
  if (typeof WebAssembly === 'object' && !WebAssembly.validate(SimdProbe)) {
    return new Error('This browser\'s WebAssembly has no SIMD, which the page\'s module needs: '
      + 'any current Chrome, Edge, Firefox or Safari has it.');
  }
  return new Error(`The WebAssembly module could not start (${error.message || error}).${complaintsSaid(complaints)}`);
}

// A fresh instance of the module, started now, for one render to come, so
// that the render need not wait for it. createWaveModule: the module's
// factory (wave.js). wasmBinary: the bytes of wave.wasm. Resolves to
// {renderPiece(onProgressLine), renderSong(text, name, onProgressLine),
// streamPiece(onProgressLine), streamSong(text, name, onProgressLine)}, of
// which one may be called, once (the noise source goes on from where a
// render leaves it). The first two return what the functions of the same
// names below resolve to, or throw as they reject; the last two begin the
// render in time order and return it (renderInTiles), or throw a
// SongProblem for a song the reader refuses. Rejects with the module's own
// words when it cannot start.
async function prepareRender(createWaveModule, wasmBinary) {
  const complaints = [];
  let onLine = () => {};
  let instance;
  try {
    instance = await startInstance(createWaveModule, wasmBinary, (line) => onLine(line), complaints);
  } catch (error) {
    throw startFailure(error, complaints);
  }
  let used = false;
  const run = (onProgressLine, what, render) => {
    if (used) {
      throw new Error('An instance of the module renders once.');
    }
    used = true;
    onLine = onProgressLine;
    try {
      return render(instance);
    } catch (error) {
      if (error instanceof SongProblem) {
        throw error;
      }
      throw new Error(`The WebAssembly module could not render ${what} (${error.message || error}).`
        + complaintsSaid(complaints));
    }
  };
  return {
    streamPiece: (onProgressLine) => run(onProgressLine, 'the piece', (fresh) => {
      fresh._waveBeginPieceRender();
      return renderInTiles(fresh, [], complaints);
    }),
    streamSong: (text, name, onProgressLine) => run(onProgressLine, 'the song', (fresh) => {
      const { reports } = readOrRefuse(fresh, text, name, fresh._waveBeginSongRender);
      return renderInTiles(fresh, reports, complaints);
    }),
    renderPiece: (onProgressLine) => run(onProgressLine, 'the piece',
      (fresh) => renderedSound(fresh, fresh._waveRenderPcm())),
    renderSong: (text, name, onProgressLine) => run(onProgressLine, 'the song', (fresh) => {
      const { value, reports } = readOrRefuse(fresh, text, name, fresh._waveRenderSongPcm);
      const sound = renderedSound(fresh, value);
      sound.warnings = reports;
      return sound;
    }),
  };
}

// A render begun in time order in `instance`, handed out tile by tile:
// {sound, next(), words(from, to), done(), soundingTokens(first, count),
// stretchUnits(begin, end)}.
//   sound: what is known before the first tile, {channels, frames,
//     frameRate, title, tracks, unitStarts, warnings} (as renderedSound).
//   next(): renders the next tile; the frames from 0 to the number it
//     returns are final (the whole block, sound.frames, once it is done).
//   words(from, to): the words of the frames from `from` to `to`, final
//     ones, as an Int16Array that looks into the module's memory (valid
//     until the module is called again), frames interleaved left then right.
//   done(): once the block is done, {audibleFrames, peak, wrapWarning,
//     wavHeader, audibleWavHeader, words}: the headers of the WAV files of
//     the whole block and of its audible frames, words a view of the whole
//     block's as words(0, frames) gives.
//   soundingTokens(first, count): the tokens that sound at the units
//     `first` to `first + count - 1` (none for the piece), as an Int32Array
//     of rows of six: unit, track (from 0), and the token's place, the line
//     and column of its first character and those just after its last.
//   stretchUnits(begin, end): {first, end}, the units that the text from
//     `begin` to `end` ({line, column}, from 1) makes the first time it
//     plays; end 0 when it makes none.
function renderInTiles(instance, warnings, complaints) {
  const sound = {
    ...blockOf(instance),
    title: textAt(instance, instance._waveSongTitle()),
    tracks: tracksOf(instance),
    unitStarts: unitStartsOf(instance),
    warnings,
  };
  const calling = (what, call) => {
    try {
      return call();
    } catch (error) {
      throw new Error(`The WebAssembly module could not ${what} (${error.message || error}).`
        + complaintsSaid(complaints));
    }
  };
  const wordsAt = (from, to) => new Int16Array(instance.HEAPU8.buffer,
    instance._wavePcmWords() + 4 * from, 2 * (to - from));
  const header = () => {
    const address = instance._waveWavHeader();
    return instance.HEAPU8.slice(address, address + instance._waveWavHeaderBytes());
  };
  return {
    sound,
    next: () => calling('render the song', () => instance._waveRenderNextTile()),
    words: wordsAt,
    done() {
      const audibleFrames = instance._waveAudibleFrames();
      const wavHeader = header();
      instance._waveMakeWavHeader(audibleFrames);
      const audibleWavHeader = header();
      return {
        audibleFrames,
        peak: { magnitude: instance._waveMixPeak(), frame: instance._waveMixPeakFrame() },
        wrapWarning: textAt(instance, instance._waveWrapWarning()),
        wavHeader,
        audibleWavHeader,
        words: wordsAt(0, sound.frames),
      };
    },
    soundingTokens(first, count) {
      const rows = instance._waveFindSoundingTokens(first, count);
      return int32sAt(instance, instance._waveSoundingRows(), 6 * rows);
    },
    stretchUnits(begin, end) {
      const first = instance._waveFindStretchUnits(begin.line, begin.column, end.line, end.column);
      return { first, end: instance._waveStretchEndUnit() };
    },
  };
}

// The piece from a fresh instance. onProgressLine: called with each
// progress line, without its line feed, while the render runs.
// Resolves to {words, channels, frameRate, caption, noticeBytes, ...}
// (renderedSound): words is a Uint8Array of the 16-bit little-endian PCM,
// frames interleaved left then right; noticeBytes is the notice's text in
// code page 932. Rejects with the module's own words when it cannot start
// or render.
async function renderPiece(createWaveModule, wasmBinary, onProgressLine) {
  return (await prepareRender(createWaveModule, wasmBinary)).renderPiece(onProgressLine);
}

// The same for the song file text `text` (a string), named `name` in its
// messages. Resolves to what renderPiece gives, with `warnings`, the
// reader's warnings as songReports gives them. Rejects with a SongProblem
// when the reader refuses the song.
async function renderSong(createWaveModule, wasmBinary, text, name, onProgressLine) {
  return (await prepareRender(createWaveModule, wasmBinary)).renderSong(text, name, onProgressLine);
}

// A reader of songs that renders nothing: one instance of the module, kept
// for every check. Resolves to {block, check, midiOf, importMidi}: block
// the block the module renders (blockOf); check a function (text, name) ->
// {problem, warnings, title, tracks, unitStarts, frameRate}: problem the
// reader's fault or null, warnings its warnings (reports as songReports
// gives them), title the song's, tracks those of tracksOf (none when
// refused), unitStarts those of unitStartsOf, frameRate the frames a second
// they are rendered at; midiOf(text, name) the song's MIDI file as
// wave-export writes it, {title, bytes}, or {problem} for a song the reader
// refuses, {failed} for one that MIDI cannot hold; stretchOf(text, name,
// begin, end) the units {first, end} that the song's text makes from place
// `begin` to `end` ({line, column}, from 1) the first time it plays (end 0
// for none), or {problem}; importMidi(bytes, name) as importMidi below.
// Rejects as renderPiece does.
async function startSongChecker(createWaveModule, wasmBinary) {
  const complaints = [];
  let instance;
  try {
    instance = await startInstance(createWaveModule, wasmBinary, () => {}, complaints);
  } catch (error) {
    throw startFailure(error, complaints);
  }
  const block = blockOf(instance);
  const read = (text, name) => withSongText(instance, text, name,
    (textAddress, length, nameAddress) => instance._waveCheckSong(textAddress, length, nameAddress)) !== 0;
  const check = (text, name) => {
    const usable = read(text, name);
    const reports = songReports(instance);
    return {
      problem: usable ? null : reports[0],
      warnings: usable ? reports : [],
      title: textAt(instance, instance._waveSongTitle()),
      tracks: tracksOf(instance),
      unitStarts: unitStartsOf(instance),
      frameRate: block.frameRate,
    };
  };
  const midiOf = (text, name) => {
    if (!read(text, name)) {
      return { problem: songReports(instance)[0] };
    }
    const title = textAt(instance, instance._waveSongTitle());
    if (instance._waveMakeMidiFile() === 0) {
      return { failed: textAt(instance, instance._waveMidiProblem()) };
    }
    const address = instance._waveMidiFile();
    return { title, bytes: instance.HEAPU8.slice(address, address + instance._waveMidiFileBytes()) };
  };
  const stretchOf = (text, name, begin, end) => {
    if (!read(text, name)) {
      return { problem: songReports(instance)[0] };
    }
    const first = instance._waveFindStretchUnits(begin.line, begin.column, end.line, end.column);
    return { first, end: instance._waveStretchEndUnit() };
  };
  return { block, check, midiOf, stretchOf, importMidi: (bytes, name) => importMidi(instance, bytes, name) };
}

// The MIDI file `bytes` (a Uint8Array) brought in as a song through the
// instance's import entry, called `name` in the song's heading: {text,
// warnings} when it can be, warnings [{offset, message}] each at its byte
// (offset -1 for the whole file); else {fault: {offset, message}}. Reads
// nothing else, renders nothing.
function importMidi(instance, bytes, name) {
  return withBytesAndName(instance, bytes, name, (address, length, nameAddress) => {
    if (instance._waveImportMidi(address, length, nameAddress) !== 1) {
      return { fault: { offset: instance._waveImportFaultOffset(),
                        message: textAt(instance, instance._waveImportFaultMessage()) } };
    }
    const warnings = [];
    for (let index = 0; index < instance._waveImportWarningCount(); index += 1) {
      warnings.push({ offset: instance._waveImportWarningOffset(index),
                      message: textAt(instance, instance._waveImportWarningMessage(index)) });
    }
    return { text: textAt(instance, instance._waveImportedSong()), warnings };
  });
}

if (typeof module === 'object' && module.exports) {
  module.exports = { prepareRender, renderPiece, renderSong, startSongChecker, importMidi, SongProblem };
}
