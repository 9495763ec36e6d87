// SPDX-License-Identifier: MIT
// The page's notices: the licences of what m13paint.js and m13paint.wasm are
// made of, in one text file beside them.
//   node web-notices.mjs OUT LICENSE FONT_NOTICE EMSCRIPTEN_COPYRIGHT EMSCRIPTEN_VERSION [FILE...]
// OUT gets m13paint's licence, the font's notice, then the paragraphs of the
// emscripten package's copyright file (Debian's machine-readable form) that
// cover the runtime and the system libraries the link puts in the page, with
// the texts of the licences they name; each FILE (a library's own notice)
// follows whole.
import { readFileSync, writeFileSync } from 'node:fs';

const [out, licence, font, copyright, version, ...extra] = process.argv.slice(2);
if (!version) {
  console.error('usage: web-notices.mjs OUT LICENSE FONT_NOTICE EMSCRIPTEN_COPYRIGHT EMSCRIPTEN_VERSION [FILE...]');
  process.exit(2);
}

// What the page links, as the copyright file names its sources: the
// JavaScript runtime, libc (musl), libc++ and libc++abi, compiler-rt and
// the html5 glue; "*" is emscripten's own code, its allocator (emmalloc)
// among it.
const Linked = ['src/', 'system/lib/libc/', 'system/lib/libcxx/', 'system/lib/libcxxabi/',
  'system/lib/compiler-rt/', 'system/lib/html5/', 'system/include/emscripten'];

// Paragraphs (blank-line separated) of fields; a field's later lines start
// with a blank.
function paragraphs(text) {
  return text.split(/\n[ \t]*\n/).map((block) => {
    const fields = new Map();
    let last = null;
    for (const line of block.split('\n')) {
      const field = /^([A-Za-z][A-Za-z0-9-]*):\s?(.*)$/.exec(line);
      if (field && !/^\s/.test(line)) {
        last = field[1];
        fields.set(last, field[2]);
      } else if (last !== null && /^\s/.test(line)) {
        fields.set(last, `${fields.get(last)}\n${line}`);
      }
    }
    return { block: block.trim(), fields };
  }).filter((p) => p.fields.size > 0);
}

const all = paragraphs(readFileSync(copyright, 'utf8'));
const files = all.filter((p) => p.fields.has('Files'));
// By name, in any case: the file writes both "BSD-2-clause" and "BSD-2-Clause".
const standalone = new Map(all.filter((p) => !p.fields.has('Files') && p.fields.has('License'))
  .map((p) => [p.fields.get('License').split('\n')[0].trim().toLowerCase(), p]));

const chosen = files.filter((p) => p.fields.get('Files').split(/\s+/).filter(Boolean)
  .some((pattern) => pattern === '*' || Linked.some((prefix) => pattern.startsWith(prefix))));
if (!chosen.some((p) => p.fields.get('Files').trim() === '*')) {
  console.error(`${copyright}: no 'Files: *' paragraph for emscripten's own code`);
  process.exit(1);
}

// The licences those paragraphs name ("Expat or NCSA~LLVM", "Apache-2.0
// with LLVM exception"): each one's own paragraph, and the file a paragraph
// refers to instead of holding the text.
const names = new Set();
for (const p of chosen) {
  const [synopsis, ...text] = p.fields.get('License').split('\n');
  for (const term of synopsis.split(/\s+(?:or|and)\s+/)) {
    const name = term.replace(/[()]/g, '').trim().toLowerCase();
    const base = name.replace(/\s+with\s+.*\s+exception$/, '');
    if (!standalone.has(name) && !standalone.has(base) && text.length === 0) {
      console.error(`${copyright}: no text for the licence '${term}' of Files: ${p.fields.get('Files').trim()}`);
      process.exit(1);
    }
    names.add(name);
    names.add(base);
  }
}
const texts = [];
for (const name of [...names].sort()) {
  const p = standalone.get(name);
  if (!p) continue;  // the text is in the Files paragraph itself
  texts.push(p.block);
  const reference = p.fields.get('Reference');
  if (reference && reference.trim().startsWith('/usr/share/common-licenses/')) {
    texts.push(`${reference.trim()}:\n\n${readFileSync(reference.trim(), 'utf8').trim()}`);
  }
}

// An npm package's notice is titled by the package it comes with.
const title = (file) => { const m = /node_modules\/([^/]+)\/[^/]+$/.exec(file); return m ? `${m[1]} (npm)` : file; };
const rule = (title) => `${title}\n${'='.repeat(title.length)}\n`;
const parts = [
  'The licences of the m13paint page (index.html, m13paint-page.js, m13paint.js,\n' +
  'm13paint.wasm, and m13paint-timelapse.js, m13paint-timelapse.wasm, mp4-muxer.js\n' +
  'and webm-muxer.js, loaded when a timelapse is exported) and of what they are made of.\n',
  rule('m13paint'), readFileSync(licence, 'utf8').trim(), '',
  rule('The 8 x 8 font'), readFileSync(font, 'utf8').trim(), '',
  rule(`The emscripten runtime and system libraries (emscripten ${readFileSync(version, 'utf8').trim().replace(/"/g, '')})`),
  `m13paint.js holds emscripten's JavaScript runtime and m13paint.wasm its system\n` +
  `libraries (libc, libc++, libc++abi, compiler-rt, emmalloc). What follows are the\n` +
  `paragraphs of ${copyright} that cover them, then the\nlicences they name.\n`,
  chosen.map((p) => p.block).join('\n\n'), '',
  texts.join('\n\n'), '',
  ...extra.flatMap((file) => [rule(title(file)), readFileSync(file, 'utf8').trim(), '']),
];
writeFileSync(out, parts.join('\n'));
