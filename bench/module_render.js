// The web module's render of the built-in piece under Node, side by side with
// the native render of the same sources: rounds that take one of each in
// turn, so that a machine whose speed drifts slows both alike, and the
// median of each. The module renders in a fresh instance every round, as the
// page does for every Play, and is timed from the call to its words (the
// render and the conversion, with the audible length and the mix's peak,
// which take well under 1 %); the native one is BM_renderPieceAndConvert of
// the benchmarks (the render and the conversion). The first round, in which
// the engine still compiles the module's code in the background, is told
// apart and not counted.
//
// usage: node bench/module_render.js --page DIR [--native WAVE_BENCH] [--rounds N]
//   --page: the built page (wave.js, wave.wasm); --native: build/bench/wave_bench;
//   --rounds: how many rounds are counted (15).
'use strict';

// Each instance listens on the process for its own errors.
process.setMaxListeners(0);

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    if (fallback === undefined) {
      throw new Error(`usage: module_render.js --page DIR [--native WAVE_BENCH] [--rounds N] (missing ${name})`);
    }
    return fallback;
  }
  return process.argv[at + 1];
}

const pageDir = path.resolve(option('--page'));
const nativeBench = option('--native', null);
const rounds = Number(option('--rounds', '15'));
const createWaveModule = require(path.join(pageDir, 'wave.js'));
const wasmBinary = fs.readFileSync(path.join(pageDir, 'wave.wasm'));

async function moduleRenderMs() {
  const instance = await createWaveModule({ wasmBinary, print: () => {}, printErr: () => {} });
  const start = process.hrtime.bigint();
  instance._waveRenderPcm();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

function nativeRenderMs() {
  const run = spawnSync(nativeBench, ['--benchmark_filter=^BM_renderPieceAndConvert$', '--benchmark_min_time=0.3',
    '--benchmark_format=json'], { encoding: 'utf8' });
  if (run.status !== 0) {
    throw new Error(`${nativeBench} failed: ${run.stderr}`);
  }
  return JSON.parse(run.stdout).benchmarks[0].real_time;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

(async () => {
  const first = await moduleRenderMs();
  const module = [];
  const native = [];
  for (let round = 0; round < rounds; round += 1) {
    module.push(await moduleRenderMs());
    if (nativeBench) {
      native.push(nativeRenderMs());
    }
  }
  const spread = (values) => `(min ${Math.min(...values).toFixed(1)}, max ${Math.max(...values).toFixed(1)})`;
  console.log(`module, first render of the process: ${first.toFixed(1)} ms`);
  console.log(`module: median ${median(module).toFixed(1)} ms of ${rounds} ${spread(module)}`);
  if (nativeBench) {
    const ratios = module.map((time, round) => time / native[round]);
    console.log(`native: median ${median(native).toFixed(1)} ms of ${rounds} ${spread(native)}`);
    console.log(`module / native: ${(median(module) / median(native)).toFixed(2)} (median of the rounds' own: `
      + `${median(ratios).toFixed(2)})`);
  }
})();
