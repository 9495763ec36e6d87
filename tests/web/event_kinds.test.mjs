// SPDX-License-Identifier: MIT
// The page and the host number the page's events alike: the page's
// EventKind and the host's, read from their sources, name the same kinds
// with the same numbers.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readFileSync } from 'node:fs';

const source = (path) => readFileSync(new URL(`../../src/frontends/web/${path}`, import.meta.url), 'utf8');

function kinds(text, pattern, what) {
  const found = new Map([...text.matchAll(pattern)].map((m) => [m[1], Number(m[2])]));
  assert.ok(found.size > 10, `${what}: its event kinds were not found`);
  return found;
}

test('the page sends each event kind by the number the host takes it by', () => {
  const host = source('web_host.cpp');
  const enumText = /enum EventKind : int \{([^}]*)\}/.exec(host);
  assert.ok(enumText, 'web_host.cpp: no enum EventKind');
  const hostKinds = kinds(enumText[1], /(\w+) = (\d+),/g, 'web_host.cpp');
  hostKinds.delete('NoEvent');
  const page = source('page/m13paint-page.js');
  const table = /const EventKind = Object\.freeze\(\{([^}]*)\}\)/.exec(page);
  assert.ok(table, 'm13paint-page.js: no EventKind table');
  assert.deepEqual(kinds(table[1], /(\w+): (\d+)/g, 'm13paint-page.js'), hostKinds);
  assert.doesNotMatch(page, /send\(\d/, 'every send names its kind');
});
