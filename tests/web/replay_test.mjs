// The page's rewind, recordings, replay links and offline play, in headless Chromium, held
// against the headless runner's pictures:
// - a minute of play and more is kept for rewinding, in at most 16 MB;
// - rewound for 10 s and let go, play goes on from a frame the runner shows for the page's
//   downloaded recording;
// - the page's replay link, opened in a fresh page, ends on the runner's picture of that
//   recording, and so does the runner given the link itself;
// - a game key takes a replay over; a link of another release, or a damaged one, says so;
// - a 3-minute game's link, and its length;
// - after one visit, the page reloads and plays with the network gone, and a new release
//   replaces the files it keeps.
// Each is a case of Node's test runner, so that one failing hides none of the others.
//   node replay_test.mjs PAGE_FOLDER RUNNER OUTPUT_FOLDER
import { execFileSync } from 'node:child_process';
import { cpSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateRawSync, inflateRawSync } from 'node:zlib';
import { after, test } from 'node:test';
import { PNG } from 'pngjs';
import { serve } from './page_server.mjs';
import {
  begin, expectPicture, fail, hostPicture, launchBrowser, output, pageFolder, problems, runner,
  runnerPicture, say, started, waitForPicture, waitForState, watch,
} from './browser.mjs';

begin('replay test');
const version = readFileSync(new URL('../../VERSION', import.meta.url), 'utf8').trim();
const startScreen = hostPicture('replay-start', '5 .\n');

const frames = (page) => page.evaluate(() => window.bubblefish.frames);
const notice = (page) => page.evaluate(() => window.bubblefish.lastNotice);

// The key script inside a replay link, and a link holding a script.
function scriptOf(link) {
  const data = link.slice(link.indexOf('#replay=')).split(':')[1];
  return inflateRawSync(Buffer.from(data, 'base64url')).toString();
}

function linkOf(base, script) {
  return `${base}#replay=${version}:${deflateRawSync(Buffer.from(script), { level: 9 }).toString('base64url')}`;
}

// The frames of a key script one by one, as a list of key words.
function framesOf(script) {
  const keys = [];
  for (const line of script.split('\n')) {
    const [count, held] = line.split(' ');
    if (count && !count.startsWith('#')) {
      for (let i = 0; i < Number(count); ++i) {
        keys.push(held);
      }
    }
  }
  return keys;
}

async function newPage(browser, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 }, acceptDownloads: true,
                                              ...options });
  const page = await context.newPage();
  watch(page);
  return { context, page };
}

async function opened(page, address) {
  await page.goto(address);
  await started(page);
}

// A replay played to its end, fast-forward held: the page waits paused on the last frame.
async function replayToEnd(page, what) {
  await page.keyboard.down('Tab');
  try {
    await page.waitForFunction(() => window.bubblefish.replayDone === true, null, { timeout: 120000 });
  } catch {
    fail(`${what} never ended (at frame ${await frames(page)}: '${await notice(page)}')`);
  }
  await page.keyboard.up('Tab');
}

async function downloaded(page, act, name) {
  const downloading = page.waitForEvent('download');
  await act();
  const download = await downloading;
  const path = join(output, name);
  writeFileSync(path, readFileSync(await download.path()));
  return path;
}

const { server, url } = await serve(pageFolder);
const browser = await launchBrowser();
after(async () => {
  await browser.close();
  server.close();
});

test('a minute of play is kept for rewinding; rewound, play goes on; the recording, the link and a fresh page agree with the runner; a game key takes over', async () => {
  // More than a minute of play, fast-forwarded: swimming up and down, eating, and START again
  // whenever a game ends.
  const { page } = await newPage(browser);
  await opened(page, url);
  await page.keyboard.press('Enter');
  await waitForState(page, 1, 'play after START');
  const playUntil = async (frame) => {
    await page.keyboard.down('Tab');
    for (let turn = 0; await frames(page) < frame; ++turn) {
      const key = ['ArrowUp', 'ArrowDown', 'KeyX'][turn % 3];
      await page.keyboard.down(key);
      await page.waitForTimeout(150);
      await page.keyboard.up(key);
      if (await page.evaluate(() => window.bubblefish.state()) !== 1) {
        await page.keyboard.press('Enter');
      }
    }
    await page.keyboard.up('Tab');
  };
  await playUntil(3600);
  const [bytes, reach, memory] = await page.evaluate(() => [window.bubblefish.rewindBytes(),
    window.bubblefish.rewindReach(), HEAPU8.length]);
  say(`after ${(await frames(page) / 59.7275).toFixed(1)} s of play, rewind keeps ` +
      `${(reach / 59.7275).toFixed(1)} s in ${bytes} bytes; the program's memory is ${memory} bytes`);
  if (reach < 3600 || bytes > 16 * 1024 * 1024) {
    fail(`rewind keeps ${reach} frames in ${bytes} bytes: not a minute in 16 MB`);
  }
  await playUntil(4200);
  const played = await frames(page);

  // Backspace held for 10 s goes back, faster as it is held; let go, play goes on from there.
  await page.keyboard.down('Backspace');
  await page.waitForTimeout(5000);
  const midway = await notice(page);
  await page.waitForTimeout(5000);
  await page.keyboard.up('Backspace');
  const rewoundTo = await frames(page);
  if (!/^Rewinding: [0-9.]+ s back$/.test(midway) || played - rewoundTo < 300) {
    fail(`10 s of rewinding went from frame ${played} to ${rewoundTo}, saying '${midway}'`);
  }
  say(`10 s of rewinding went back ${((played - rewoundTo) / 59.7275).toFixed(1)} s of play`);
  await page.keyboard.down('ArrowUp');
  await page.waitForTimeout(1000);
  await page.keyboard.up('ArrowUp');
  await page.keyboard.press('KeyP');
  const shown = await frames(page);
  const recording = await downloaded(page, () => page.click('#recording'), 'page-recording.txt');
  const recorded = framesOf(readFileSync(recording, 'utf8'));
  if (recorded.length !== shown) {
    fail(`the recording holds ${recorded.length} frames, and the page has played ${shown}`);
  }
  await expectPicture(page, runnerPicture('page-recording', ['--keys', recording]),
    'runner\'s picture of the recording after a rewind');

  // Share: the link holds the same keys; the runner plays the link itself to the same picture.
  await page.keyboard.press('F8');
  await page.waitForFunction(() => window.bubblefish.link !== undefined);
  const link = await page.evaluate(() => window.bubblefish.link);
  if (scriptOf(link) !== readFileSync(recording, 'utf8').replace(/^#.*\n/, '')) {
    fail('the replay link does not hold the keys of the downloaded recording');
  }
  say(`the replay link of ${(shown / 59.7275).toFixed(0)} s of play is ${link.length} characters`);
  await expectPicture(page, runnerPicture('page-link', ['--replay-link', link]),
    'runner\'s picture of the replay link');

  // Opened in a fresh page, the link plays the game back to the very same last picture.
  const { context: fresh, page: replaying } = await newPage(browser);
  await opened(replaying, link);
  await replayToEnd(replaying, 'the replay of the page\'s link');
  await expectPicture(replaying, runnerPicture('page-recording', ['--keys', recording]),
    'picture at the end of the replay');
  if (await frames(replaying) !== shown) {
    fail(`the replay ended at frame ${await frames(replaying)}, not ${shown}`);
  }
  await fresh.close();

  // A game key takes over: the page plays on from there, and records from power-on still.
  const { context: takeover, page: taken } = await newPage(browser);
  await opened(taken, link);
  await taken.waitForFunction(() => window.bubblefish.frames > 200);
  await taken.keyboard.press('ArrowDown');
  const takenAt = await taken.evaluate(() => Number(/frame ([0-9]+)$/.exec(window.bubblefish.lastNotice)?.[1]));
  await taken.waitForTimeout(300);
  await taken.keyboard.press('F8');
  await taken.waitForFunction(() => window.bubblefish.link !== undefined);
  const takenKeys = framesOf(scriptOf(await taken.evaluate(() => window.bubblefish.link)));
  const linkKeys = framesOf(scriptOf(link));
  if (!(takenAt > 200) || takenKeys.length <= takenAt ||
      takenKeys.slice(0, takenAt).join() !== linkKeys.slice(0, takenAt).join()) {
    fail(`taken over at frame ${takenAt}, the page's new recording does not begin with the link's keys`);
  }
  await takeover.close();
});

test('links that cannot be played say why, and the page plays from power-on', async () => {
  // Links that cannot be played say why in a line, and the page plays from power-on.
  for (const [hash, said] of [['#replay=0.0.1:AAAA', `This replay link is from release 0.0.1, not ${version}`],
    ['#replay=' + version + ':%%', 'This replay link is damaged'],
    ['#replay=' + version + ':AAAA', 'This replay link is damaged'],
    [linkOf('', '3 Q\n'), 'This replay link is damaged'],
    [linkOf('', '1000000 .\n'.repeat(1700000)), 'This replay link holds too much to play']]) {
    const { context, page: refused } = await newPage(browser);
    await opened(refused, url + hash);
    if (await notice(refused) !== said) {
      fail(`the page opened at ${hash.slice(0, 40)} says '${await notice(refused)}', not '${said}'`);
    }
    await waitForPicture(refused, startScreen, `start screen after the link ${hash.slice(0, 40)}`);
    await refused.waitForFunction(() => window.bubblefish.frames > 30);
    await context.close();
  }
});

test('the page and the runner read a link\'s script with one reader', async () => {
  // The page and the runner read a link's script with one reader: a link the runner plays, the
  // page plays, and one it refuses, the page refuses. Counts written as numbers of other kinds,
  // a no-break space, a comment after the keys, and data whose last character holds bits past
  // the last byte; and a release with something after it.
  const goodData = linkOf('', '30 S\n').split(':')[1];
  const spare = goodData.length % 4 === 2 ? 15 : 3; // the unused low bits of the last character
  const last = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_'.indexOf(goodData.at(-1));
  const badBits = goodData.slice(0, -1) +
    'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_'[last | spare];
  for (const [what, hash] of [['1e3', linkOf('', '1e3 S\n')], ['0x10', linkOf('', '0x10 S\n')],
    ['5.0', linkOf('', '5.0 S\n')], ['+5', linkOf('', '+5 S\n')], ['a no-break space', linkOf('', '5\u00A0S\n')],
    ['a comment after the keys', linkOf('', '30 S # hi\n')], ['spare bits set', `#replay=${version}:${badBits}`],
    ['release 1.0.0x', `#replay=${version}x:${goodData}`]]) {
    let runnerPlays = true;
    try {
      execFileSync(runner, ['--replay-link', `http://x/${hash}`, '--png', join(output, 'agreement.png')],
                   { stdio: 'pipe' });
    } catch {
      runnerPlays = false;
    }
    const { context, page: linked } = await newPage(browser);
    await opened(linked, url + hash);
    const said = await notice(linked);
    await context.close();
    const pagePlays = said.startsWith('Replay of ');
    if (pagePlays !== runnerPlays) {
      fail(`a link with ${what}: the runner ${runnerPlays ? 'plays' : 'refuses'} it, the page says '${said}'`);
    }
    if (what === 'release 1.0.0x' && said !== `This replay link is from release ${version}x, not ${version}`) {
      fail(`a link of release ${version}x: the page says '${said}'`);
    }
  }
});

test('a 3-minute game plays from its link to the runner\'s picture', async () => {
  // A 3-minute game as a person plays it: a key held for a few to a few dozen frames, then
  // another. The page plays the link to the runner's picture, and its own link of the same keys
  // is as long as the closing measure says.
  let seed = 12345;
  const random = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  const choices = ['.', 'U', 'D', 'A', 'UA', 'DA', '.', 'U', 'D', 'S'];
  let game = '40 .\n1 S\n';
  for (let total = 41; total < 3 * 60 * 60;) {
    const count = 4 + random(40);
    game += `${count} ${choices[random(choices.length)]}\n`;
    total += count;
  }
  const gameFile = join(output, 'three-minutes.txt');
  writeFileSync(gameFile, game);
  const { context: three, page: threePage } = await newPage(browser);
  await opened(threePage, linkOf(url, game));
  await replayToEnd(threePage, 'the 3-minute game');
  await expectPicture(threePage, runnerPicture('three-minutes', ['--keys', gameFile]),
    'picture at the end of the 3-minute game');
  await threePage.keyboard.press('F8');
  await threePage.waitForFunction(() => window.bubblefish.link !== undefined);
  const threeLink = await threePage.evaluate(() => window.bubblefish.link);
  say(`a 3-minute game (${game.split('\n').length - 1} runs of keys) makes a replay link of ` +
      `${threeLink.length} characters, ${threeLink.length - url.length} after the address`);
  await three.close();
});

// A short game as a link: 40 frames of the start screen, START, then 600 frames of nothing held;
// the same keys written in other runs make another link (another address) of the same game.
const PASTED = '40 .\n1 S\n600 .\n';
const PASTED_AGAIN = '40 .\n1 S\n599 .\n1 .\n';
const pastedPicture = hostPicture('pasted', PASTED);
const paste = (page, hash) => page.evaluate((link) => { location.hash = link; }, hash);

// The replay of PASTED played to its end: frame 641 from power-on, the runner's picture.
async function playedPasted(page, what) {
  await replayToEnd(page, what);
  if (await frames(page) !== 641) {
    fail(`${what} ended at frame ${await frames(page)}, not 641`);
  }
  await expectPicture(page, pastedPicture, `end of ${what}`.replaceAll(' ', '-'));
}

test('a link that comes to a paused page, or to one waiting at a replay\'s end, plays', async () => {
  const { context, page } = await newPage(browser);
  await opened(page, url);
  await page.waitForFunction(() => window.bubblefish.frames >= 60);
  await page.keyboard.press('KeyP');
  await paste(page, linkOf('', PASTED));
  await playedPasted(page, 'the link pasted while paused');
  // The replay's end waits, paused, for a game key; a link that comes then plays as well.
  await paste(page, linkOf('', PASTED_AGAIN));
  await playedPasted(page, 'the link pasted at a replay\'s end');
  if (await page.evaluate(() => document.getElementById('screen').classList.contains('paused')) !== true) {
    fail('the page waiting at the replay\'s end is not shown paused');
  }
  await context.close();
});

test('a link the page cannot play changes nothing of the game in progress', async () => {
  const { context, page } = await newPage(browser);
  await opened(page, url);
  await page.keyboard.press('Enter');
  await waitForState(page, 1, 'play after START');
  await page.waitForFunction(() => window.bubblefish.frames > 100);
  await page.keyboard.press('KeyP');
  const game = () => page.evaluate(() => JSON.stringify([window.bubblefish.frames, window.bubblefish.state(),
    window.bubblefish.rewindReach(), document.getElementById('screen').classList.contains('paused')]));
  const before = await game();
  const picture = PNG.sync.read(await page.locator('#screen').screenshot());
  for (const [hash, said] of [['#replay=0.0.1:AAAA', `This replay link is from release 0.0.1, not ${version}`],
    [`#replay=${version}:AAAA`, 'This replay link is damaged'], ['#replay=', 'This replay link is damaged'],
    [linkOf('', '3 Q\n'), 'This replay link is damaged']]) {
    await page.evaluate(() => { window.bubblefish.lastNotice = ''; });
    await paste(page, hash);
    await page.waitForFunction(() => window.bubblefish.lastNotice !== '');
    if (await notice(page) !== said || await game() !== before) {
      fail(`after ${hash.slice(0, 30)} the page says '${await notice(page)}' and holds ${await game()}, not ${before}`);
    }
  }
  const after = PNG.sync.read(await page.locator('#screen').screenshot());
  if (!after.data.equals(picture.data)) {
    fail('a refused link changed the picture of the game in progress');
  }
  await context.close();
});

// The browser's inflating made slow, 300 ms a chunk of what it gives; window.inflated counts the
// links whose inflating is over.
const SLOW_INFLATING = () => {
  const Browsers = window.DecompressionStream;
  window.inflated = 0;
  window.DecompressionStream = class {
    constructor(format) {
      const real = new Browsers(format);
      this.writable = real.writable;
      this.readable = real.readable.pipeThrough(new TransformStream({
        async transform(chunk, controller) {
          await new Promise((wake) => setTimeout(wake, 300));
          controller.enqueue(chunk);
        },
        flush() { window.inflated += 1; },
      }));
    }
  };
};

test('a link slow to inflate plays from power-on once it is inflated', async () => {
  const { context, page } = await newPage(browser);
  await context.addInitScript(SLOW_INFLATING);
  await opened(page, url);
  await page.waitForFunction(() => window.bubblefish.frames >= 60);
  await paste(page, linkOf('', PASTED));
  await playedPasted(page, 'the link slow to inflate');
  await context.close();
});

test('of two links in quick succession, the one the address names plays', async () => {
  const { context, page } = await newPage(browser);
  await context.addInitScript(SLOW_INFLATING);
  await opened(page, url);
  // A long game's link, slow to inflate, and 5 ms later the short one, which inflates first.
  await paste(page, linkOf('', '1 U\n1 D\n'.repeat(60000)));
  await page.waitForTimeout(5);
  await paste(page, linkOf('', PASTED));
  await page.waitForFunction(() => window.inflated === 2, null, { timeout: 60000 });
  const whenBothInflated = await frames(page);
  await page.waitForTimeout(500);
  if (await frames(page) < whenBothInflated) {
    fail(`the long link, inflated last, replaced the short one the address names (frame ${whenBothInflated}, then ${await frames(page)})`);
  }
  await playedPasted(page, 'the link the address names');
  await context.close();
});

test('after one visit the page reloads and plays with the network gone', async () => {
  // After one visit the page keeps its files: with the network gone it reloads and plays.
  const { context: away, page: visited } = await newPage(browser);
  await opened(visited, url);
  await visited.evaluate(() => navigator.serviceWorker.ready);
  await visited.waitForFunction(() => navigator.serviceWorker.controller !== null);
  await away.setOffline(true);
  server.close();
  await visited.reload();
  await started(visited);
  await waitForPicture(visited, startScreen, 'start screen reloaded offline');
  await visited.keyboard.press('Enter');
  await waitForState(visited, 1, 'play after START offline');
  await away.close();
});

test('a new release replaces the files kept', async () => {
  // A new release replaces the files kept: served from a copy of the page, visited, then the copy
  // changed as a new release would change it (a worker of its own name, a page that differs),
  // the page reloads into the new one and only the new files are kept.
  const copy = join(output, 'served');
  rmSync(copy, { recursive: true, force: true });
  cpSync(pageFolder, copy, { recursive: true });
  for (const name of readdirSync(copy).filter((file) => file.endsWith('.gz'))) {
    rmSync(join(copy, name));
  }
  const second = await serve(copy);
  const { context: updating, page: updated } = await newPage(browser);
  await opened(updated, second.url);
  await updated.evaluate(() => navigator.serviceWorker.ready);
  const keptNames = () => updated.evaluate(() => caches.keys());
  const [oldName] = await keptNames();
  const worker = readFileSync(join(copy, 'sw.js'), 'utf8');
  writeFileSync(join(copy, 'sw.js'), worker.replace(oldName, 'bubblefish-next-release'));
  writeFileSync(join(copy, 'index.html'),
    readFileSync(join(copy, 'index.html'), 'utf8').replace('<title>Bubble Fish</title>', '<title>Bubble Fish, next</title>'));
  // The new release in place, its server started again.
  await second.restart();
  await updated.reload();
  for (let tries = 0; (await keptNames()).join() !== 'bubblefish-next-release'; ++tries) {
    if (tries === 100) {
      fail(`after a new release the page keeps ${JSON.stringify(await keptNames())}, not only its own files`);
    }
    await updated.waitForTimeout(100);
  }
  await updated.reload();
  await started(updated);
  if (await updated.title() !== 'Bubble Fish, next') {
    fail(`after a new release the page is still '${await updated.title()}'`);
  }
  await updating.close();
  second.server.close();
});

test('the manifest names the game and its icons are the fish', async () => {
  // The manifest names the game, stands alone, and its icons are the fish at their sizes.
  const manifest = JSON.parse(readFileSync(join(pageFolder, 'manifest.webmanifest'), 'utf8'));
  if (manifest.name !== 'Bubble Fish' || manifest.display !== 'standalone') {
    fail(`the manifest says ${JSON.stringify(manifest)}`);
  }
  for (const icon of manifest.icons) {
    const picture = PNG.sync.read(readFileSync(join(pageFolder, icon.src)));
    if (`${picture.width}x${picture.height}` !== icon.sizes) {
      fail(`${icon.src} is ${picture.width} x ${picture.height}, not ${icon.sizes}`);
    }
  }
});

test('the browser reported no problem', async () => {
  if (problems.length > 0) {
    fail(`the browser reported: ${problems.join('; ')}`);
  }
});
