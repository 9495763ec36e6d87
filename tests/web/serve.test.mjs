// SPDX-License-Identifier: MIT
// The page's server: files streamed however large, the page's own files
// compressed when the browser takes it, the .wasm as application/wasm.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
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
function get(path, headers = {}, { head = false } = {}) {
  return new Promise((done, failed) => {
    const req = request(site.url + path, { headers }, (response) => {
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
