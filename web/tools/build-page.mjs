// Bundles the page's script into the page's folder: main.js, with what it
// imports and the example songs inside it, and editor.js, the editor with
// CodeMirror, which main.js imports once the page is up, so that its
// evaluation is a task of its own; chunk.js holds what both share (the
// bundler's own few lines that take in a classic script, the song player).
// The page fetches nothing from elsewhere. Beside them, the licences of
// the packages bundled.
//
// usage: node build-page.mjs --modules DIR --songs DIR --out DIR
//   --modules: the node_modules folder that `npm ci` filled from this
//   folder's package-lock.json; --songs: the example songs (*.toml), the
//   built-in piece's builtin.toml first in the menu; --out: the page's folder.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    console.error(`usage: build-page.mjs --modules DIR --songs DIR --out DIR (missing ${name})`);
    process.exit(2);
  }
  return path.resolve(process.argv[at + 1]);
}

const here = path.dirname(fileURLToPath(import.meta.url));
const modules = option('--modules');
const songsDir = option('--songs');
const out = option('--out');
const esbuild = createRequire(path.join(modules, 'noop.js'))('esbuild');

// The example songs, the built-in piece's first and the rest by name, each
// with the title its text gives.
function exampleSongs() {
  const files = fs.readdirSync(songsDir).filter((file) => file.endsWith('.toml'))
    .sort((a, b) => (a === 'builtin.toml' ? -1 : b === 'builtin.toml' ? 1 : a.localeCompare(b)));
  return files.map((file) => {
    const text = fs.readFileSync(path.join(songsDir, file), 'utf8');
    const title = /^title\s*=\s*"([^"\\]*)"/m.exec(text);
    return { file, title: title ? title[1] : '', text };
  });
}

const songsModule = {
  name: 'example-songs',
  setup(build) {
    build.onResolve({ filter: /^wave:songs$/ }, () => ({ path: 'songs', namespace: 'wave-songs' }));
    build.onLoad({ filter: /.*/, namespace: 'wave-songs' }, () => ({
      contents: JSON.stringify(exampleSongs()),
      loader: 'json',
      watchFiles: [songsDir],
    }));
  },
};

const result = await esbuild.build({
  entryPoints: [path.join(here, '..', 'page', 'main.js')],
  bundle: true,
  format: 'esm',
  target: 'es2022',
  minify: true,
  legalComments: 'none',
  outdir: out,
  splitting: true,
  entryNames: '[name]',
  chunkNames: '[name]',
  nodePaths: [modules],
  plugins: [songsModule],
  metafile: true,
  logLevel: 'warning',
});

// Every package whose code went into the bundle, with its licence's text.
const packages = new Map();
for (const input of Object.keys(result.metafile.inputs)) {
  const match = /node_modules\/((?:@[^/]+\/)?[^/]+)\//.exec(input);
  if (match && !packages.has(match[1])) {
    packages.set(match[1], path.join(modules, match[1]));
  }
}
const notes = [...packages].sort(([a], [b]) => a.localeCompare(b)).map(([name, dir]) => {
  const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
  const licence = fs.readdirSync(dir).find((file) => /^(licen[cs]e|copying)(\.|$)/i.test(file));
  const text = licence ? fs.readFileSync(path.join(dir, licence), 'utf8').trim() : `License: ${manifest.license}`;
  return `${name} ${manifest.version}\n\n${text}\n`;
});
fs.writeFileSync(path.join(out, 'third-party-licenses.txt'),
  `The page's main.js and editor.js bundle these packages:\n\n${notes.join(`\n${'-'.repeat(72)}\n\n`)}`);
