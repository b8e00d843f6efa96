// The board behind Debian's nginx, by the site the project ships (deploy/nginx.conf), with only
// its ports moved to free ones of the test's: a win is submitted and ranked through it, and one
// client's limit holds however it names itself in X-Forwarded-For.
//   node --test tests/board/nginx_test.mjs BOARD BOARD_KEYS RUNNER OUTPUT_DIR
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort, linkOf, releaseOf, startBoard, startNginx } from './support.mjs';

const [BOARD, BOARD_KEYS, RUNNER, OUTPUT] = process.argv.slice(-4);
const SITE = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'deploy', 'nginx.conf');
const NAME = 'board.example.org';
mkdirSync(OUTPUT, { recursive: true });
const link = (text) => linkOf(text, releaseOf(RUNNER));
const keys = (ending, idle) => execFileSync(BOARD_KEYS, [ending, String(idle)]).toString();

let board;
let proxy;
let proxyPort;

before(async () => {
  const folder = mkdtempSync(join(OUTPUT, 'nginx-'));
  board = await startBoard(BOARD, ['--data', join(folder, 'data'), '--runner', RUNNER, '--workers', '1',
                                   '--submissions-per-minute', '1', '--trusted-proxy', '127.0.0.1',
                                   '--host', NAME]);
  proxyPort = await freePort();
  // The site as shipped, on the test's ports: nginx on 127.0.0.1 alone, the board where it is.
  const site = readFileSync(SITE, 'utf8')
    .replace(/^\s*listen 80;$/m, `    listen 127.0.0.1:${proxyPort};`)
    .replace(/^\s*listen \[::\]:80;$/m, '')
    .replace('http://127.0.0.1:8080', board.url.replace(/\/$/, ''));
  assert.notEqual(site, readFileSync(SITE, 'utf8'));
  proxy = await startNginx(folder, site, () => send('GET', '/api/v1/categories'));
});

after(async () => {
  proxy?.stop();
  await board?.stop();
});

// A request to nginx from `localAddress`, naming the site.
function send(method, path, body, { localAddress = '127.0.0.2', headers = {} } = {}) {
  return new Promise((done, fail) => {
    const request = httpRequest({
      host: '127.0.0.1', port: proxyPort, method, path, localAddress,
      headers: { Host: NAME, 'Content-Type': 'application/json', ...headers },
    }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => done({ status: response.statusCode, headers: response.headers, body: text }));
    });
    request.on('error', fail);
    request.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

test('a win submitted through nginx is verified, and the board read through it ranks it', async () => {
  const sent = await send('POST', '/api/v1/runs', { name: 'Proxied Fish', link: link(keys('win', 40)) },
                          { headers: { Origin: `https://${NAME}` } });
  assert.equal(sent.status, 202, sent.body);
  const { id } = JSON.parse(sent.body);
  let run;
  for (const until = Date.now() + 20000; Date.now() < until;) {
    run = JSON.parse((await send('GET', `/api/v1/runs/${id}`)).body);
    if (run.state !== 'queued') {
      break;
    }
    await new Promise((wake) => setTimeout(wake, 50));
  }
  assert.equal(run.state, 'verified', JSON.stringify(run));
  const listed = JSON.parse((await send('GET', '/api/v1/board')).body);
  assert.deepEqual(listed.entries.map((entry) => [entry.rank, entry.name, entry.id]), [[1, 'Proxied Fish', id]]);
});

test('one client\'s limit holds through nginx, whatever it sends as X-Forwarded-For', async () => {
  // The win above was 127.0.0.2's one submission of the minute.
  const again = await send('POST', '/api/v1/runs', { name: 'Proxied Fish', link: link(keys('win', 41)) });
  assert.equal(again.status, 429, again.body);
  const spoofed = await send('POST', '/api/v1/runs', { name: 'Spoofer', link: link(keys('win', 42)) },
                             { headers: { 'X-Forwarded-For': '203.0.113.7' } });
  assert.equal(spoofed.status, 429, 'a client that names another address is still itself');
  // Another client behind the same proxy has a limit of its own.
  const other = await send('POST', '/api/v1/runs', { name: 'Other', link: link(keys('win', 43)) },
                           { localAddress: '127.0.0.3' });
  assert.equal(other.status, 202, other.body);
  // A header bomb stops at nginx, which the board never sees.
  const bomb = await send('GET', '/api/v1/categories', undefined, { headers: { 'X-Bomb': 'b'.repeat(64 * 1024) } });
  assert.equal(bomb.status, 400);
});
