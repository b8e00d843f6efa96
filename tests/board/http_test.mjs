// The board's HTTP under what one client on the open internet can send, on SQLite and on a
// PostgreSQL cluster of the test's own: a header bomb, hundreds of slow connections, a refused
// request's body written as a second request, Expect, bad and doubled Content-Lengths, pipelined
// requests and a half-close. Every client is on 127.0.0.1 or 127.0.0.2, bounded in count and time.
//   node --test tests/board/http_test.mjs BOARD RUNNER OUTPUT_DIR
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { exchange, getJson, headerBomb, memoryOf, slowClients, startBoard, startPostgres } from './support.mjs';

const [BOARD, RUNNER, OUTPUT] = process.argv.slice(-3);
mkdirSync(OUTPUT, { recursive: true });

const wait = (ms) => new Promise((wake) => setTimeout(wake, ms));

// The statuses of the answers one after another on a connection, each read to the end of its
// body by its Content-Length.
function statuses(answer) {
  const found = [];
  let at = 0;
  while (at < answer.length) {
    const end = answer.indexOf('\r\n\r\n', at);
    const head = /^HTTP\/1\.1 (\d{3}) /.exec(answer.slice(at, end));
    if (end < 0 || !head) {
      found.push(`not an answer: ${answer.slice(at, at + 40)}`);
      break;
    }
    found.push(Number(head[1]));
    const length = /\r\nContent-Length: (\d+)\r\n/i.exec(`${answer.slice(at, end)}\r\n`);
    at = end + 4 + (length ? Number(length[1]) : 0);
  }
  return found;
}

const backends = [
  { name: 'SQLite', args: () => ['--data', mkdtempSync(join(OUTPUT, 'sqlite-'))] },
  {
    name: 'PostgreSQL',
    args: () => {
      cluster ??= startPostgres();
      return ['--database', cluster.database().url];
    },
  },
];
let cluster;
after(() => cluster?.stop());

for (const backend of backends) {
  describe(backend.name, () => {
    let board;
    let port;
    let host;
    before(async () => {
      board = await startBoard(BOARD, [...backend.args(), '--runner', RUNNER, '--workers', '1']);
      port = Number(new URL(board.url).port);
      host = `Host: 127.0.0.1:${port}`;
    });
    after(async () => board?.stop());

    const request = (lines, body = '') => `${lines.join('\r\n')}\r\n\r\n${body}`;
    const categories = () => request(['GET /api/v1/categories HTTP/1.1', host]);

    test('a 64 MB header bomb is refused with 431 and the board\'s memory stays where it was', async () => {
      const before = memoryOf(board.child.pid);
      const answer = await headerBomb(port, `127.0.0.1:${port}`, 64);
      assert.deepEqual(statuses(answer), [431], answer.slice(0, 300));
      assert.match(answer, /\r\nConnection: close\r\n/);
      const after = memoryOf(board.child.pid);
      assert.ok(after.peak - before.peak < 4096, `the peak grew from ${before.peak} kB to ${after.peak} kB`);
      // A hundred and one short headers are too many lines, whatever their size.
      const lines = Array.from({ length: 101 }, (_, i) => `X-Line-${i}: ${i}`);
      const many = await exchange(port, (socket) => socket.write(request(['GET /api/v1/categories HTTP/1.1', host, ...lines])));
      assert.deepEqual(statuses(many.answer), [431]);
      assert.equal((await getJson(board.url, 'api/v1/categories')).status, 200, 'the board answers on');
    });

    test('400 slow connections from one address: another address is answered within a second', async () => {
      const before = memoryOf(board.child.pid);
      const slow = slowClients(port, `127.0.0.1:${port}`, 400);
      // Once the board holds its 32 and has turned the rest away, however loaded the machine.
      for (let tries = 0; tries < 400 && slow.closed() < 400 - 32; ++tries) {
        await wait(25);
      }
      const started = Date.now();
      const other = await exchange(port, (socket) => socket.write(request(['GET /api/v1/categories HTTP/1.1', host, 'Connection: close'])),
                                   { localAddress: '127.0.0.2' });
      const took = Date.now() - started;
      assert.deepEqual(statuses(other.answer), [200], other.answer);
      assert.ok(took < 1000, `answered in ${took} ms`);
      // The address itself holds its 32 connections: one more is told so and closed.
      const more = await exchange(port, (socket) => socket.write(categories()));
      assert.deepEqual(statuses(more.answer), [429], more.answer);
      assert.match(more.answer, /too many connections from this address/);
      assert.ok(more.closed);
      const peak = memoryOf(board.child.pid).peak;
      await slow.stop();
      // The board lets the closed ones go before the next test begins.
      for (let tries = 0; tries < 200; ++tries) {
        const next = await exchange(port, (socket) => socket.write(request(['GET /api/v1/categories HTTP/1.1', host, 'Connection: close'])));
        if (statuses(next.answer)[0] !== 429) {
          break;
        }
        await wait(25);
      }
      assert.ok(peak - before.peak < 16 * 1024, `the peak grew from ${before.peak} kB to ${peak} kB`);
    });

    test('a refused request is answered with Connection: close, and no byte of its body is read as a request', async () => {
      const smuggled = request(['GET /api/v1/categories HTTP/1.1', host]);
      const cases = [
        [411, ['POST /api/v1/runs HTTP/1.1', host, 'Transfer-Encoding: chunked'], `${smuggled.length.toString(16)}\r\n${smuggled}\r\n0\r\n\r\n`],
        [413, ['POST /api/v1/runs HTTP/1.1', host, 'Content-Length: 999999'], smuggled],
        [403, ['POST /api/v1/runs HTTP/1.1', 'Host: evil.example', `Content-Length: ${smuggled.length}`], smuggled],
        [403, ['GET /api/v1/board HTTP/1.1', 'Host: evil.example'], smuggled],
        [400, ['POST /api/v1/runs HTTP/1.1', host, 'Content-Length: 23', 'Content-Length: 5'], smuggled],
      ];
      for (const [status, lines, body] of cases) {
        const sent = await exchange(port, (socket) => socket.write(request(lines, body)));
        assert.deepEqual(statuses(sent.answer), [status], `${lines[2]}: ${sent.answer}`);
        assert.match(sent.answer, /\r\nConnection: close\r\n/, lines[2]);
        assert.doesNotMatch(sent.answer, /Keep-Alive/i);
        assert.ok(sent.closed, `${lines[2]}: the connection is closed`);
      }
    });

    test('Expect: 100-continue is answered with the refusal when the headers refuse, and with 100 otherwise', async () => {
      const big = await exchange(port, (socket) => socket.write(request(['POST /api/v1/runs HTTP/1.1', host,
        'Content-Length: 99999999', 'Content-Type: application/json', 'Expect: 100-continue'])));
      assert.deepEqual(statuses(big.answer), [413], big.answer);
      assert.doesNotMatch(big.answer, /100 Continue/);
      const body = '{"name": 1}';
      const small = await exchange(port, (socket) => {
        socket.write(request(['POST /api/v1/runs HTTP/1.1', host, `Content-Length: ${body.length}`,
                              'Content-Type: application/json', 'Expect: 100-continue', 'Connection: close']));
        socket.once('data', () => socket.write(body));
      });
      assert.deepEqual(statuses(small.answer), [100, 400], small.answer);
      assert.match(small.answer, /names no player/);
    });

    test('a Content-Length that is not one number is a 400', async () => {
      for (const value of ['abc', '-1', '+23', '1 2', '0x10', '23, 5', '']) {
        const sent = await exchange(port, (socket) => socket.write(request(['POST /api/v1/runs HTTP/1.1', host,
          `Content-Length: ${value}`], '{}')));
        assert.deepEqual(statuses(sent.answer), [400], `Content-Length: ${value}: ${sent.answer}`);
        assert.ok(sent.closed);
      }
    });

    test('five pipelined requests are answered in order, and a half-closed connection gets its answer', async () => {
      const targets = ['/api/v1/categories', '/api/v1/runs/aaaaaaaaaaaa', '/api/v1/board', '/nothing', '/api/v1/categories'];
      const sent = await exchange(port, (socket) => {
        socket.write(targets.map((target) => request([`GET ${target} HTTP/1.1`, host])).join(''));
        socket.end();
      });
      assert.deepEqual(statuses(sent.answer), [200, 404, 200, 404, 200], sent.answer);
      assert.ok(sent.closed, 'closed once the last is answered');
      const half = await exchange(port, (socket) => {
        socket.write(categories());
        socket.end();
      });
      assert.deepEqual(statuses(half.answer), [200]);
      const post = await exchange(port, (socket) => {
        socket.write(request(['POST /api/v1/runs HTTP/1.1', host, 'Content-Length: 2', 'Content-Type: application/json'], '[]'));
        socket.end();
      });
      assert.deepEqual(statuses(post.answer), [400]);
      assert.match(post.answer, /not a JSON object/);
    });
  });
}
