// SPDX-License-Identifier: MIT
// The relay a live drawing goes through. A drawer's page sends its
// session's input as it is made, sealed with a key only the link's
// fragment holds; the relay keeps each room's messages while the room
// lives and passes them to its viewers, who send nothing. It never sees
// the key: it reads one byte of each message (whether it replaces what
// came before) and nothing else.
//
// ws://HOST/live/ROOM?as=drawer&token=T  the drawer; T proves it on a reconnect
// ws://HOST/live/ROOM?as=viewer          a viewer: every kept message, then each new one
//
// Every room and connection is bounded (Limits); what exceeds a bound is
// dropped with a word: a text message { kind, word } before the close, or
// to the drawer when its room is full. A viewer too far behind is dropped
// without one, as any word would wait behind what it has not taken: it
// comes again, and is caught up anew.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const Exit = { Done: 0, CannotListen: 1, BadArguments: 2, NoWebSocketModule: 3 };

// ws found as require finds it: beside this file (npm's, pinned), or where
// NODE_PATH says, as the installed m13paint-relay has Debian's node-ws.
let ws;
try {
  ws = createRequire(import.meta.url)('ws');
} catch {
  console.error('m13paint-relay: cannot find the WebSocket module ws (Debian package node-ws, or npm ci in tools/relay)');
  process.exit(Exit.NoWebSocketModule);
}
const { WebSocket, WebSocketServer } = ws;

export { WebSocket };

export const Limits = {
  rooms: 1000,                  // rooms at once on one relay
  connections: 8192,            // connections at once, drawers and viewers
  viewersPerRoom: 500,
  roomMessages: 4000,           // kept since the last whole message
  roomBytes: 32 << 20,          // likewise
  messageBytes: 4 << 20,        // one message; a whole one holds the session so far, compressed
  viewerBacklogBytes: 2 << 20,  // unsent to one viewer before it is caught up anew
  drawerAwayMs: 120000,         // a room whose drawer has gone waits this long for it to come back
  pingMs: 30000,                // a connection that answers no ping in this time is dropped
};

// The first byte of every drawer's message.
export const Part = 0, Whole = 1;

// Close codes, each with the word sent before it.
export const Closes = {
  ended: [4000, 'the drawer stopped the live drawing'],
  away: [4001, 'the drawer has not come back'],
  noRoom: [4404, 'no drawing is live at this link'],
  badAddress: [4400, 'not a live drawing\'s address'],
  notDrawer: [4403, 'this room has another drawer'],
  busy: [4429, 'the relay is full: too many rooms or viewers'],
  viewerSent: [4405, 'a viewer sends nothing'],
  badMessage: [4415, 'not a drawer\'s message'],
};

const Name = /^[A-Za-z0-9_-]{16,64}$/;
const digest = (text) => createHash('sha256').update(text).digest('hex');

// A relay on `server` (an http.Server): it takes the upgrades to /live/.
export function attachRelay(server, limits = Limits) {
  const rooms = new Map();  // name -> { token, drawer, viewers: Set, log: [Buffer], bytes, awayTimer }
  const wss = new WebSocketServer({ noServer: true, maxPayload: limits.messageBytes, perMessageDeflate: false });
  let connections = 0;

  const word = (socket, kind, text) => {
    if (socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify({ kind, word: text }));
  };
  const close = (socket, why) => {
    const [code, text] = Closes[why];
    word(socket, why, text);
    socket.close(code, text);
  };

  function endRoom(name, why) {
    const room = rooms.get(name);
    if (!room) return;
    rooms.delete(name);
    clearTimeout(room.awayTimer);
    for (const viewer of room.viewers) close(viewer, why);
    if (room.drawer) close(room.drawer, why);
  }

  function toViewer(viewer, message) {
    if (viewer.bufferedAmount > limits.viewerBacklogBytes) {
      // It takes less than is sent: dropped at once (a word would wait
      // behind all the rest), it comes again and starts from the kept messages.
      viewer.terminate();
      return;
    }
    viewer.send(message);
  }

  function drawerJoins(socket, name, token) {
    let room = rooms.get(name);
    if (room && room.token !== digest(token)) return close(socket, 'notDrawer');
    if (!room) {
      if (rooms.size >= limits.rooms) return close(socket, 'busy');
      room = { token: digest(token), drawer: null, viewers: new Set(), log: [], bytes: 0, awayTimer: null };
      rooms.set(name, room);
    }
    clearTimeout(room.awayTimer);
    if (room.drawer) room.drawer.terminate();  // its own earlier connection, gone quiet
    room.drawer = socket;
    for (const viewer of room.viewers) word(viewer, 'back', 'the drawer is back');
    socket.on('message', (data, binary) => {
      if (rooms.get(name) !== room || room.drawer !== socket) return;
      if (!binary) {
        if (String(data) === 'end') endRoom(name, 'ended');
        else close(socket, 'badMessage');
        return;
      }
      if (data.length < 2 || (data[0] !== Part && data[0] !== Whole)) return close(socket, 'badMessage');
      if (data[0] === Whole) {
        room.log = [];
        room.bytes = 0;
      } else if (room.log.length === 0 || room.log.length >= limits.roomMessages ||
                 room.bytes + data.length > limits.roomBytes) {
        // Dropped: the drawer sends the whole session instead.
        word(socket, 'full', room.log.length === 0 ? 'a whole message first' : 'the room is full: send it whole');
        return;
      }
      room.log.push(data);
      room.bytes += data.length;
      for (const viewer of room.viewers) toViewer(viewer, data);
    });
    socket.on('close', () => {
      if (rooms.get(name) !== room || room.drawer !== socket) return;
      room.drawer = null;
      for (const viewer of room.viewers) word(viewer, 'away', 'the drawer is away; waiting for it');
      room.awayTimer = setTimeout(() => endRoom(name, 'away'), limits.drawerAwayMs);
    });
  }

  function viewerJoins(socket, name) {
    const room = rooms.get(name);
    if (!room) return close(socket, 'noRoom');
    if (room.viewers.size >= limits.viewersPerRoom) return close(socket, 'busy');
    room.viewers.add(socket);
    for (const message of room.log) toViewer(socket, message);
    if (!room.drawer) word(socket, 'away', 'the drawer is away; waiting for it');
    socket.on('message', () => close(socket, 'viewerSent'));
    socket.on('close', () => room.viewers.delete(socket));
  }

  server.on('upgrade', (request, tcp, head) => {
    let address;
    try {
      address = new URL(request.url, 'http://relay');
    } catch {
      address = null;
    }
    if (!address || !address.pathname.startsWith('/live/')) {
      tcp.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n');
      return;
    }
    wss.handleUpgrade(request, tcp, head, (socket) => {
      if (connections >= limits.connections) return close(socket, 'busy');
      ++connections;
      socket.alive = true;
      socket.on('pong', () => { socket.alive = true; });
      socket.on('close', () => { --connections; });
      socket.on('error', () => socket.terminate());
      const name = address.pathname.slice('/live/'.length), as = address.searchParams.get('as');
      const token = address.searchParams.get('token') || '';
      if (!Name.test(name)) return close(socket, 'badAddress');
      if (as === 'drawer' && Name.test(token)) return drawerJoins(socket, name, token);
      if (as === 'viewer') return viewerJoins(socket, name);
      close(socket, 'badAddress');
    });
  });

  // A connection that went away without a word is found within two pings.
  const pinger = setInterval(() => {
    for (const socket of wss.clients) {
      if (!socket.alive) { socket.terminate(); continue; }
      socket.alive = false;
      socket.ping();
    }
  }, limits.pingMs);
  pinger.unref();
  // Every room and connection ended at once, the server left to close.
  function stop() {
    clearInterval(pinger);
    for (const room of rooms.values()) clearTimeout(room.awayTimer);
    rooms.clear();
    for (const socket of wss.clients) socket.terminate();
  }
  return { rooms, wss, stop };
}

// A relay of its own on 127.0.0.1 (port 0: a free one): { server, relay,
// url, close }; close() ends every connection and the server.
export function startRelay(port = 0, host = '127.0.0.1', limits = Limits) {
  const server = createServer((request, response) => {
    response.writeHead(404, { 'Content-Type': 'text/plain' });
    response.end('a relay of live drawings: it answers only at /live/\n');
  });
  const relay = attachRelay(server, limits);
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(port, host, () => {
      const { address, port: taken } = server.address();
      const shown = address.includes(':') ? `[${address}]` : address;
      const close = () => { relay.stop(); return new Promise((closed) => server.close(closed)); };
      done({ server, relay, close, url: `ws://${shown}:${taken}/live/` });
    });
  });
}

const Usage = 'usage: m13paint-relay [--port N] [--host ADDRESS]  (default 127.0.0.1, port 8014)';

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let port = 8014, host = '127.0.0.1';
  for (let i = 0; i < args.length; i += 2) {
    if (args[i] === '--port' && /^\d{1,5}$/.test(args[i + 1] || '') && Number(args[i + 1]) < 65536) port = Number(args[i + 1]);
    else if (args[i] === '--host' && args[i + 1]) host = args[i + 1];
    else {
      console.error(args[i] === '--help' ? Usage : `m13paint-relay: cannot read '${args[i]}'\n${Usage}`);
      process.exit(args[i] === '--help' ? Exit.Done : Exit.BadArguments);
    }
  }
  startRelay(port, host).then(({ url }) => console.log(`m13paint-relay passes live drawings on at ${url} (Ctrl+C stops it)`),
    (error) => { console.error(`m13paint-relay: ${error.message}`); process.exit(Exit.CannotListen); });
}
