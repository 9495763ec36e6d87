// SPDX-License-Identifier: MIT
// The page's files as shipped: minified, they must mean what their source
// says. The check is a parser of its own (the one emscripten comes with):
// the minified script's syntax tree is the source's.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { minifyHtml, minifyJs, tokens } from '../../tools/minify.mjs';

const acorn = createRequire(import.meta.url)('/usr/share/nodejs/acorn');
const Page = (name) => fileURLToPath(new URL(`../../src/frontends/web/page/${name}`, import.meta.url));

// The syntax tree without positions: what the text means.
function meaning(text) {
  return JSON.stringify(acorn.parse(text, { ecmaVersion: 'latest', sourceType: 'script' }),
                        (key, value) => (key === 'start' || key === 'end' ? undefined : value));
}
function same(source) {
  const out = minifyJs(source);
  assert.equal(meaning(out), meaning(source), `${JSON.stringify(source)} became ${JSON.stringify(out)}`);
  return out;
}

test('tricky scripts mean the same minified', () => {
  const cases = [
    // Regular expressions and divisions told apart.
    'const r = /[/]+\\/x/g; x = a / b / c;',
    'function f(s) { return /a\\/b/.test(s) }',
    'if (a) {} /x/.test(s); y = (a) / 2 / (b);',
    'x = y / /re/.source.length; z = a[1] / 2; w = i++ / 2;',
    'x = s.replace(/\\*\\/|\\/\\*/g, "")',
    // Template literals: nested, with braces, with what looks like comments.
    'const t = `a${ { b: `c${d}` }.b }e // not /* a comment */ ${"}"}`;',
    'f`tag ${x}`; g = `${`${`deep`}`}`;',
    // Strings that look like comments or end early.
    "s = ['a // b', \"c /* d */\", 'it\\'s', \"\\\"\"];",
    // Line breaks that insert a semicolon, or that restricted forms read.
    'a = b\n++c',
    'function f() { return\n42 }',
    'const f = function () {}\nlet g = 1',
    'i++\nj--\nk',
    'a = b /*\n*/ ++c',
    'x = 1\n;[y] = z',
    'label: for (;;) { break label\n}',
    // Punctuators that would run together.
    'a = b - -c + +d - --e + ++f; g = a-- > b; h = a < !b;',
    'x = 1 .toString() + 1.5.toFixed(1) + 0x1f.toString() + 1e3;',
    'y = a ? .5 : 1; z = a?.b ?? c?.[d]; w = (a) => ({ b: a });',
    // Names, keywords and what follows them.
    "'use strict';\nclass A { #x = 1; static s = 2; get y() { return this.#x } async *g() { yield* h(); await i } }",
    'x = typeof y === "undefined" ? void 0 : new Date instanceof Object; delete o.p; for (const k in o) for (const v of k);',
  ];
  for (const source of cases) same(source);
});

test('comments and indentation go; the licence line stays', () => {
  const out = same('// SPDX-License-Identifier: MIT\n// A comment.\nfunction f(a) {\n  /* why */\n  return a + 1;  // one more\n}\n');
  assert.equal(out, '// SPDX-License-Identifier: MIT\nfunction f(a){return a+1;}\n');
});

test('what the tokenizer does not know stops the build', () => {
  for (const source of ['s = "open', 'x = `open', '/* open', 'r = /open', 'a <!-- b', 'a\\u0062 = 1']) {
    assert.throws(() => minifyJs(source), undefined, source);
  }
  assert.equal(tokens('a /* b */ c').length, 2);
});

test('the page\'s scripts mean the same minified', () => {
  for (const name of ['m13paint-page.js', 'sw.js']) {
    const source = readFileSync(Page(name), 'utf8');
    const out = same(source);
    assert.ok(out.length < source.length * 0.8, `${name}: ${out.length} of ${source.length} bytes`);
  }
});

test('the page keeps its words and what <pre> shows; its comments and indentation go', () => {
  const out = minifyHtml('<!DOCTYPE html>\n<!-- SPDX-License-Identifier: MIT -->\n<!-- a note -->\n<style>\n  /* why */\n  a, b  >  c { color: #fff;  margin: 0 auto; }\n  @media (pointer: coarse) { #x .y { width: 1px } }\n  q::before { content: "a  /* b */" }\n</style>\n<body>\n  <p>two\n    words</p>\n<pre>  kept\n    as is</pre>\n</body>\n');
  assert.equal(out, '<!DOCTYPE html>\n<!-- SPDX-License-Identifier: MIT -->\n<style>a,b > c{color:#fff;margin:0 auto}@media (pointer:coarse){#x .y{width:1px}}q::before{content:"a  /* b */"}</style>\n<body>\n<p>two\nwords</p>\n<pre>  kept\n    as is</pre>\n</body>\n');
  const page = minifyHtml(readFileSync(Page('index.html'), 'utf8'));
  for (const id of ['screen', 'view', 'bar', 'message', 'kept-list', 'share-link']) assert.ok(page.includes(`id="${id}"`), id);
});
