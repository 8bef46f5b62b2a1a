// The page's WebAssembly module under Node, without a browser: the words it
// renders are bit for bit the program's, by the same path the page takes
// (web/module/module-calls.js), and every fresh instance gives them again,
// whole or tile by tile; an engine without SIMD is told that the module
// needs it; its reader, which renders nothing, says what the renders say of
// a song; what it gives for the page's picture, the player, the WAV file
// and the marks of what sounds agrees with the words and the text; and its
// MIDI file is wave-export's.
//
// usage: node module_test.js --page DIR --digest HEX --songs DIR --song-digests FILE --export FILE
//   --page: the built page (wave.js, wave.wasm, module-calls.js); --digest: the
//   SHA-256 of the program's PCM; --songs: the example songs; --song-digests:
//   the table of their PCM digests that the native tests pin; --export:
//   wave-export, built natively.
'use strict';

const assert = require('node:assert');
const childProcess = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    throw new Error('usage: module_test.js --page DIR --digest HEX --songs DIR --song-digests FILE --export FILE '
      + `(missing ${name})`);
  }
  return process.argv[at + 1];
}

const pageDir = path.resolve(option('--page'));
const goldenDigest = option('--digest');
const songsDir = path.resolve(option('--songs'));
const exportTool = option('--export');
const songDigests = new Map(fs.readFileSync(option('--song-digests'), 'utf8').split('\n')
  .filter((line) => line.trim() !== '' && !line.startsWith('#'))
  .map((line) => line.trim().split(/\s+/)));
const createWaveModule = require(path.join(pageDir, 'wave.js'));
const { prepareRender, renderPiece, renderSong, startSongChecker, SongProblem } = require(path.join(pageDir, 'module-calls.js'));
// The bytes are handed over, as the page's worker does: the module's own
// loader would try to fetch a path under Node.
const wasmBinary = fs.readFileSync(path.join(pageDir, 'wave.wasm'));

function sha256(bytes) {
  return crypto.createHash('sha256').update(bytes).digest('hex');
}

async function renderFreshInstance() {
  const lines = [];
  const piece = await renderPiece(createWaveModule, wasmBinary, (line) => lines.push(line));
  return { piece, lines };
}

test('the words have the digest of the program\'s PCM, in the program\'s format', async () => {
  const { piece, lines } = await renderFreshInstance();
  assert.strictEqual(piece.words.length, 15876000);
  assert.strictEqual(piece.channels, 2);
  assert.strictEqual(piece.frameRate, 22050);
  assert.strictEqual(piece.frames, 3969000);
  assert.strictEqual(sha256(piece.words), goldenDigest);
  assert.strictEqual(lines.length, 8, lines.join('\n'));
  assert.strictEqual(piece.caption, 'Wave');
  assert.strictEqual(piece.noticeBytes.length, 76);
});

test('every fresh instance renders the same words', async () => {
  const first = await renderFreshInstance();
  const second = await renderFreshInstance();
  assert.strictEqual(sha256(second.piece.words), sha256(first.piece.words));
});

test('an instance started ahead renders the same words, and only once', async () => {
  const prepared = await prepareRender(createWaveModule, wasmBinary);
  assert.strictEqual(sha256(prepared.renderPiece(() => {}).words), goldenDigest);
  assert.throws(() => prepared.renderPiece(() => {}), /renders once/);
});

test('a module that cannot start is reported, not left hanging', async () => {
  const broken = Buffer.from('not a WebAssembly module');
  await assert.rejects(renderPiece(createWaveModule, broken, () => {}),
    /The WebAssembly module could not start/);
});

test('an engine without SIMD is told that the module needs it', async (t) => {
  // Such an engine validates no module that holds a SIMD instruction, and
  // cannot compile the page's.
  t.mock.method(WebAssembly, 'validate', () => false);
  const withoutSimd = Buffer.from('a module that this engine cannot compile');
  // Each started only when it is awaited: a second refusal that came while
  // the first was awaited would be one that nothing handles.
  const starts = [() => renderPiece(createWaveModule, withoutSimd, () => {}),
    () => startSongChecker(createWaveModule, withoutSimd)];
  for (const start of starts) {
    await assert.rejects(start, /^Error: This browser's WebAssembly has no SIMD, which the page's module needs: /);
  }
});

test('every example song renders to the digest the native tests pin for it', async () => {
  const names = fs.readdirSync(songsDir).filter((name) => name.endsWith('.toml')).sort();
  assert.deepStrictEqual(names, [...songDigests.keys()].sort());
  for (const name of names) {
    const text = fs.readFileSync(path.join(songsDir, name), 'utf8');
    const lines = [];
    const song = await renderSong(createWaveModule, wasmBinary, text, name, (line) => lines.push(line));
    assert.strictEqual(sha256(song.words), songDigests.get(name), name);
    assert.strictEqual(lines[0], 'SND_UNIT_NUM = 1440', name);
  }
});

const BadSong = '[[render]]\nchannel = 2\nmix = 0.1\nleft = 1\nright = 1\nsteps = "C4 H4"\n';

// The reports of a song as fields: its fault, or its warnings, each with
// the song's name, its line and column, and its message alone.
const ReportCases = [
  { name: 'a damaged song', text: BadSong,
    problem: { file: 'bad.toml', line: 6, column: 13, message: /^there is no note H: /, isError: true },
    warnings: [], tracks: [] },
  { name: 'a song with a warning', text: BadSong.replace('channel = 2', 'channel = 17').replace('C4 H4', '.'),
    problem: null,
    warnings: [{ file: 'bad.toml', line: 2, column: 11, message: /channel 17 is above 16/, isError: false }],
    tracks: [{ channel: 17, steps: [127] }] },
  { name: 'a clean song', text: BadSong.replace('H4', 'E4 -'), problem: null, warnings: [],
    tracks: [{ channel: 2, steps: [60, 64, 0] }] },
  { name: 'a song without renders', text: 'title = "no renders"\n',
    problem: { file: 'bad.toml', line: 1, column: 1, message: /^no renders: /, isError: true },
    warnings: [], tracks: [] },
  { name: 'a fault after a byte-order mark', text: '\uFEFF[[render]]\nchannel = 2\nmix = 0,1\n',
    problem: { file: 'bad.toml', line: 3, column: 8, message: /^write a decimal with a point/, isError: true },
    warnings: [], tracks: [] },
];

function assertReport(report, expected, what) {
  const { message, ...place } = expected;
  assert.deepStrictEqual({ ...report, message: undefined }, { ...place, message: undefined }, what);
  assert.match(report.message, message, what);
}

test('the reader reports a fault or warnings as fields, as often as it is asked in one instance', async () => {
  const { block, check } = await startSongChecker(createWaveModule, wasmBinary);
  assert.deepStrictEqual(block, { channels: 2, frames: 3969000, frameRate: 22050 });
  for (const { name, text, problem, warnings, tracks } of ReportCases) {
    for (let again = 0; again < 2; again += 1) {
      const result = check(text, 'bad.toml');
      if (problem) {
        assertReport(result.problem, problem, name);
      } else {
        assert.strictEqual(result.problem, null, name);
      }
      assert.strictEqual(result.warnings.length, warnings.length, name);
      result.warnings.forEach((warning, at) => assertReport(warning, warnings[at], name));
      assert.deepStrictEqual(result.tracks.map(({ channel, steps }) => ({ channel, steps: [...steps] })), tracks, name);
    }
  }
});

test('a render reports what the reader alone reports, and a refused song renders nothing', async () => {
  const { check } = await startSongChecker(createWaveModule, wasmBinary);
  for (const { name, text } of ReportCases) {
    const { problem, warnings } = check(text, 'bad.toml');
    const lines = [];
    const rendering = renderSong(createWaveModule, wasmBinary, text, 'bad.toml', (line) => lines.push(line));
    if (problem) {
      await assert.rejects(rendering, (error) => error instanceof SongProblem
        && assert.deepStrictEqual(error.report, problem, name) === undefined && error.message === problem.message);
      assert.deepStrictEqual(lines, [], name);
    } else {
      assert.deepStrictEqual((await rendering).warnings, warnings, name);
    }
  }
});

test('a render gives its tracks, its audible length and the header of its WAV file', async () => {
  const piece = await renderPiece(createWaveModule, wasmBinary, () => {});
  assert.deepStrictEqual(piece.tracks.map(({ channel }) => channel), [2, 2, 2, 3, 1, 10, 11]);
  assert.deepStrictEqual(piece.tracks.map(({ steps }) => steps.length), [512, 512, 512, 512, 512, 512, 512]);
  const song = await renderSong(createWaveModule, wasmBinary, BadSong.replace('H4', 'E4 -'), 'ok.toml', () => {});
  for (const sound of [piece, song]) {
    const frames = sound.words.length / 4;
    const audible = sound.audibleFrames;
    assert.ok(audible > 0 && audible < frames, `${audible}`);
    const words = new Int16Array(sound.words.buffer);
    assert.ok(words[2 * audible - 1] !== 0 || words[2 * audible - 2] !== 0);
    assert.ok(words.subarray(2 * audible).every((word) => word === 0));
    assert.ok(sound.peak.magnitude > 0 && sound.peak.magnitude < 1, `${sound.peak.magnitude}`);
    assert.ok(sound.peak.frame >= 0 && sound.peak.frame < audible);
    // RIFF, the whole block's length, WAVE; the data chunk's length last.
    const header = Buffer.from(sound.wavHeader);
    assert.strictEqual(header.toString('latin1', 0, 4), 'RIFF');
    assert.strictEqual(header.readUInt32LE(4), header.length - 8 + sound.words.length);
    assert.strictEqual(header.toString('latin1', 8, 12), 'WAVE');
    assert.strictEqual(header.toString('latin1', header.length - 8, header.length - 4), 'data');
    assert.strictEqual(header.readUInt32LE(header.length - 4), sound.words.length);
  }
  assert.ok(song.audibleFrames < piece.audibleFrames);
});

test('a render whose mix wraps carries the module\'s warning, and one that does not carries none', async () => {
  const loud = '[[render]]\nchannel = 2\nmix = 1.0\nleft = 1\nright = 1\nsteps = "C4 E4 G4"\n';
  const cases = [
    { text: loud.replace('channel = 2', 'channel = 3') + loud,
      warning: 'warning: the mix reaches 1.80 times full scale at 0.25 s, most of it from tracks 1 (0.90) and 2 '
        + '(0.89); beyond 1.0 its 16-bit words wrap around to the other sign: multiply every mix gain by 0.55 or less' },
    { text: BadSong.replace('H4', 'E4 -'), warning: '' },
  ];
  for (const { text, warning } of cases) {
    const song = await renderSong(createWaveModule, wasmBinary, text, 'loud.toml', () => {});
    assert.strictEqual(song.wrapWarning, warning);
  }
});

// Every tile of a render in time order, and what the render gave at the end.
function renderTileByTile(stream) {
  const tiles = [];
  let frames = 0;
  while (frames < stream.sound.frames) {
    frames = stream.next();
    tiles.push(frames);
  }
  return { tiles, done: stream.done() };
}

test('a render in tiles gives the words of the whole render, its first tile long before the block ends', async () => {
  const names = fs.readdirSync(songsDir).filter((name) => name.endsWith('.toml')).sort();
  for (const name of [null, ...names]) {
    const text = name && fs.readFileSync(path.join(songsDir, name), 'utf8');
    const lines = [];
    const prepared = await prepareRender(createWaveModule, wasmBinary);
    const stream = name ? prepared.streamSong(text, name, (line) => lines.push(line))
      : prepared.streamPiece((line) => lines.push(line));
    // The progress lines come as the render begins, before any tile.
    assert.strictEqual(lines[0], 'SND_UNIT_NUM = 1440', name);
    const { tiles, done } = renderTileByTile(stream);
    const whole = name ? await renderSong(createWaveModule, wasmBinary, text, name, () => {})
      : await renderPiece(createWaveModule, wasmBinary, () => {});
    const words = Buffer.from(done.words.buffer, done.words.byteOffset, done.words.byteLength);
    assert.strictEqual(sha256(words), name ? songDigests.get(name) : goldenDigest, name);
    assert.ok(tiles[0] > 0 && tiles[0] <= 4096, `${name}: a first tile of ${tiles[0]} frames`);
    assert.ok(tiles.every((frames, at) => at === 0 || frames > tiles[at - 1]), name);
    assert.deepStrictEqual(stream.sound.tracks, whole.tracks, name);
    assert.deepStrictEqual(stream.sound.unitStarts, whole.unitStarts, name);
    assert.deepStrictEqual({ ...done, words: undefined }, {
      audibleFrames: whole.audibleFrames, peak: whole.peak, wrapWarning: whole.wrapWarning, words: undefined,
      wavHeader: whole.wavHeader, audibleWavHeader: whole.audibleWavHeader,
    }, name);
  }
});

test('a song refused before its render in tiles renders nothing', async () => {
  const prepared = await prepareRender(createWaveModule, wasmBinary);
  const lines = [];
  assert.throws(() => prepared.streamSong(BadSong, 'bad.toml', (line) => lines.push(line)),
    (error) => error instanceof SongProblem && error.report.line === 6 && error.report.column === 13);
  assert.deepStrictEqual(lines, []);
});

// A song of one render on channel 1, with `keys` before it.
const songWith = (keys, steps) => `${keys}[[render]]\nchannel = 1\nmix = 0.1\nleft = 1\nright = 1\n`
  + `steps = "${steps}"\n`;

test('each unit starts where the song\'s tempo and swing put it, and a track holds what fits at them', async () => {
  const { check } = await startSongChecker(createWaveModule, wasmBinary);
  const cases = [
    // [keys, the frames of a pair of units, those of its first, units that fit]
    ['', 5512, 2756, 1440],
    ['tempo = 100\n', 6616, 3308, 1199],
    ['tempo = 100\nswing = 0.6\n', 6616, 3970, 1199],
    ['tempo = 300\n', 2206, 1103, 3598],
  ];
  for (const [keys, pair, first, fit] of cases) {
    const { unitStarts, tracks, problem } = check(songWith(keys, `( C4 )*${fit}`), 'time.toml');
    assert.strictEqual(problem, null, keys);
    assert.strictEqual(unitStarts.length, fit + 1, keys);
    assert.strictEqual(tracks[0].steps.length, fit, keys);
    for (const unit of [0, 1, 2, 3, fit - 1, fit]) {
      assert.strictEqual(unitStarts[unit], Math.floor(unit / 2) * pair + (unit % 2) * first, `${keys}unit ${unit}`);
    }
    assert.ok(unitStarts[fit] <= 3969000, keys);
  }
});

// The song of the marks: a repeat, a pattern's use, a chord held, a rest,
// and a track that is muted.
const MarkedSong = '[patterns]\nriff = "D4 E4"\n'
  + '[[render]]\nchannel = 1\nmix = 0.1\nleft = 1\nright = 1\nsteps = "( C4 - )*2 @riff C4+E4+G4 - . G4"\n'
  + '[[render]]\nchannel = 2\nmix = 0.1\nleft = 1\nright = 1\nmute = true\nsteps = "A4 A4 A4"\n';

// The text of `text` between two places ({line, column}, from 1).
function textBetween(text, [beginLine, beginColumn, endLine, endColumn]) {
  const lines = text.split('\n');
  const offset = (line, column) => lines.slice(0, line - 1).reduce((sum, each) => sum + each.length + 1, 0)
    + column - 1;
  return text.slice(offset(beginLine, beginColumn), offset(endLine, endColumn));
}

test('the tokens that sound at each unit: through a repeat, a pattern\'s use and a hold, a chord whole', async () => {
  const prepared = await prepareRender(createWaveModule, wasmBinary);
  const stream = prepared.streamSong(MarkedSong, 'marks.toml', () => {});
  const rows = stream.soundingTokens(0, 12);
  const heard = new Map();
  for (let at = 0; at < rows.length; at += 6) {
    const [unit, track] = rows.subarray(at, at + 2);
    const place = [...rows.subarray(at + 2, at + 6)];
    assert.strictEqual(track, 0, 'the muted track sounds');
    heard.set(unit, [...(heard.get(unit) ?? []), `${place[0]}:${place[1]} ${textBetween(MarkedSong, place)}`]);
  }
  const steps = (column, token) => `8:${column} ${token}`;
  assert.deepStrictEqual(Object.fromEntries(heard), {
    0: [steps(12, 'C4')], 1: [steps(12, 'C4')], 2: [steps(12, 'C4')], 3: [steps(12, 'C4')],
    4: [steps(21, '@riff'), '2:9 D4'], 5: [steps(21, '@riff'), '2:12 E4'],
    6: [steps(27, 'C4+E4+G4')], 7: [steps(27, 'C4+E4+G4')], 9: [steps(40, 'G4')],
  });
  // Asked from a unit inside a held note, the note's token still sounds.
  assert.deepStrictEqual([...stream.soundingTokens(7, 1)], [7, 0, 8, 27, 8, 35]);
  assert.strictEqual(stream.soundingTokens(10, 5).length, 0);
});

test('the units that a stretch of the text makes the first time it plays', async () => {
  const { stretchOf } = await startSongChecker(createWaveModule, wasmBinary);
  const at = (line, column) => ({ line, column });
  const cases = [
    // [what, begin, end, {first, end}]
    ['a caret on the repeated C4', at(8, 13), at(8, 13), { first: 0, end: 1 }],
    ['the hold after it, in the repeat\'s first time', at(8, 15), at(8, 16), { first: 1, end: 2 }],
    ['the repeat whole', at(8, 10), at(8, 20), { first: 0, end: 4 }],
    ['a token in the pattern\'s text, at its use', at(2, 12), at(2, 14), { first: 5, end: 6 }],
    ['from the use to the chord', at(8, 21), at(8, 30), { first: 4, end: 7 }],
    ['the rest and the note after it', at(8, 38), at(8, 42), { first: 8, end: 10 }],
    ['a key outside the steps', at(4, 1), at(4, 8), { first: 0, end: 0 }],
  ];
  for (const [what, begin, end, units] of cases) {
    assert.deepStrictEqual(stretchOf(MarkedSong, 'marks.toml', begin, end), units, what);
  }
  assert.ok(stretchOf(BadSong, 'bad.toml', at(1, 1), at(1, 2)).problem);
});

test('the song\'s MIDI file is the one wave-export writes', async (t) => {
  const { midiOf } = await startSongChecker(createWaveModule, wasmBinary);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'wave-midi.'));
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));
  const names = fs.readdirSync(songsDir).filter((name) => name.endsWith('.toml')).sort();
  for (const name of names) {
    const file = path.join(work, `${name}.mid`);
    childProcess.execFileSync(exportTool, ['--song', path.join(songsDir, name), file], { stdio: 'ignore' });
    const midi = midiOf(fs.readFileSync(path.join(songsDir, name), 'utf8'), name);
    assert.ok(Buffer.from(midi.bytes).equals(fs.readFileSync(file)), name);
  }
  assert.strictEqual(midiOf(BadSong, 'bad.toml').problem.line, 6);
});
