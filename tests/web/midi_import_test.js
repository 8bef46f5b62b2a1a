// The page's module brings a MIDI file in as a song by the same code as
// wave-import, called as the page calls it (web/module/module-calls.js): for
// wave-export's file of each example song and for a damaged file, the
// module gives the text, the warnings and the fault, each with its byte,
// that the tool writes and says.
//
// usage: node midi_import_test.js --page DIR --import WAVE_IMPORT --export WAVE_EXPORT --songs DIR
'use strict';

const assert = require('node:assert');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    throw new Error(`usage: midi_import_test.js --page DIR --import FILE --export FILE --songs DIR (missing ${name})`);
  }
  return process.argv[at + 1];
}

const pageDir = path.resolve(option('--page'));
const importTool = option('--import');
const exportTool = option('--export');
const songsDir = path.resolve(option('--songs'));
const createWaveModule = require(path.join(pageDir, 'wave.js'));
// The import as the page calls it: the file's bytes and its name into the
// module's memory, then the song's text, or the fault, out of it.
const { importMidi } = require(path.join(pageDir, 'module-calls.js'));
const wasmBinary = fs.readFileSync(path.join(pageDir, 'wave.wasm'));

// The line the tool says of a finding, as the module gives it.
function toolLine(name, finding) {
  return `${name}: ${finding.offset < 0 ? '' : `byte ${finding.offset}: `}${finding.message}\n`;
}

function runTool(program, args, cwd) {
  return childProcess.spawnSync(program, args, { cwd, encoding: 'utf8' });
}

test('a MIDI file gives the module the song text, warnings and fault that wave-import gives', async () => {
  const instance = await createWaveModule({ wasmBinary, print: () => {}, printErr: () => {} });
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'midi-import-'));
  try {
    const songs = fs.readdirSync(songsDir).filter((name) => name.endsWith('.toml')).sort();
    assert.ok(songs.length > 2);
    const files = [];
    for (const song of songs) {
      const midi = `${path.basename(song, '.toml')}.mid`;
      assert.strictEqual(runTool(exportTool, ['--song', path.join(songsDir, song), midi], folder).status, 0);
      files.push(midi);
    }
    // A file that another program wrote, its tempo changing on the way, and
    // the same file cut short.
    const foreign = Buffer.from([
      ...Buffer.from('MThd'), 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
      ...Buffer.from('MTrk'), 0, 0, 0, 21,
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, // 120 beats a minute
      0x00, 0x90, 60, 100, 0x33, 60, 0,         // C4, a little long, ended by velocity 0
      0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, // 100 beats a minute
    ]);
    fs.writeFileSync(path.join(folder, 'foreign.mid'), foreign);
    fs.writeFileSync(path.join(folder, 'cut.mid'), foreign.subarray(0, 30));
    files.push('foreign.mid', 'cut.mid');
    for (const file of files) {
      const tool = runTool(importTool, [file], folder);
      const module = importMidi(instance, fs.readFileSync(path.join(folder, file)), file);
      assert.strictEqual(module.fault === undefined ? 0 : 2, tool.status, file);
      assert.strictEqual(module.text ?? '', tool.stdout, file);
      const findings = module.fault === undefined ? module.warnings : [module.fault];
      assert.strictEqual(findings.map((finding) => toolLine(file, finding)).join(''), tool.stderr, file);
    }
    assert.strictEqual(importMidi(instance, fs.readFileSync(path.join(folder, 'foreign.mid')), 'f.mid').warnings.length, 2);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
