// SPDX-License-Identifier: MIT
// The page's words: every one it says has its French, and a browser that
// asks for French gets the whole page in French, through a drawing's life.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { runInNewContext } from 'node:vm';
import { after, before, test } from 'node:test';
import { Clock, at, open, waitRetraces, waitSettled, waitState } from './support.mjs';

const Page = fileURLToPath(new URL('../../src/frontends/web/page/', import.meta.url));
const source = (name) => readFileSync(Page + name, 'utf8');
const Scripts = ['m13paint-page.js', 'm13paint-live.js', 'm13paint-export.js'];

// A JavaScript string literal's value.
const value = (literal) => runInNewContext(literal);
const Literal = String.raw`'(?:[^'\\\n]|\\.)*'`;

// Every word the page's scripts and index.html say, as written in English.
function saidWords() {
  const said = new Set();
  for (const name of Scripts) {
    for (const m of source(name).matchAll(new RegExp(String.raw`\b(?:say|word)\((${Literal})`, 'g'))) said.add(value(m[1]));
  }
  const html = source('index.html');
  for (const m of html.matchAll(/<(\w+)([^>]*\bdata-word\b[^>]*)>([^<]*)/g)) {
    if (m[3].trim()) said.add(m[3].trim());
    for (const a of m[2].matchAll(/\b(?:title|aria-label|content)="([^"]*)"/g)) said.add(a[1]);
  }
  return said;
}

test('every word the page says has its French, with the same places for what it is given, and the French names no other', () => {
  const window = {};
  runInNewContext(source('m13paint-fr.js'), { window, document: { querySelector: () => ({}) } });
  const french = window.m13paintFrench;
  const said = saidWords();
  assert.ok(said.size > 100, `${said.size} words found: the search has lost them`);
  const places = (text) => [...text.matchAll(/\{\d\}/g)].map((m) => m[0]).sort().join();
  const lacking = [...said].filter((text) => typeof french[text] !== 'string' || french[text] === '');
  assert.deepEqual(lacking, [], 'words with no French');
  assert.deepEqual(Object.keys(french).filter((text) => !said.has(text)), [], 'French for words the page no longer says');
  for (const text of said) assert.equal(places(french[text]), places(text), text);
  // Words said around say(): a message's text straight from a literal is English to everyone.
  for (const name of Scripts) {
    const straight = [...source(name).matchAll(/\b(?:message|statusLine|fail|notice)\('[^']/g)].length;
    assert.equal(straight, 0, `${name}: a message not said through say()`);
  }
});

let site;
before(async () => { site = await open(); });
after(async () => { await site?.close(); });

test('the page speaks the first of French and English the browser asks for', { timeout: 60000 }, async () => {
  for (const [locale, lang, next] of [['fr-FR', 'fr', 'Outil suivant'], ['fr-CA', 'fr', 'Outil suivant'],
                                      ['en-GB', 'en', 'Next tool'], ['de-DE', 'en', 'Next tool']]) {
    const context = await site.browser.newContext({ locale, viewport: { width: 1000, height: 700 } });
    const page = await context.newPage();
    await page.goto(`${site.url}index.html?clock=${Clock}`);
    await waitState(page, 'running');
    assert.equal(await page.evaluate(() => document.documentElement.lang), lang, locale);
    assert.equal(await page.textContent('#bar [data-key="Space"] span'), next, locale);
    await context.close();
  }
});

// A French browser's path: the first visit, a stroke, tools, the end and
// going on, each word the page shows in French.
test('a French browser: the whole path in French', { timeout: 90000 }, async () => {
  const context = await site.browser.newContext({ locale: 'fr-FR', viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  await page.goto(`${site.url}index.html?clock=${Clock}`);
  await waitState(page, 'running');
  await waitRetraces(page, 5);
  assert.equal(await page.evaluate(() => document.querySelector('meta[name=description]').content.startsWith('Un petit')), true);
  // The installed page's words too.
  const manifest = await page.evaluate(async () => (await fetch(document.querySelector('link[rel=manifest]').href)).json());
  assert.equal(manifest.lang, 'fr');
  assert.match(manifest.description, /^Un petit programme de dessin/);
  const bar = await page.textContent('#bar');
  for (const text of ['Effacer', 'Entrée', 'Quitter', 'Échap', 'Annuler', 'Enregistrer l\'image', 'Partager', 'Ouvrir…']) {
    assert.ok(bar.includes(text), `the bar says ${text}: ${bar}`);
  }
  // A tool change, named beside the picture in French.
  await page.waitForFunction(() => document.getElementById('tool').dataset.tool !== '0');
  const first = Number(await page.getAttribute('#tool', 'data-tool'));
  await page.click('#bar [data-key="Space"]');
  await page.waitForFunction((n) => document.getElementById('tool').dataset.tool !== String(n), first);
  assert.match(await page.textContent('#tool'), /^Outil : /);
  const a = await at(page, 100, 100), b = await at(page, 140, 120);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 5 });
  await page.mouse.up();
  await waitSettled(page);
  // A file that is not a session: the program's own reason in French too.
  const chooser = page.waitForEvent('filechooser');
  await page.click('[data-action="open"]');
  await (await chooser).setFiles({ name: 'README.md', mimeType: 'text/plain', buffer: Buffer.from('# m13paint\n\n```\n') });
  await page.waitForSelector('#message:not([hidden])');
  assert.match(await page.textContent('#message-report'), /^le fichier:3: commande inconnue « ``` »$/);
  await page.evaluate(() => document.getElementById('dismiss').click());
  await page.keyboard.press('Escape');
  await waitState(page, 'ended');
  assert.match(await page.textContent('#message-text'), /^m13paint est terminé\. Le dessin est gardé\.$/);
  assert.equal(await page.textContent('#resume'), 'Continuer');
  await page.reload();
  await waitState(page, 'choosing');
  assert.match(await page.textContent('#message-text'), /^Continuer votre dernier dessin/);
  assert.equal(await page.getAttribute('#kept-list input', 'placeholder'), 'Nommer ce dessin');
  assert.equal(await page.textContent('#kept-list [data-action="remove"]'), 'Supprimer');
  await page.click('#resume');
  await waitState(page, 'replay-done', 30000);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'fr');
  await context.close();
});
