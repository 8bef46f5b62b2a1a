// The page's WebAssembly module under Node, without a browser: the words it
// renders are bit for bit the program's, by the same path the page takes
// (web/render.js), and every fresh instance gives them again.
//
// usage: node module_test.js --page DIR --digest HEX --songs DIR --song-digests FILE
//   --page: the built page (wave.js, wave.wasm, render.js); --digest: the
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
const { renderPiece, renderSong, SongProblem } = require(path.join(pageDir, 'render.js'));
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

test('a module that cannot start is reported, not left hanging', async () => {
  const broken = Buffer.from('not a WebAssembly module');
  await assert.rejects(renderPiece(createWaveModule, broken, () => {}),
    /The WebAssembly module could not render the piece/);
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

test('a song the reader refuses says where, and renders nothing', async () => {
  const lines = [];
  const refused = renderSong(createWaveModule, wasmBinary, '[[render]]\nchannel = 2\nmix = 0.1\nleft = 1\nright = 1\nsteps = "C4 H4"\n',
    'bad.toml', (line) => lines.push(line));
  await assert.rejects(refused, (error) => error instanceof SongProblem && /^bad\.toml:6:13: /.test(error.message));
  assert.deepStrictEqual(lines, []);
});

