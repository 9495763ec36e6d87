// SPDX-License-Identifier: MIT
// The page's server: files streamed however large, the page's own files
// compressed when the browser takes it, the .wasm as application/wasm;
// a file it may not read refused, and the server going on.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, copyFileSync, mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { serve } from '../../tools/serve-web.mjs';
import { WebDir } from './support.mjs';

let folder, site;
before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'm13paint-serve-'));
  for (const name of ['index.html', 'm13paint.wasm']) writeFileSync(join(folder, name), readFileSync(join(WebDir, name)));
  writeFileSync(join(folder, 'huge.m13s'), '');
  truncateSync(join(folder, 'huge.m13s'), 4 * 2 ** 30);  // sparse: 4 GiB of nothing on disk
  site = await serve(folder);
});
after(async () => {
  await new Promise((done) => site.server.close(done));
  rmSync(folder, { recursive: true, force: true });
});

// The response's status, headers and (unless `head` only) body, as sent.
function get(path, headers = {}, { head = false, url = site.url } = {}) {
  return new Promise((done, failed) => {
    const req = request(url + path, { headers }, (response) => {
      if (head) { done({ response }); return; }
      const pieces = [];
      response.on('data', (p) => pieces.push(p));
      response.on('end', () => done({ response, body: Buffer.concat(pieces) }));
    });
    req.on('error', failed);
    req.end();
  });
}

test('a file far larger than memory is streamed: the server holds no more than a piece of it', async () => {
  const before = process.memoryUsage().arrayBuffers;
  const { response } = await get('huge.m13s', {}, { head: true });
  assert.equal(response.statusCode, 200);
  assert.equal(response.headers['content-length'], String(4 * 2 ** 30));
  // Taken, then left: the server stops reading where the client went.
  await new Promise((done) => response.once('data', done));
  const held = process.memoryUsage().arrayBuffers - before;
  response.destroy();
  assert.ok(held < 64 << 20, `${held} bytes held while sending it`);
});

test('the page\'s files go compressed as the browser asks, the .wasm as application/wasm', async () => {
  const wasm = readFileSync(join(folder, 'm13paint.wasm'));
  for (const [accept, encoding, unpack] of [
    ['gzip, deflate, br', 'br', brotliDecompressSync],
    ['gzip', 'gzip', gunzipSync],
    ['br;q=0, gzip', 'gzip', gunzipSync],
    ['', undefined, (b) => b],
  ]) {
    for (let twice = 0; twice < 2; ++twice) {  // compressed, then from what was kept
      const { response, body } = await get('m13paint.wasm', { 'accept-encoding': accept });
      assert.equal(response.headers['content-type'], 'application/wasm');
      assert.equal(response.headers['content-encoding'], encoding, accept);
      assert.ok(unpack(body).equals(wasm), `${accept}: the same bytes`);
      if (encoding) assert.ok(body.length < wasm.length / 2);
    }
  }
  // Unchanged since the browser had it: a 304, nothing sent again.
  const { response: first } = await get('m13paint.wasm', { 'accept-encoding': 'br' });
  const { response: again, body } = await get('m13paint.wasm', { 'accept-encoding': 'br', 'if-none-match': first.headers.etag });
  assert.equal(again.statusCode, 304);
  assert.equal(body.length, 0);
  const { response: other } = await get('m13paint.wasm', { 'accept-encoding': 'gzip', 'if-none-match': first.headers.etag });
  assert.equal(other.statusCode, 200, 'another encoding is another body');
  // A recording is sent as it is.
  const { response } = await get('huge.m13s', { 'accept-encoding': 'gzip' }, { head: true });
  assert.equal(response.headers['content-encoding'], undefined);
  response.destroy();
});

test('nothing outside the folder, and names the system cannot take, are refused', async () => {
  for (const [path, code] of [['../../etc/passwd', 404], ['..%2f..%2fetc%2fpasswd', 403], ['a%00b', 404], ['%E0%A4%A', 400]]) {
    const { response } = await get(path);
    assert.equal(response.statusCode, code, path);
  }
});

test('a file the server may not read is refused with 403, and the server goes on', { timeout: 60000 }, async () => {
  // The server as `make serve` runs it, a process of its own. Root reads
  // any file: then it runs as nobody, from a copy of itself anyone can read.
  const own = mkdtempSync(join(tmpdir(), 'm13paint-serve-'));
  let server = null;
  try {
    chmodSync(own, 0o755);
    copyFileSync(new URL('../../tools/serve-web.mjs', import.meta.url), join(own, 'serve-web.mjs'));
    writeFileSync(join(own, 'index.html'), '<!doctype html>');
    writeFileSync(join(own, 'secret.txt'), 'not for you');
    chmodSync(join(own, 'index.html'), 0o644);
    chmodSync(join(own, 'secret.txt'), 0o000);
    const asNobody = process.getuid() === 0 ? { uid: 65534, gid: 65534 } : {};
    server = spawn(process.execPath, [join(own, 'serve-web.mjs'), own, '0'], { ...asNobody, stdio: ['ignore', 'pipe', 'pipe'] });
    let said = '';
    const url = await new Promise((done, failed) => {
      server.stdout.on('data', (piece) => {
        said += piece;
        const found = /http:\/\/\S+\//.exec(said);
        if (found) done(found[0]);
      });
      server.stderr.on('data', (piece) => { said += piece; });
      server.once('exit', (code) => failed(new Error(`the server ended (status ${code}): ${said}`)));
    });
    const secret = await get('secret.txt', {}, { url });
    assert.equal(secret.response.statusCode, 403);
    assert.ok(!secret.body.includes('not for you'));
    for (let twice = 0; twice < 2; ++twice) {
      const good = await get('index.html', {}, { url });
      assert.equal(good.response.statusCode, 200, 'the server goes on');
      assert.equal(good.body.toString(), '<!doctype html>');
    }
    assert.equal(server.exitCode, null, `the server is still there: ${said}`);
  } finally {
    server?.kill();
    rmSync(own, { recursive: true, force: true });
  }
});
