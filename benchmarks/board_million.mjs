// The board at a million entries, on SQLite and on a PostgreSQL cluster of its own, over
// loopback: the 99th-percentile time of the four reads (the top page, a page deep in by cursor, a
// run's rank, around the name at the middle), the top page's reads a second by 8 clients beside
// nginx serving the same bytes as a file, and verifications a second with 1, 2 and 4 servers
// (one worker each) on one PostgreSQL.
//   node benchmarks/board_million.mjs BOARD BOARD_SEED BOARD_KEYS RUNNER OUTPUT_DIR [ENTRIES]
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import {
  freePort, getJson, linkOf, releaseOf, slowRunner, startBoard, startNginx, startPostgres, submit, verdict,
} from '../tests/board/support.mjs';

const [BOARD, BOARD_SEED, BOARD_KEYS, RUNNER, GIVEN_OUTPUT, ENTRIES = '1000000'] = process.argv.slice(2);
// nginx's paths are its prefix's: the folder in full.
const OUTPUT = GIVEN_OUTPUT && resolve(GIVEN_OUTPUT);
if (!OUTPUT) {
  console.error('usage: node benchmarks/board_million.mjs BOARD BOARD_SEED BOARD_KEYS RUNNER OUTPUT_DIR [ENTRIES]');
  process.exit(2);
}
mkdirSync(OUTPUT, { recursive: true });
const RELEASE = releaseOf(RUNNER);
const COUNT = Number(ENTRIES);
const win = (idle) => linkOf(execFileSync(BOARD_KEYS, ['win', String(idle)]).toString(), RELEASE);
const OPEN = ['--submissions-per-minute', '1000000', '--queued-per-address', '1000000',
              '--connections-per-address', '100000', '--runner', RUNNER];
const withCommas = (number) => Math.round(number).toLocaleString('en-US');

// A seeded entry's name and id, the nth of the seed.
const seeded = (n) => String(n).padStart(7, '0');
const spread = (i) => 1 + ((i * 7919 + 13) % COUNT);

// Milliseconds at the 99th percentile of `count` reads one after another, after 200 unmeasured.
async function p99(url, path, count = 2000) {
  const times = [];
  for (let i = -200; i < count; ++i) {
    const began = performance.now();
    const response = await fetch(new URL(path(i < 0 ? -i : i), url));
    await response.arrayBuffer();
    if (response.status !== 200) {
      throw new Error(`${path(i)} answered ${response.status}`);
    }
    if (i >= 0) {
      times.push(performance.now() - began);
    }
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(count * 0.99)];
}

// Reads a second of one address by 8 clients for `seconds`.
async function readsPerSecond(address, seconds = 5, clients = 8) {
  let reads = 0;
  const until = performance.now() + seconds * 1000;
  await Promise.all(Array.from({ length: clients }, async () => {
    while (performance.now() < until) {
      const response = await fetch(address);
      await response.arrayBuffer();
      reads += 1;
    }
  }));
  return reads / seconds;
}

// nginx serving one file, in a folder of its own; resolves with the file's address and a stop.
async function staticServer(body) {
  const folder = mkdtempSync(join(OUTPUT, 'static-'));
  const port = await freePort();
  writeFileSync(join(folder, 'board.json'), body);
  const address = `http://127.0.0.1:${port}/board.json`;
  const nginx = await startNginx(folder, `server { listen 127.0.0.1:${port}; root ${folder}; access_log off; }\n`,
                                 async () => (await fetch(address)).arrayBuffer());
  return { address, stop: nginx.stop };
}

// Runs verified a second by `servers` servers of one worker each on one database: `count` wins
// submitted to them in turn (all at once), timed by the database's clock from the first verdict to the last.
async function verifications(url, servers, count, first) {
  // The runs are queued first, by a server whose one worker is held by a slow replay, so that
  // the servers measured verify a queue rather than wait for submissions.
  const slow = slowRunner(RUNNER, 2);
  const queueing = await startBoard(BOARD, ['--database', url, ...OPEN.slice(0, 6), '--runner', slow.path,
                                            '--workers', '1'], slow.env);
  const sent = [];
  for (let i = 0; i < count; ++i) {
    sent.push(await submit(queueing.url, { name: `Verifier ${first + i}`, link: win(first + i) }));
  }
  await queueing.stop();
  // The queueing server's own verdicts (its slow replays) are not counted: only those given once
  // the servers measured start (the database's clock is this machine's).
  const started = Date.now();
  const boards = await Promise.all(Array.from({ length: servers }, () =>
    startBoard(BOARD, ['--database', url, ...OPEN, '--workers', '1'])));
  try {
    const times = [];
    for (const answer of sent) {
      if (answer.status !== 202) {
        throw new Error(`a submission was refused: ${JSON.stringify(answer.body)}`);
      }
      const run = await verdict(boards[0].url, answer.body.id, 300);
      if (run.state !== 'verified') {
        throw new Error(`a run was not verified: ${run.reason}`);
      }
      times.push(Date.parse(run.verified_at));
    }
    const measured = times.filter((time) => time >= started);
    return (measured.length - 1) / ((Math.max(...measured) - Math.min(...measured)) / 1000);
  } finally {
    await Promise.all(boards.map((board) => board.stop()));
  }
}

const cluster = startPostgres();
const rows = [];
let rates = [];
try {
  const postgres = cluster.database().url;
  for (const [name, args, where] of [
    ['SQLite', ['--data', mkdtempSync(join(OUTPUT, 'sqlite-'))], null],
    ['PostgreSQL', ['--database', postgres], postgres]]) {
    const file = where ?? join(args[1], 'board.sqlite3');
    const began = performance.now();
    const median = execFileSync(BOARD_SEED, [file, String(COUNT), win(40)]).toString().trim();
    const seconds = (performance.now() - began) / 1000;
    const board = await startBoard(BOARD, [...args, ...OPEN, '--workers', '1']);
    try {
      // Cursors deep in: the next of a page around names spread over the board.
      const cursors = [];
      for (let i = 0; i < 100; ++i) {
        cursors.push((await getJson(board.url, `api/v1/board?around=${encodeURIComponent(`Seed ${seeded(spread(i))}`)}&limit=1`)).body.next);
      }
      const row = {
        name,
        seconds,
        top: await p99(board.url, () => 'api/v1/board?limit=100'),
        deep: await p99(board.url, (i) => `api/v1/board?limit=100&after=${encodeURIComponent(cursors[i % 100])}`),
        rank: await p99(board.url, (i) => `api/v1/runs/seed0${seeded(spread(i))}`),
        around: await p99(board.url, () => `api/v1/board?around=${encodeURIComponent(median)}`),
        reads: await readsPerSecond(new URL('api/v1/board?limit=100', board.url)),
      };
      const body = await (await fetch(new URL('api/v1/board?limit=100', board.url))).text();
      row.bytes = body.length;
      const nginx = await staticServer(body);
      try {
        row.staticReads = await readsPerSecond(nginx.address);
      } finally {
        nginx.stop();
      }
      rows.push(row);
    } finally {
      await board.stop();
    }
  }
  // 200 wins for each server, each a play of its own.
  for (const [servers, first] of [[1, 1000], [2, 1200], [4, 1600]]) {
    rates.push([servers, await verifications(postgres, servers, 200 * servers, first)]);
  }
} finally {
  cluster.stop();
}

console.log(`The board at ${withCommas(COUNT)} entries (seeded through its store), one client's reads one after another`);
console.log('As docs/performance.md gives it:');
console.log('| database | seeded in | the top page, 99th percentile | a page deep in by cursor | a run\'s rank | around the middle name |');
console.log('|---|---|---|---|---|---|');
for (const row of rows) {
  console.log(`| ${row.name} | ${row.seconds.toFixed(0)} s | ${row.top.toFixed(2)} ms | ${row.deep.toFixed(2)} ms | ` +
              `${row.rank.toFixed(2)} ms | ${row.around.toFixed(2)} ms |`);
}
console.log(`The top page (${withCommas(rows[0].bytes)} bytes) read by 8 clients, beside nginx serving the same bytes as a file`);
console.log('As docs/performance.md gives it:');
console.log('| database | the board\'s top page, reads a second | nginx, the same bytes, reads a second |');
console.log('|---|---|---|');
for (const row of rows) {
  console.log(`| ${row.name} | ${withCommas(row.reads)} | ${withCommas(row.staticReads)} |`);
}
console.log(`Verifications a second on one PostgreSQL of ${withCommas(COUNT)} entries, servers of one worker each`);
console.log('As docs/performance.md gives it:');
console.log('| servers | 1 | 2 | 4 |');
console.log('|---|---|---|---|');
console.log(`| verifications a second | ${rates.map(([, rate]) => withCommas(rate)).join(' | ')} |`);
