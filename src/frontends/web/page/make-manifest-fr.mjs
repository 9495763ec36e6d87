// SPDX-License-Identifier: MIT
// Writes the French manifest beside the English one: `node
// make-manifest-fr.mjs MANIFEST FRENCH OUT` takes MANIFEST with each of its
// words said as the French table (m13paint-fr.js) says it, so that the
// manifest's words come from the one table the page's do. m13paint-fr.js
// points a French page at it.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { runInNewContext } from 'node:vm';

const [manifestFile, frenchFile, out] = process.argv.slice(2);
const manifest = JSON.parse(readFileSync(manifestFile, 'utf8'));
// Run as the page runs it, which it also points at this manifest.
const window = {};
runInNewContext(readFileSync(frenchFile, 'utf8'), { window, document: { querySelector: () => ({}) } });
const french = window.m13paintFrench;
for (const field of ['description']) {
  if (typeof french[manifest[field]] !== 'string') throw new Error(`the French table has no words for the manifest's ${field}`);
  manifest[field] = french[manifest[field]];
}
manifest.lang = 'fr';
writeFileSync(out + '.tmp', JSON.stringify(manifest) + '\n');
renameSync(out + '.tmp', out);
