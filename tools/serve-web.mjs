// SPDX-License-Identifier: MIT
// Serves a folder (the web build) on 127.0.0.1 only: `node serve-web.mjs [--relay] DIR [PORT]`
// prints the address; port 0 takes a free one. The tests start it the same way.
// Files are streamed, never read whole; the page's own files (text and the
// .wasm) go compressed with brotli or gzip when the browser takes it, and
// the .wasm as application/wasm, so that it compiles while it downloads.
// A file it cannot open or read (not allowed, gone since it was listed, as
// during a rebuild) answers 403 or 404 and the server goes on.
// With `relay`, the same server is a relay of live drawings at /live/
// (relay/relay.mjs, which needs its npm install).
import { createServer } from 'node:http';
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { pipeline } from 'node:stream/promises';
import { constants, createBrotliCompress, createGzip } from 'node:zlib';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const Types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.png': 'image/png', '.gz': 'application/gzip', '.json': 'application/json',
  '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml', '.txt': 'text/plain; charset=utf-8',
};
const Compressible = new Set(['.html', '.js', '.mjs', '.wasm', '.json', '.webmanifest', '.svg', '.txt']);
// Compressed once and kept, for files this small (the page's own).
const MaxCached = 4 << 20;
const cache = new Map();  // path + encoding -> { mtime, size, body }

// The encoding the request takes, best first; null for none.
function encoding(request, file) {
  if (!Compressible.has(extname(file))) return null;
  const accepted = String(request.headers['accept-encoding'] || '');
  const takes = (name) => new RegExp(`(^|[,\\s])${name}(;q=(?!0(\\.0*)?\\b)[0-9.]+)?\\s*(,|$)`).test(accepted);
  return takes('br') ? 'br' : takes('gzip') ? 'gzip' : null;
}
function compressor(kind) {
  return kind === 'br'
    ? createBrotliCompress({ params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_MODE]: constants.BROTLI_MODE_GENERIC } })
    : createGzip({ level: 9 });
}

// The answer to a file that could not be looked at, opened or read: not
// allowed, or else (gone, or a name the system cannot take) not there.
function failure(error) {
  return error.code === 'EACCES' || error.code === 'EPERM' ? [403, 'not allowed'] : [404, 'not found'];
}

export async function serve(folder, port = 0, { relay = false } = {}) {
  const root = resolve(folder);
  const server = createServer(async (request, response) => {
    const fail = (code, text) => { response.writeHead(code, { 'Content-Type': 'text/plain' }); response.end(text); };
    if (request.method !== 'GET' && request.method !== 'HEAD') return fail(405, 'only GET and HEAD');
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      return fail(400, 'bad address');
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = resolve(join(root, path));
    // Nothing outside the folder, whatever the address says.
    if (file !== root && !file.startsWith(root + sep)) return fail(403, 'outside the folder');
    let info;
    try {
      info = await stat(file);
    } catch (error) {
      return fail(...failure(error));
    }
    if (!info.isFile()) return fail(404, 'not found');
    const type = Types[extname(file)] || 'application/octet-stream';
    const kind = encoding(request, file);
    // Kept by the browser but asked again each time: unchanged, it costs a 304.
    const tag = `"${info.size.toString(36)}-${Math.floor(info.mtimeMs).toString(36)}${kind ? '-' + kind : ''}"`;
    const headers = { 'Content-Type': type, 'Cache-Control': 'no-cache', 'Vary': 'Accept-Encoding', 'ETag': tag };
    if (String(request.headers['if-none-match'] || '').split(/\s*,\s*/).includes(tag)) {
      response.writeHead(304, headers);
      response.end();
      return;
    }
    if (kind) {
      const key = file + '\0' + kind, kept = cache.get(key);
      if (kept && kept.mtime === info.mtimeMs && kept.size === info.size) {
        response.writeHead(200, { ...headers, 'Content-Encoding': kind, 'Content-Length': kept.body.length });
        response.end(request.method === 'HEAD' ? undefined : kept.body);
        return;
      }
    }
    // Streamed from the file as the client takes it: however large, it is
    // never held whole, and a client that goes away stops the reading.
    const body = createReadStream(file);
    // Before the headers, the client is told why; after them, only that
    // the body ends short.
    body.on('error', (error) => { if (response.headersSent) response.destroy(); else fail(...failure(error)); });
    body.once('open', () => {
      if (kind) headers['Content-Encoding'] = kind;
      else headers['Content-Length'] = info.size;
      response.writeHead(200, headers);
      if (request.method === 'HEAD') {
        body.destroy();
        response.end();
        return;
      }
      if (!kind) {
        pipeline(body, response).catch(() => response.destroy());
        return;
      }
      const packed = compressor(kind), pieces = [];
      let packedSize = 0;
      packed.on('data', (piece) => { packedSize += piece.length; if (packedSize <= MaxCached) pieces.push(piece); });
      pipeline(body, packed, response).then(() => {
        if (info.size <= MaxCached && packedSize <= MaxCached) {
          cache.set(file + '\0' + kind, { mtime: info.mtimeMs, size: info.size, body: Buffer.concat(pieces) });
        }
      }, () => response.destroy());
    });
  });
  const live = relay ? (await import('./relay/relay.mjs')).attachRelay(server) : null;
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(port, '127.0.0.1', () => done({ server, relay: live, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const relay = args[0] === '--relay';
  const [folder, port] = relay ? args.slice(1) : args;
  if (!folder) {
    console.error('usage: node serve-web.mjs [--relay] FOLDER [PORT]');
    process.exit(2);
  }
  serve(folder, Number(port || 0), { relay }).then(({ url }) => console.log(`m13paint is served at ${url}` +
    (relay ? ' with its relay of live drawings' : '') + ' (Ctrl+C stops it)'),
    (error) => { console.error(`serve-web: ${error.message}`); process.exit(1); });
}
