// The page's cost in headless Chromium, as the page test runs it: what a first visit fetches, the
// CPU time of every browser process (from /proc) over SECONDS seconds, and the canvas draws a
// second, first on the still start screen, then in play (a replay link of the speed benchmark's
// active play: a new game begun as soon as one ends, swimming and snapping all the while).
//   node benchmarks/page.mjs PAGE_FOLDER [SECONDS]
import { readdirSync, readFileSync } from 'node:fs';
import { deflateRawSync } from 'node:zlib';
import { serve } from '../web/serve.mjs';
import { keptForOffline, launchBrowser, started } from '../tests/web/browser.mjs';

const [pageFolder, secondsText = '30'] = process.argv.slice(2);
const seconds = Number(secondsText);
if (!pageFolder || !Number.isInteger(seconds) || seconds < 1 || seconds > 600) {
  console.error('usage: node benchmarks/page.mjs PAGE_FOLDER [SECONDS (1 to 600, default 30)]');
  process.exit(1);
}
const version = readFileSync(new URL('../VERSION', import.meta.url), 'utf8').trim();
const TICKS_PER_SECOND = 100; // the kernel's clock ticks, as /proc/PID/stat counts CPU time

// Each process below this one, with its CPU time so far in clock ticks.
function descendantsCpu() {
  const parent = new Map();
  const ticks = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) {
      continue;
    }
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(name), Number(fields[1]));
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch {
      // gone between the listing and the read
    }
  }
  const below = (pid) => {
    for (let up = parent.get(pid); up !== undefined && up > 1; up = parent.get(up)) {
      if (up === process.pid) {
        return true;
      }
    }
    return false;
  };
  return new Map([...ticks].filter(([pid]) => below(pid)));
}

// CPU seconds the browser spent over the next `seconds` seconds (a process that began meanwhile
// counts whole), and the draws on the canvas meanwhile.
async function measure(page) {
  const before = descendantsCpu();
  const drawsBefore = await page.evaluate(() => window.benchDraws);
  await page.waitForTimeout(seconds * 1000);
  const drawsAfter = await page.evaluate(() => window.benchDraws);
  let spent = 0;
  for (const [pid, now] of descendantsCpu()) {
    spent += now - (before.get(pid) ?? 0);
  }
  return { cpu: spent / TICKS_PER_SECOND, draws: (drawsAfter - drawsBefore) / seconds };
}

// The speed benchmark's active play as a key script, long enough to outlast the measure.
function activePlay(frames) {
  const lines = ['30 .'];
  for (let made = 30, up = true; made < frames; made += 10, up = !up) {
    lines.push('1 S', `8 ${up ? 'U' : 'D'}`, `1 ${up ? 'UA' : 'DA'}`);
  }
  return `${lines.join('\n')}\n`;
}

// What a first visit fetches until the page is kept for offline play: the bytes the server sent,
// headers and all (gzipped where the browser takes it), and how many answers had a body.
async function firstVisitBytes(browser) {
  const counted = await serve(pageFolder);
  let bytes = 0;
  let answers = 0;
  const sent = new WeakMap(); // each connection's bytes written so far
  counted.server.on('request', (request, response) => response.on('finish', () => {
    const { socket } = request;
    const before = sent.get(socket) ?? 0;
    sent.set(socket, socket.bytesWritten);
    bytes += socket.bytesWritten - before;
    answers += response.statusCode === 200 ? 1 : 0;
  }));
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(counted.url);
  await started(page);
  await keptForOffline(page, pageFolder);
  await context.close();
  counted.server.close();
  counted.server.closeAllConnections();
  return { bytes, answers };
}

const { server, url } = await serve(pageFolder);
const browser = await launchBrowser();
try {
  const visit = await firstVisitBytes(browser);
  console.log(`first visit: ${visit.bytes} bytes sent, ${visit.answers} files, until kept for offline play`);
  console.log(`page in headless Chromium, ${seconds} s each`);
  console.log(`${'screen'.padEnd(20)} ${'CPU s / 30 s'.padStart(12)} ${'draws / s'.padStart(10)}`);
  for (const [what, hash] of [
    ['still start screen', ''],
    ['play', `#replay=${version}:${deflateRawSync(Buffer.from(activePlay(60 * (seconds + 20))), { level: 9 }).toString('base64url')}`],
  ]) {
    const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
    // Every draw of a picture on the canvas, whichever build of the page draws it.
    await page.addInitScript(() => {
      window.benchDraws = 0;
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function draw(...args) {
        window.benchDraws += 1;
        return put.apply(this, args);
      };
    });
    await page.goto(url + hash);
    await started(page);
    await page.waitForTimeout(2000);
    if (hash !== '' && await page.evaluate(() => window.bubblefish.state()) === 0) {
      throw new Error('the replay of active play never began a game');
    }
    const { cpu, draws } = await measure(page);
    console.log(`${what.padEnd(20)} ${(cpu * 30 / seconds).toFixed(2).padStart(12)} ${draws.toFixed(1).padStart(10)}`);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
