// SPDX-License-Identifier: MIT
// The page names its licences: index.html links NOTICES.txt, served as text,
// with m13paint's licence, the font's notice and the emscripten runtime's.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { serve } from '../../tools/serve-web.mjs';
import { WebDir } from './support.mjs';

const source = (name) => readFileSync(fileURLToPath(new URL(`../../${name}`, import.meta.url)), 'utf8');
const words = (text) => text.split(/\s+/).filter(Boolean).join(' ');

test('the page links its notices: m13paint\'s licence, the font\'s, emscripten\'s runtime and libraries\'', async () => {
  const { server, url } = await serve(WebDir);
  try {
    const page = await (await fetch(url + 'index.html')).text();
    const link = /<link rel="license" href="([^"]+)">/.exec(page);
    assert.ok(link, 'index.html has no <link rel="license">');
    const response = await fetch(new URL(link[1], url + 'index.html'));
    assert.equal(response.status, 200);
    assert.match(response.headers.get('content-type'), /^text\/plain/);
    const notices = words(await response.text());
    const licence = source('LICENSE');
    assert.ok(notices.includes(words(licence)), 'LICENSE is not in the notices whole');
    const font = source('docs/font-copyright');
    assert.ok(notices.includes(words(font.slice(font.indexOf('Permission is hereby granted')))),
      'the font\'s notice is not in the notices');
    for (const part of ['The Emscripten Authors', 'system/lib/libc/musl/*', 'system/lib/libcxx/*',
      'system/lib/compiler-rt/*', 'Apache License Version 2.0, January 2004',
      'License: NCSA~Mozilla', 'License: Expat']) {
      assert.ok(notices.includes(part), `the notices lack ${part}`);
    }
  } finally {
    await new Promise((done) => server.close(done));
  }
});
