// The page's server as make serve starts it (the board with the page alone, --page-only) over
// real sockets: malformed and hostile requests get their status and never stop it, it serves only
// the page's files, and its command line is checked.
//   node tests/web/serve_test.mjs BUBBLEFISH-BOARD
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, symlinkSync, utimesSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gunzipSync, gzipSync } from 'node:zlib';
import { startBoard } from '../board/support.mjs';

const SERVER = process.argv[2];

let server;
let port;
let folder;

// One request written as raw bytes; resolves to the status line's code and the whole answer.
function raw(text) {
  return new Promise((done, fail) => {
    const socket = connect(port, '127.0.0.1');
    let answer = '';
    socket.setEncoding('latin1');
    socket.on('data', (chunk) => { answer += chunk; });
    socket.on('end', () => done({ status: Number(answer.split(' ')[1]), answer }));
    socket.on('error', fail);
    socket.write(text);
  });
}

function get(target, { method = 'GET', host, encoding } = {}) {
  const hostLine = host === undefined ? `127.0.0.1:${port}` : host;
  const headers = (hostLine === null ? '' : `Host: ${hostLine}\r\n`) +
    (encoding === undefined ? '' : `Accept-Encoding: ${encoding}\r\n`);
  return raw(`${method} ${target} HTTP/1.1\r\n${headers}Connection: close\r\n\r\n`);
}

before(async () => {
  const root = mkdtempSync(join(tmpdir(), 'serve-test-'));
  folder = join(root, 'page');
  mkdirSync(folder);
  writeFileSync(join(folder, 'index.html'), '<!doctype html><title>page</title>');
  writeFileSync(join(folder, 'index.html.gz'), gzipSync('<!doctype html><title>packed</title>'));
  writeFileSync(join(folder, 'page.js'), 'console.log(1);');
  // A copy older than its file, and one that is no file: neither is sent.
  writeFileSync(join(folder, 'page.js.gz'), gzipSync('console.log("stale");'));
  utimesSync(join(folder, 'page.js.gz'), new Date(2000, 0, 1), new Date(2000, 0, 1));
  mkdirSync(join(folder, 'game.wasm.gz'));
  writeFileSync(join(folder, 'game.wasm'), Buffer.from([0, 97, 115, 109]));
  writeFileSync(join(folder, 'notes.md'), 'not a kind the page serves');
  writeFileSync(join(folder, 'other.html'), 'a file of the folder that is not the page\'s');
  writeFileSync(join(root, 'secret.html'), 'outside the folder');
  symlinkSync(join(root, 'secret.html'), join(folder, 'link.html'));
  // The page's files are the ones its build lists; a kind the page has not is passed over.
  writeFileSync(join(folder, 'page-files.txt'), 'index.html\npage.js\ngame.wasm\nnotes.md\n');
  server = await startBoard(SERVER, ['--page-only', '--page', folder, '--connections-per-address', '400']);
  port = Number(new URL(server.url).port);
});

after(async () => {
  await server.stop();
});

const CASES = [
  // Paths that name no file of the page's (malformed, out of the folder, another host's): 404,
  // and the server goes on.
  ['/%zz', {}, 404], ['/%', {}, 404], ['/%2', {}, 404], ['/%ff', {}, 404], ['/%C3', {}, 404],
  ['//', {}, 404], ['///', {}, 404], ['/\\\\', {}, 404], ['/%00.html', {}, 404],
  ['/../secret.html', {}, 404], ['/%2e%2e/secret.html', {}, 404], ['http://example.com/', {}, 404],
  // Only GET and HEAD.
  ['/', { method: 'POST' }, 405], ['/', { method: 'PUT' }, 405], ['/', { method: 'DELETE' }, 405],
  ['/', { method: 'OPTIONS' }, 405], ['/', { method: 'TRACE' }, 405],
  // Another host's name, or none: what a rebound DNS name would send.
  ['/', { host: 'evil.example' }, 403], ['/', { host: `evil.example:${'PORT'}` }, 403],
  ['/', { host: '127.0.0.1:1' }, 403], ['/', { host: null }, 400],
  // Only the page's own files, of the page's kinds.
  ['/link.html', {}, 404], ['/other.html', {}, 404], ['/notes.md', {}, 404], ['/missing.js', {}, 404],
  ['/page.js/', {}, 404], ['/page-files.txt', {}, 404], ['/api/v1/board', {}, 404],
  // What the page needs.
  ['/', {}, 200], ['/index.html', {}, 200], ['/page.js?v=1', {}, 200], ['/game.wasm', {}, 200],
  ['/', { method: 'HEAD' }, 200], ['/', { host: `localhost:${'PORT'}` }, 200],
];

for (const [target, options, status] of CASES) {
  test(`${options.method ?? 'GET'} ${target}${options.host !== undefined ? ` (Host ${options.host})` : ''} gets ${status}`, async () => {
    const host = typeof options.host === 'string' ? options.host.replace('PORT', String(port)) : options.host;
    const { status: got } = await get(target, { ...options, host });
    assert.equal(got, status);
    const { status: after } = await get('/');
    assert.equal(after, 200, 'the server still serves');
  });
}

test('a browser that takes gzip gets the copy the build made, and no other', async () => {
  const body = (answer) => Buffer.from(answer.split('\r\n\r\n').slice(1).join('\r\n\r\n'), 'latin1');
  for (const encoding of ['gzip', 'gzip, deflate, br', 'br;q=1.0, gzip;q=0.5', '*']) {
    const { status, answer } = await get('/', { encoding });
    assert.equal(status, 200);
    assert.match(answer, /\r\nContent-Encoding: gzip\r\n/i, encoding);
    assert.match(answer, /\r\nVary: Accept-Encoding\r\n/i);
    assert.equal(gunzipSync(body(answer)).toString(), '<!doctype html><title>packed</title>');
  }
  for (const encoding of [undefined, 'gzip;q=0', 'br', 'gzip;q=0, *', 'identity']) {
    const { answer } = await get('/', { encoding });
    assert.doesNotMatch(answer, /Content-Encoding/i, String(encoding));
    assert.equal(body(answer).toString(), '<!doctype html><title>page</title>');
  }
  for (const [target, plain] of [['/page.js', 'console.log(1);'], ['/game.wasm', '\0asm']]) {
    const { answer } = await get(target, { encoding: 'gzip' });
    assert.doesNotMatch(answer, /Content-Encoding/i, target);
    assert.equal(body(answer).toString('latin1'), plain);
  }
  assert.equal((await get('/index.html.gz')).status, 404);
});

// Accept-Encoding is read by its weights, by the table tests/board/http_test.cpp reads.

test('CONNECT gets 405, and the server still serves', async () => {
  const { status, answer } = await raw(`CONNECT 127.0.0.1:${port} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`);
  assert.equal(status, 405, answer);
  assert.match(answer, /\r\nAllow: GET, HEAD\r\n/i);
  assert.equal((await get('/')).status, 200);
});

test('two Host headers get 400, whichever comes first', async () => {
  for (const [first, second] of [[`127.0.0.1:${port}`, 'evil.com'], ['evil.com', `127.0.0.1:${port}`],
    [`127.0.0.1:${port}`, `127.0.0.1:${port}`]]) {
    const { status } = await raw(`GET / HTTP/1.1\r\nHost: ${first}\r\nHost: ${second}\r\nConnection: close\r\n\r\n`);
    assert.equal(status, 400, `${first} then ${second}`);
  }
  assert.equal((await get('/')).status, 200);
});

test('content types are the page\'s own', async () => {
  const types = { '/': 'text/html; charset=utf-8', '/page.js': 'text/javascript; charset=utf-8', '/game.wasm': 'application/wasm' };
  for (const [target, type] of Object.entries(types)) {
    const { answer } = await get(target);
    assert.match(answer, new RegExp(`\r\nContent-Type: ${type.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}\r\n`, 'i'));
  }
  const { answer } = await get('/', { method: 'HEAD' });
  assert.equal(answer.split('\r\n\r\n')[1], '');
});

test('a request line that is not HTTP gets 400 and the connection is closed', async () => {
  for (const text of ['HELLO\r\n\r\n', 'GET / HTTP/1.1\r\nHost: \x01\x02\r\n\r\n', '\0\0\0\r\n\r\n']) {
    const { status } = await raw(text);
    assert.equal(status, 400);
  }
  assert.equal((await get('/')).status, 200);
});

test('three hundred connections at once are all served', async () => {
  const one = () => new Promise((done, fail) => {
    const req = request({ host: '127.0.0.1', port, path: '/', agent: false }, (response) => {
      response.resume();
      response.on('end', () => done(response.statusCode));
    });
    req.on('error', fail);
    req.end();
  });
  const statuses = await Promise.all(Array.from({ length: 300 }, one));
  assert.deepEqual(new Set(statuses), new Set([200]));
  assert.equal(server.child.exitCode, null);
});

// Each refused in one line: a page-only server with no page, or with a board's own flags, or of a
// folder that is no page.
const BAD_ARGUMENTS = [
  [['--page-only'], 2, '--page-only serves the page of --page'],
  [['--page-only', '--page', 'PAGE', '--data', 'PAGE'], 2, '--page-only serves the page alone'],
  [['--page-only', '--page', 'PAGE', '--database', 'postgresql://x'], 2, '--page-only serves the page alone'],
  [['--page-only', '--page', 'PAGE', '--listen', '127.0.0.1:65536'], 2, '--listen'],
  [['--page-only', '--page', 'PAGE', '--listen', 'nowhere'], 2, '--listen'],
  [['--page-only', '--page', '/nowhere/at/all'], 1, '--page: '],
  [['--page-only', '--page', 'PAGE/index.html'], 1, '--page: '],
  [['--page-only', '--port', '80'], 2, "'--port'"],
];

for (const [argv, status, message] of BAD_ARGUMENTS) {
  test(`the command line ${JSON.stringify(argv)} is refused`, () => {
    const args = argv.map((word) => word.replace('PAGE', folder));
    const result = spawnSync(SERVER, args, { encoding: 'utf8', timeout: 10000 });
    assert.equal(result.status, status, result.stderr);
    assert.ok(result.stderr.includes(message), result.stderr);
    assert.equal(result.stderr.trim().split('\n').length, 1, result.stderr);
  });
}

test('--help says how to serve the page alone, and starts nothing', () => {
  const result = spawnSync(SERVER, ['--page-only', '--page', folder, '--help'], { encoding: 'utf8', timeout: 10000 });
  assert.equal(result.status, 0, result.stderr);
  assert.match(result.stdout, /--page-only/);
});

// A browser asking again for bytes it holds (If-None-Match with the ETag it was given) is told
// it has them, with no body; the gzip copy and the plain file are other bytes, with tags of their
// own; and a tag of bytes no longer there gets the file.
test('an answer names its bytes, and asking again for the same bytes gets 304', async () => {
  const tagOf = (answer) => /\r\nETag: ("[^"]+")\r\n/i.exec(answer)?.[1];
  const plain = await get('/index.html');
  const packed = await get('/index.html', { encoding: 'gzip' });
  assert.equal(plain.status, 200);
  assert.ok(tagOf(plain.answer) && tagOf(packed.answer), plain.answer);
  assert.notEqual(tagOf(plain.answer), tagOf(packed.answer));
  const again = (tag, encoding = '') => raw(`GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n` +
    `${encoding}If-None-Match: ${tag}\r\nConnection: close\r\n\r\n`);
  const held = await again(tagOf(plain.answer));
  assert.equal(held.status, 304);
  assert.ok(held.answer.endsWith('\r\n\r\n'), 'a 304 has no body');
  assert.equal((await again(`"other", ${tagOf(packed.answer)}`, 'Accept-Encoding: gzip\r\n')).status, 304);
  assert.equal((await again(tagOf(packed.answer))).status, 200, 'the gzip copy\'s tag is not the file\'s');
  assert.equal((await again('"gone"')).status, 200);
});
