// The page's cost in headless Chromium, as the page test runs it, each figure beside its peer:
// what a first visit fetches until the page is kept for offline play, beside each file fetched
// once; the CPU time of every browser process (from /proc) over SECONDS seconds on the still start
// screen, beside a blank page; and in play (a replay link of the speed benchmark's active play: a
// new game begun as soon as one ends, swimming and snapping all the while), beside a page that
// only draws a whole 240 x 160 picture as large on every animation frame. The CPU figures come in
// PAIRS interleaved pairs, each the median over the pairs and the ratio the median of the pairs'
// own ratios, so that a moment of load falls on both sides of a pair.
//   node benchmarks/page.mjs PAGE_FOLDER [SECONDS [PAIRS]]
import { readdirSync, readFileSync } from 'node:fs';
import { deflateRawSync } from 'node:zlib';
import { serve } from '../tests/web/page_server.mjs';
import { keptForOffline, launchBrowser, started } from '../tests/web/browser.mjs';
import { median } from './median.mjs';

const [pageFolder, secondsText = '20', pairsText = '3'] = process.argv.slice(2);
const seconds = Number(secondsText);
const pairs = Number(pairsText);
if (!pageFolder || !Number.isInteger(seconds) || seconds < 1 || seconds > 600 ||
    !Number.isInteger(pairs) || pairs < 1 || pairs > 9) {
  console.error('usage: node benchmarks/page.mjs PAGE_FOLDER [SECONDS (1 to 600, default 20) [PAIRS (1 to 9, default 3)]]');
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
// headers and all (gzipped where the browser takes it), and how many answers had a body; and the
// same had each file been sent once (its first answer with a body).
async function firstVisitBytes(browser) {
  const counted = await serve(pageFolder);
  let bytes = 0;
  let answers = 0;
  const once = new Map(); // each file's first answer with a body, in bytes
  const sent = new WeakMap(); // each connection's bytes written so far
  counted.server.on('request', (request, response) => response.on('finish', () => {
    const { socket } = request;
    const before = sent.get(socket) ?? 0;
    sent.set(socket, socket.bytesWritten);
    bytes += socket.bytesWritten - before;
    if (response.statusCode === 200) {
      answers += 1;
      const path = new URL(request.url, 'http://page').pathname.replace(/\/index\.html$/, '/');
      if (!once.has(path)) {
        once.set(path, socket.bytesWritten - before);
      }
    }
  }));
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(counted.url);
  await started(page);
  await keptForOffline(page, pageFolder);
  await context.close();
  counted.server.close();
  counted.server.closeAllConnections();
  let onceBytes = 0;
  for (const size of once.values()) {
    onceBytes += size;
  }
  return { bytes, answers, onceBytes, files: once.size };
}

// The peers: a page with nothing on it, and one that only draws a changing picture of the
// console's size, scaled as the page scales its own, on every animation frame.
const BLANK = '<!doctype html><html lang="en"><title>Blank</title></html>';
const DRAWING = `<!doctype html><html lang="en"><title>Drawing</title>
<body style="margin:0;background:#102030">
<canvas width="240" height="160" style="image-rendering:pixelated;position:fixed;left:0;top:0;
  transform-origin:0 0;transform:scale(4)"></canvas>
<script>
const context = document.querySelector('canvas').getContext('2d');
const picture = context.createImageData(240, 160);
let frame = 0;
function draw() {
  frame += 1;
  for (let i = 0; i < picture.data.length; i += 4) {
    picture.data[i] = (i >> 2) + frame;
    picture.data[i + 1] = frame;
    picture.data[i + 2] = 128;
    picture.data[i + 3] = 255;
  }
  context.putImageData(picture, 0, 0);
  requestAnimationFrame(draw);
}
requestAnimationFrame(draw);
</script></body></html>`;

const { server, url } = await serve(pageFolder);
const browser = await launchBrowser();
const playLink = `#replay=${version}:${deflateRawSync(Buffer.from(activePlay(60 * (seconds + 20))), { level: 9 }).toString('base64url')}`;
// One side's measures: the page at this link, or a peer's HTML; with `later`, measured again
// once the page has been open that many seconds.
async function run({ hash, html }, later = 0) {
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
  const opened = Date.now();
  if (html !== undefined) {
    // From the page's own server, so that it is a page of the same kind as the game's.
    await page.route(`${url}peer.html`, (route) => route.fulfill({ contentType: 'text/html', body: html }));
    await page.goto(`${url}peer.html`);
  } else {
    await page.goto(url + hash);
    await started(page);
  }
  await page.waitForTimeout(2000);
  if (hash && await page.evaluate(() => window.bubblefish.state()) === 0) {
    throw new Error('the replay of active play never began a game');
  }
  const results = [await measure(page)];
  if (later > 0) {
    await page.waitForTimeout(Math.max(0, later * 1000 - (Date.now() - opened)));
    results.push(await measure(page));
  }
  await page.close();
  return results;
}
const per30 = (cpu) => cpu * 30 / seconds;
// The rows as docs/performance.md gives them, printed at the end.
const readme = ['| the page in headless Chromium, CPU s per 30 s | the page | peer | the peer |', '|---|---|---|---|'];
const withCommas = (number) => number.toLocaleString('en-US');
function row(what, own, peers, peerName, readmeName) {
  const cpu = (results) => per30(median(results.map((r) => r.cpu))).toFixed(2);
  const draws = (results) => median(results.map((r) => r.draws)).toFixed(0);
  const shown = (results) => `${cpu(results)} (${draws(results)})`;
  const ratio = median(own.map((r, i) => (peers[i].cpu > 0 ? r.cpu / peers[i].cpu : 0)));
  console.log(`${what.padEnd(34)} ${shown(own).padStart(12)} ${shown(peers).padStart(12)} ${`${ratio.toFixed(1)}x`.padStart(12)}  ${peerName}`);
  readme.push(`| ${readmeName.replace('DRAWS', draws(own))} | ${cpu(own)} | ${peerName} | ${cpu(peers)} |`);
}
try {
  const visit = await firstVisitBytes(browser);
  console.log(`first visit, until kept for offline play: ${visit.bytes} bytes sent in ${visit.answers} answers; each file once: ${visit.onceBytes} bytes in ${visit.files}`);
  const firstVisit = `The first visit, until the page is kept for offline play, fetches ${withCommas(visit.bytes)} bytes ` +
    `in ${visit.answers} answers; each file sent once would be ${withCommas(visit.onceBytes)} bytes in ${visit.files} files.`;
  console.log(`page in headless Chromium, CPU s of every browser process per 30 s (draws a second); medians of ${pairs} interleaved pairs of ${seconds} s`);
  console.log(`${'screen'.padEnd(34)} ${'the page'.padStart(12)} ${'peer'.padStart(12)} ${'page / peer'.padStart(12)}  peer`);
  // The page listens for a controller for two minutes from its opening (LISTEN_FOR in
  // web/page/input.js): the still screen is measured in them and again once they are over.
  const listenSeconds = 120;
  const listening = [];
  const after = [];
  const blank = [];
  for (let pair = 0; pair < pairs; pair += 1) {
    const [first, second] = await run({ hash: '' }, listenSeconds + 2);
    listening.push(first);
    after.push(second);
    blank.push(...await run({ html: BLANK }));
  }
  row('still start screen, first 2 min', listening, blank, 'a blank page', 'still start screen, first two minutes');
  row('still start screen, after 2 min', after, blank, 'a blank page', 'still start screen, after two minutes');
  const play = [];
  const drawing = [];
  for (let pair = 0; pair < pairs; pair += 1) {
    play.push(...await run({ hash: playLink }));
    drawing.push(...await run({ html: DRAWING }));
  }
  row('play', play, drawing, 'a page drawing a picture a frame', 'play, drawing DRAWS times a second');
  console.log(`As docs/performance.md gives it:\n${readme.join('\n')}\n${firstVisit}`);
} finally {
  await browser.close();
  server.close();
}
