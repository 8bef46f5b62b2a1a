// The page's WebAssembly module under Node, without a browser: the words it
// renders are bit for bit the program's, by the same path the page takes
// (web/module/module-calls.js), and every fresh instance gives them again; an
// engine without SIMD is told that the module needs it; its reader,
// which renders nothing, says what the renders say of a song; and what it
// gives for the page's picture, the player and the WAV file agrees with the
// words.
//
// usage: node module_test.js --page DIR --digest HEX --songs DIR --song-digests FILE
//   --page: the built page (wave.js, wave.wasm, module-calls.js); --digest: the
//   SHA-256 of the program's PCM; --songs: the example songs; --song-digests:
//   the table of their PCM digests that the native tests pin.
'use strict';

const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    throw new Error(`usage: module_test.js --page DIR --digest HEX --songs DIR --song-digests FILE (missing ${name})`);
  }
  return process.argv[at + 1];
}

const pageDir = path.resolve(option('--page'));
const goldenDigest = option('--digest');
const songsDir = path.resolve(option('--songs'));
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
  for (const start of [renderPiece(createWaveModule, withoutSimd, () => {}), startSongChecker(createWaveModule, withoutSimd)]) {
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
