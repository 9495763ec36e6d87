// SPDX-License-Identifier: MIT
// Writes the service worker into the web build: `node make-worker.mjs
// TEMPLATE OUT_DIR FILE...` names each FILE of OUT_DIR with its SHA-256 in
// it (its first 128 bits), and a version made of them all, so that any change to any file makes
// a new worker, and the browser a new version. The worker is shipped
// minified, as the page's other scripts are (the digests are of the files
// as shipped: FILE is read from OUT_DIR).
import { createHash } from 'node:crypto';
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { minifyJs } from '../../../../tools/minify.mjs';

const [template, out, ...names] = process.argv.slice(2);
const files = {};
const all = createHash('sha256');
for (const name of names) {
  const bytes = readFileSync(join(out, name));
  files[name] = createHash('sha256').update(bytes).digest('hex').slice(0, 32);  // the worker's digest(): 128 bits
  all.update(name + '\0' + files[name] + '\0');
}
const text = minifyJs(readFileSync(template, 'utf8')
  .replace('/* FILES */ {}', JSON.stringify(files))
  .replace("/* VERSION */ ''", JSON.stringify(all.digest('hex').slice(0, 16))));
writeFileSync(join(out, 'sw.js.tmp'), text);
renameSync(join(out, 'sw.js.tmp'), join(out, 'sw.js'));
