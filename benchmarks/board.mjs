// The board's cost, on SQLite and on a PostgreSQL cluster of its own, over loopback:
// verifications a second with one worker (one core), board reads a second with their
// 99th-percentile latency, the time from a submission to its verdict on an idle board, and (on
// SQLite) from the page's Submit to the verdict shown, in headless Chromium.
//   node benchmarks/board.mjs BOARD BOARD_KEYS RUNNER OUTPUT_DIR [RUNS] [SECONDS] [PAGE_DIR]
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { headerBomb, linkOf, memoryOf, releaseOf, slowClients, startBoard, startPostgres, submit, verdict }
  from '../tests/board/support.mjs';
import { launchBrowser, started } from '../tests/web/browser.mjs';
import { median } from './median.mjs';

const [BOARD, BOARD_KEYS, RUNNER, OUTPUT, RUNS = '100', SECONDS = '5', PAGE = ''] = process.argv.slice(2);
if (!OUTPUT) {
  console.error('usage: node benchmarks/board.mjs BOARD BOARD_KEYS RUNNER OUTPUT_DIR [RUNS] [SECONDS]');
  process.exit(2);
}
mkdirSync(OUTPUT, { recursive: true });
const RELEASE = releaseOf(RUNNER);

// Each run a play of its own: START pressed after another number of idle frames, another seed.
function variant(pattern) {
  return execFileSync(BOARD_KEYS, ['win', String(40 + pattern)]).toString();
}
const framesOf = (text) => JSON.parse(execFileSync(RUNNER, ['--verify', '--keys', '-'], { input: text }).toString()).frames;

// Runs verified a second: submitted all at once, timed by the board's own clock from the first
// verdict to the last.
async function verifications(url, count, first) {
  const answers = await Promise.all(Array.from({ length: count }, (_, i) =>
    submit(url, { name: `Bench ${first + i}`, link: linkOf(variant(first + i + 1), RELEASE) })));
  for (const answer of answers) {
    if (answer.status !== 202) {
      throw new Error(`a submission was refused: ${JSON.stringify(answer.body)}`);
    }
  }
  const times = [];
  for (const answer of answers) {
    const run = await verdict(url, answer.body.id, 120);
    if (run.state !== 'verified') {
      throw new Error(`a run was not verified: ${run.reason}`);
    }
    times.push(Date.parse(run.verified_at));
  }
  return (count - 1) / ((Math.max(...times) - Math.min(...times)) / 1000);
}

async function reads(url, seconds, clients = 8) {
  const latencies = [];
  const until = performance.now() + seconds * 1000;
  await Promise.all(Array.from({ length: clients }, async () => {
    while (performance.now() < until) {
      const began = performance.now();
      const response = await fetch(new URL('api/v1/board?limit=100', url));
      await response.arrayBuffer();
      if (response.status !== 200) {
        throw new Error(`a board read answered ${response.status}`);
      }
      latencies.push(performance.now() - began);
    }
  }));
  latencies.sort((a, b) => a - b);
  return { perSecond: latencies.length / seconds, p99: latencies[Math.floor(latencies.length * 0.99)] };
}

// A submission at a time on an idle board: milliseconds from the POST to the verdict.
async function latencies(url, count, first) {
  const times = [];
  for (let i = 0; i < count; ++i) {
    const began = performance.now();
    const answer = await submit(url, { name: `Alone ${first + i}`, link: linkOf(variant(first + i + 1), RELEASE) });
    await verdict(url, answer.body.id, 60);
    times.push(performance.now() - began);
  }
  return times;
}

// In the page: from Submit to the verdict under the picture, a win replayed from a link each time.
async function pageLatencies(url, count, first) {
  const browser = await launchBrowser();
  const times = [];
  try {
    for (let i = 0; i < count; ++i) {
      const page = await browser.newPage();
      await page.goto(`${url}${linkOf(variant(first + i + 1), RELEASE)}`);
      await started(page);
      await page.waitForFunction(() => window.bubblefish.replayDone === true && window.bubblefish.board() &&
                                        window.bubblefish.state() === 2, null, { timeout: 60000 });
      await page.evaluate((name) => localStorage.setItem('bubblefish-board-name', name), `Page ${first + i}`);
      const began = performance.now();
      await page.click('#submit');
      await page.waitForFunction(() => document.getElementById('notice').textContent.startsWith('Verified'),
        null, { timeout: 60000 });
      times.push(performance.now() - began);
      await page.close();
    }
  } finally {
    await browser.close();
  }
  return times;
}

// The server's peak memory (MB) before and under attack: 8 connections each sending 64 MB of
// headers at once, then 400 connections from one address sending theirs a line every half second
// for 3 s.
async function underAttack(board) {
  const { port } = new URL(board.url);
  const host = `127.0.0.1:${port}`;
  const peak = () => memoryOf(board.child.pid).peak / 1024;
  const idle = peak();
  await Promise.all(Array.from({ length: 8 }, () => headerBomb(Number(port), host, 64)));
  const bombed = peak();
  const slow = slowClients(Number(port), host, 400);
  await new Promise((wake) => setTimeout(wake, 3000));
  const dripped = peak();
  await slow.stop();
  return { idle, bombed, dripped };
}

const OPEN = ['--submissions-per-minute', '1000000', '--queued-per-address', '1000000',
              '--connections-per-address', '100000', '--runner', RUNNER];
const cluster = startPostgres();
const rows = [];
try {
  for (const [name, args] of [['SQLite', ['--data', mkdtempSync(join(OUTPUT, 'sqlite-'))]],
                              ['PostgreSQL', ['--database', cluster.database().url]]]) {
    const page = PAGE && name === 'SQLite' ? ['--page', PAGE] : [];
    const board = await startBoard(BOARD, [...args, ...OPEN, '--workers', '1', ...page]);
    try {
      await verifications(board.url, 10, 0); // warm
      const rate = await verifications(board.url, Number(RUNS), 10);
      const read = await reads(board.url, Number(SECONDS));
      const alone = await latencies(board.url, 20, 10 + Number(RUNS));
      const inPage = page.length ? await pageLatencies(board.url, 5, 30 + Number(RUNS)) : null;
      rows.push({ name, rate, read, alone, inPage });
    } finally {
      await board.stop();
    }
    // Attacked with every limit as a board starts with them.
    const attacked = await startBoard(BOARD, [...args, '--runner', RUNNER, '--workers', '1']);
    try {
      rows.at(-1).memory = await underAttack(attacked);
    } finally {
      await attacked.stop();
    }
  }
} finally {
  cluster.stop();
}
// The timed wins' lengths, for the heading.
const timed = Array.from({ length: Number(RUNS) }, (_, i) => framesOf(variant(10 + i + 1)));
console.log(`The board over loopback: ${RUNS} wins of ${Math.min(...timed)} to ${Math.max(...timed)} frames ` +
            `(median ${median(timed)}) verified by one worker; ` +
            `board reads of the top 100 (${10 + Number(RUNS)} entries) by 8 clients for ${SECONDS} s`);
console.log('As docs/performance.md gives it:');
console.log('| database | verifications a second, one core | board reads a second | 99th percentile read | a submission to its verdict | the page\'s Submit to its verdict |');
console.log('|---|---|---|---|---|---|');
const withCommas = (number) => Math.round(number).toLocaleString('en-US');
for (const { name, rate, read, alone, inPage } of rows) {
  console.log(`| ${name} | ${withCommas(rate)} | ${withCommas(read.perSecond)} | ${read.p99.toFixed(1)} ms | ` +
              `${median(alone).toFixed(0)} ms (longest ${Math.max(...alone).toFixed(0)}) | ` +
              `${inPage ? `${median(inPage).toFixed(0)} ms (longest ${Math.max(...inPage).toFixed(0)})` : ''} |`);
}
console.log('The board\'s peak memory, started afresh, and under one client\'s attacks');
console.log('As docs/performance.md gives it:');
console.log('| database | peak memory | under 8 header bombs of 64 MB at once | under 400 slow connections |');
console.log('|---|---|---|---|');
for (const { name, memory } of rows) {
  console.log(`| ${name} | ${memory.idle.toFixed(1)} MB | ${memory.bombed.toFixed(1)} MB | ${memory.dripped.toFixed(1)} MB |`);
}
