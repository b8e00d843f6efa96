// The page as a new player meets it, each case on its own so that one failure hides no other:
// - no accessibility violation (axe-core, WCAG 2.1 A and AA and best practices) at a desktop's
//   size and a phone's, on the start screen and in play; the tools reachable by keyboard, with a
//   visible focus; the tool row keeps its layout when Pause becomes "Play on";
// - a replay's notices stay while they hold, and once a key takes it over the address no longer
//   names it; a link pasted into an open page plays; links with no frames or no release refused
//   as the runner refuses them; a link of 16 MiB of keys plays;
// - a save over a large slot and its undo put the slot back exactly, whatever it held; storage
//   that cannot be read says so; F5 twice says what each did; a tap of rewind says how far.
//   node page_test.mjs PAGE_FOLDER RUNNER OUTPUT_FOLDER
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateRawSync, deflateSync } from 'node:zlib';
import { serve } from './page_server.mjs';
import { execFileSync } from 'node:child_process';
import {
  begin, expectPicture, keptForOffline, launchBrowser, output, pageFolder, problems, runner,
  runnerPicture, started, violations, waitForState, watch,
} from './browser.mjs';

begin('page test');
const version = readFileSync(new URL('../../VERSION', import.meta.url), 'utf8').trim();

let server;
let url;
let browser;
before(async () => {
  ({ server, url } = await serve(pageFolder));
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
  server.close();
  assert.deepEqual(problems, [], 'the browser reported problems');
});

const linkOf = (script) =>
  `#replay=${version}:${deflateRawSync(Buffer.from(script), { level: 9 }).toString('base64url')}`;
const notice = (page) => page.evaluate(() => window.bubblefish.lastNotice);
const shown = (page) => page.evaluate(() => document.getElementById('notice').textContent);

async function open(address, options = {}, prepare = null) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 }, ...options });
  const page = await context.newPage();
  watch(page);
  if (prepare) {
    await prepare(page);
  }
  await page.goto(address);
  await started(page);
  return { context, page };
}

// START pressed on the start screen, and play under way.
async function startGame(page) {
  await page.keyboard.press('Enter');
  await waitForState(page, 1, 'play after START');
}

// The program asked to say the notice called `name` with `number`, as the page's modules ask:
// whether it did.
function programSays(page, name, number = 0) {
  return page.evaluate(([said, value]) => {
    const bytes = new TextEncoder().encode(`${said}\n`);
    const at = window.Module._webTextBuffer(bytes.length);
    HEAPU8.set(bytes, at);
    return window.Module._webSay(value) === 1;
  }, [name, number]);
}


for (const [what, options] of [
  ['a desktop', { viewport: { width: 1280, height: 800 } }],
  ['a phone', { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true }],
]) {
  test(`no accessibility violation on ${what}, on the start screen and in play`, async () => {
    const { context, page } = await open(url, options);
    assert.deepEqual(await violations(page), [], 'on the start screen');
    await startGame(page);
    await page.waitForTimeout(500);
    assert.deepEqual(await violations(page), [], 'in play');
    await context.close();
  });
}

test('the tools are reached by keyboard with a visible focus, and Pause keeps the row as it is', async () => {
  const { context, page } = await open(url, { viewport: { width: 1280, height: 800 } });
  const boxes = () => page.evaluate(() => [...document.querySelectorAll('#tools button')]
    .map((b) => { const r = b.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].join(); }));
  const playing = await boxes();
  await page.keyboard.press('KeyP');
  assert.equal(await page.evaluate(() => document.getElementById('pause').innerText.trim()), 'Play on');
  assert.deepEqual(await boxes(), playing, 'the tool row moved when Pause became "Play on"');
  // Shift+Tab goes from the game to the tools, Tab on from tool to tool; Enter presses one.
  await page.keyboard.press('Shift+Tab');
  const focused = await page.evaluate(() => document.activeElement.closest('#tools, footer') !== null);
  assert.ok(focused, 'Shift+Tab did not reach the tools');
  const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
  assert.notEqual(outline, 'none', 'the focused tool shows no focus');
  await page.evaluate(() => document.getElementById('pause').focus());
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.getElementById('pause').innerText.trim()), 'Pause',
    'Enter on the focused Pause did not play on');
  await page.keyboard.press('Tab');
  assert.notEqual(await page.evaluate(() => document.activeElement.id), 'pause', 'Tab did not move on');
  await context.close();
});

test('a replay\'s notices stay while they hold, and a take-over drops the link from the address', async () => {
  const { context, page } = await open(url + linkOf('200 .\n1 S\n100 .\n'));
  assert.match(await notice(page), /^Replay of 5 s: any game key takes over$/);
  await page.waitForTimeout(2800);
  assert.match(await shown(page), /^Replay of 5 s/, 'the replay\'s notice went while it played');
  await page.waitForFunction(() => window.bubblefish.replayDone === true, null, { timeout: 20000 });
  await page.waitForTimeout(2800);
  assert.equal(await shown(page), 'Replay over: any game key plays on');
  assert.ok((await page.evaluate(() => location.hash)).startsWith('#replay='));
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.evaluate(() => location.hash), '', 'the address still names the replay');
  await context.close();
});

test('a replay link pasted into an open page plays from power-on', async () => {
  const { context, page } = await open(url);
  await page.waitForFunction(() => window.bubblefish.frames > 60);
  await page.evaluate((hash) => { location.hash = hash; }, linkOf('40 .\n1 S\n600 .\n'));
  await page.waitForFunction(() => /^Replay of 11 s/.test(window.bubblefish.lastNotice));
  await waitForState(page, 1, 'play in the pasted replay');
  await context.close();
});

test('links the runner refuses the page refuses in the same words', async () => {
  for (const [hash, said] of [
    [`#replay=${version}:AwA`, 'This replay link holds no frames'],
    [linkOf('# only a comment\n\n'), 'This replay link holds no frames'],
    ['#replay=:AAAA', 'This replay link names no release'],
  ]) {
    const { context, page } = await open(url + hash);
    assert.equal(await notice(page), said, hash);
    await context.close();
  }
});

test('a link of 16 MiB of keys plays, and keys and tools still work', async () => {
  const script = '1 .\n'.repeat(4 * 1024 * 1024);
  assert.equal(script.length, 16 * 1024 * 1024);
  const { context, page } = await open(url + linkOf(script));
  assert.match(await notice(page), /^Replay of [0-9]+ s: any game key takes over$/);
  const at = await page.evaluate(() => window.bubblefish.frames);
  await page.waitForFunction((was) => window.bubblefish.frames > was + 30, at);
  await page.keyboard.press('Enter');
  assert.match(await notice(page), /^You play on from frame [0-9]+$/);
  await context.close();
});

test('a save over a large slot and its undo put the slot back exactly', async () => {
  const { context, page } = await open(url);
  // The most the browser lets the slot hold, with a NUL and a lone surrogate in it.
  const planted = await page.evaluate(() => {
    for (let size = 10 * 1024 * 1024; size > 65536; size = Math.floor(size * 0.8)) {
      const text = `a\u0000b\uD800c${'x'.repeat(size)}`;
      try {
        localStorage.setItem('bubblefish-state-1', text);
        return text.length;
      } catch {
        localStorage.removeItem('bubblefish-state-1');
      }
    }
    return 0;
  });
  assert.ok(planted > 1000000, `only ${planted} characters could be planted`);
  const slot = () => page.evaluate(() => localStorage.getItem('bubblefish-state-1'));
  const old = await slot();
  await page.keyboard.press('Shift+F1');
  const saved = await notice(page);
  if (saved === 'State 1 saved') {
    assert.notEqual(await slot(), old);
    await page.keyboard.press('Shift+F5');
    assert.equal(await notice(page), 'Save undone: State 1 is as it was before');
    assert.ok((await slot()) === old, 'the slot came back changed');
  } else {
    // Refused (the browser's storage is full): the slot is as it was, and the words say why.
    assert.match(saved, /^State 1 not saved: /);
    assert.ok((await slot()) === old, 'a refused save changed the slot');
  }
  // A small slot with the same awkward characters goes and comes back exactly too.
  await page.evaluate(() => localStorage.setItem('bubblefish-state-2', 'a\u0000b\uD800c'));
  await page.keyboard.press('Shift+F2');
  assert.equal(await notice(page), 'State 2 saved');
  await page.keyboard.press('Shift+F5');
  assert.equal(await page.evaluate(() => localStorage.getItem('bubblefish-state-2')), 'a\u0000b\uD800c');
  await context.close();
});

test('storage the browser will not read is said to be unavailable, not empty', async () => {
  const { context, page } = await open(url, {}, (p) => p.addInitScript(() => {
    Storage.prototype.getItem = () => { throw new DOMException('blocked', 'SecurityError'); };
  }));
  await page.keyboard.press('F1');
  assert.equal(await notice(page), 'State 1 not loaded: the browser\'s storage is not available');
  // A save says the cause first, then what it means for the undo.
  await page.keyboard.press('Shift+F1');
  assert.equal(await notice(page),
    'State 1 not saved: the browser\'s storage is not available (what is there could not be kept for an undo)');
  await context.close();
});

test('storage that is full is said to be full, in the page\'s words', async () => {
  const { context, page } = await open(url, {}, (p) => p.addInitScript(() => {
    Storage.prototype.setItem = () => {
      throw new DOMException('Failed to execute \'setItem\' on \'Storage\': Setting the value exceeded the quota.',
        'QuotaExceededError');
    };
  }));
  await page.keyboard.press('Shift+F2');
  assert.equal(await notice(page), 'State 2 not saved: the browser\'s storage for this page is full');
  await context.close();
});

test('a dropped file is named as whole characters, never turns the notice round, and one is loaded at a time', async () => {
  const { context, page } = await open(url);
  const drop = async (names) => {
    await page.evaluate((list) => {
      window.bubblefish.lastNotice = '';
      const data = new DataTransfer();
      for (const name of list) {
        data.items.add(new File(['not a state'], name));
      }
      window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
    }, names);
    await page.waitForFunction(() => window.bubblefish.lastNotice !== '');
    return notice(page);
  };
  const refused = ': not a Bubble Fish saved state';
  // 254 bytes of x, then a character of two bytes: cut at 255 bytes, it would be half of one.
  assert.equal(await drop([`${'x'.repeat(254)}\u00e9.state`]), `Not loaded: ${'x'.repeat(254)}${refused}`);
  assert.equal(await drop(['a\u202Eetats.txt']), `Not loaded: 'a\\xe2\\x80\\xaeetats.txt'${refused}`);
  assert.equal(await drop(['']), `Not loaded: a file with no name${refused}`);
  const frames = await page.evaluate(() => window.bubblefish.frames);
  assert.equal(await drop(['one.state', 'two.state']), 'Not loaded: 2 files were dropped; drop one state file at a time');
  assert.ok(await page.evaluate(() => window.bubblefish.frames) >= frames, 'the game plays on');
  await context.close();
});

test('F5 twice says what each did, and a tap of rewind says how far it went', async () => {
  const { context, page } = await open(url);
  await startGame(page);
  await page.keyboard.press('Shift+F3');
  await page.waitForTimeout(300);
  await page.keyboard.press('F3');
  assert.equal(await notice(page), 'State 3 loaded');
  await page.keyboard.press('F5');
  assert.equal(await notice(page), 'Load undone (undo again to load it back)');
  await page.keyboard.press('F5');
  assert.equal(await notice(page), 'Load put back (undo again to undo it)');
  await page.waitForTimeout(300);
  await page.keyboard.down('Backspace');
  await page.waitForFunction(() => /^Rewind/.test(window.bubblefish.lastNotice));
  await page.keyboard.up('Backspace');
  assert.match(await notice(page), /^Rewinding: 0\.0[1-9] s back$|^Rewinding: 0\.[1-9] s back$/);
  await context.close();
});

// A stand-in controller, and counts of the display frames and the controller reads asked for.
function withCounters(page) {
  return page.addInitScript(() => {
    window.displayFramesAsked = 0;
    window.padReads = 0;
    const ask = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => {
      window.displayFramesAsked += 1;
      return ask(callback);
    };
    const buttons = Array.from({ length: 16 }, () => ({ pressed: false }));
    window.fakePad = { buttons, axes: [0, 0] };
    navigator.getGamepads = () => {
      window.padReads += 1;
      return [window.fakePad];
    };
  });
}

const countsIn = (page, ms) => page.evaluate(async (wait) => {
  const at = [window.displayFramesAsked, window.padReads];
  await new Promise((done) => setTimeout(done, wait));
  return { frames: window.displayFramesAsked - at[0], reads: window.padReads - at[1] };
}, ms);

test('a controller takes a replay over, and is read often enough, and not at all once gone', async () => {
  const { context, page } = await open(url + linkOf('600 .\n'), {}, withCounters);
  await page.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
  await page.waitForFunction(() => window.bubblefish.frames > 30);
  await page.evaluate(() => { window.fakePad.buttons[0].pressed = true; });
  await page.waitForFunction(() => /^You play on from frame/.test(window.bubblefish.lastNotice));
  assert.match(await notice(page), /^You play on from frame [0-9]+$/);
  await page.evaluate(() => { window.fakePad.buttons[0].pressed = false; });
  // On the still start screen, a connected controller's short press must not be missed.
  const connected = await countsIn(page, 1000);
  assert.ok(connected.frames >= 20 && connected.reads >= 20,
    `with a controller connected on a still screen: ${JSON.stringify(connected)} a second`);
  await page.evaluate(() => window.dispatchEvent(new Event('gamepaddisconnected')));
  await page.waitForTimeout(300);
  const gone = await countsIn(page, 1000);
  assert.deepEqual(gone, { frames: 0, reads: 0 }, 'after the controller went');
  await context.close();
});

test('a key on a still screen asks for a display frame in the same event', async () => {
  const { context, page } = await open(url, {}, withCounters);
  await page.waitForTimeout(500);
  const asked = await page.evaluate(() => new Promise((done) => {
    const before = window.displayFramesAsked;
    window.addEventListener('keydown', () => done(window.displayFramesAsked - before), { once: true });
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'ArrowUp', key: 'ArrowUp' }));
  }));
  assert.ok(asked >= 1, `a keydown asked for ${asked} display frames`);
  await context.close();
});

test('a rewind held again starts slow again', async () => {
  const { context, page } = await open(url);
  await startGame(page);
  await page.keyboard.down('Tab');
  await page.waitForFunction(() => window.bubblefish.frames > 1500);
  await page.keyboard.up('Tab');
  await page.keyboard.down('Backspace');
  await page.waitForTimeout(2500);
  await page.keyboard.up('Backspace');
  await page.keyboard.press('KeyP');
  await page.keyboard.press('KeyP');
  await page.keyboard.down('Backspace');
  await page.waitForFunction(() => /^Rewinding/.test(window.bubblefish.lastNotice));
  await page.waitForTimeout(80);
  await page.keyboard.up('Backspace');
  const said = await notice(page);
  const seconds = Number(/([0-9.]+) s back/.exec(said)?.[1]);
  assert.ok(seconds <= 0.3, `a short rewind after a long one said '${said}'`);
  await context.close();
});

test('on a 120 Hz display no stretch of 50 ms goes by without a frame of play', async () => {
  const { context, page } = await open(url, {}, (p) => p.addInitScript(() => {
    window.requestAnimationFrame = (callback) => setTimeout(() => callback(performance.now()), 8);
  }));
  await startGame(page);
  const longest = await page.evaluate(async () => {
    const times = [];
    const run = window.Module._webDisplayFrame;
    window.Module._webDisplayFrame = (...hands) => { times.push(performance.now()); return run(...hands); };
    await new Promise((done) => setTimeout(done, 2000));
    window.Module._webDisplayFrame = run;
    let gap = 0;
    for (let i = 1; i < times.length; i += 1) {
      gap = Math.max(gap, times[i] - times[i - 1]);
    }
    return { gap, count: times.length };
  });
  assert.ok(longest.count > 100 && longest.gap <= 50, `frames in 2 s: ${JSON.stringify(longest)}`);
  await context.close();
});

test('every notice the page says is one the program knows, and an empty slot says so', async () => {
  const { context, page } = await open(url);
  await page.keyboard.press('F4');
  assert.equal(await notice(page), 'State 4 not loaded: nothing saved there');
  // Every code the page's modules name.
  const modules = new URL('../../web/page/', import.meta.url);
  const names = new Set();
  for (const file of readdirSync(modules).filter((name) => name.endsWith('.js'))) {
    for (const line of readFileSync(new URL(file, modules), 'utf8').split('\n')) {
      for (const [, name] of line.matchAll(/\bSAID\.([A-Za-z]+)/g)) {
        names.add(name);
      }
    }
  }
  assert.ok(names.size >= 10, `only ${names.size} notices found in the page's script`);
  const unknown = [];
  for (const name of names) {
    if (!(await programSays(page, name))) {
      unknown.push(name);
    }
  }
  assert.deepEqual(unknown, []);
  // A number that is no whole number is refused, not turned into a wild one.
  const refused = [];
  for (const number of [NaN, Infinity, 1.5, 1e300]) {
    refused.push(await programSays(page, 'StateLoaded', number));
  }
  assert.deepEqual(refused, [false, false, false, false]);
  await context.close();
});

// A first visit fetches each of the page's files once: the service worker keeps what the page has
// just fetched by asking the server whether it is still so, not by fetching it again; and after
// that the page plays with the server gone.
test('a first visit fetches each file once, and then plays offline', async () => {
  const counted = await serve(pageFolder);
  const fetched = new Map();
  counted.server.on('request', (request, response) => response.on('finish', () => {
    if (response.statusCode === 200) {
      const path = request.url.split('?')[0].replace(/^\/index\.html$/, '/');
      fetched.set(path, (fetched.get(path) ?? 0) + 1);
    }
  }));
  const { context, page } = await open(counted.url);
  await keptForOffline(page);
  const twice = [...fetched].filter(([, times]) => times > 1);
  assert.deepEqual(twice, [], `fetched more than once: ${JSON.stringify([...fetched])}`);
  assert.ok(fetched.get('/bubblefish.wasm') === 1, `the program was fetched ${fetched.get('/bubblefish.wasm')} times`);
  counted.server.close();
  counted.server.closeAllConnections();
  await page.reload();
  await started(page);
  await context.close();
});

// Chromium polls for controllers for as long as the page listens for one to connect or to go: the
// page listens from its opening for two minutes, then no more until a sign of a player (a key,
// the pointer, focus). Both events count: a listener left for either keeps the polling going.
test('the page listens for a controller for two minutes from a sign of a player', async () => {
  const { context, page } = await open(url, {}, async (p) => {
    await p.clock.install();
    await p.addInitScript(() => {
      window.padListeners = 0;
      const pad = (type) => (type === 'gamepadconnected' || type === 'gamepaddisconnected' ? 1 : 0);
      const add = window.addEventListener;
      const remove = window.removeEventListener;
      window.addEventListener = function counted(type, ...rest) {
        window.padListeners += pad(type);
        return add.call(this, type, ...rest);
      };
      window.removeEventListener = function counted(type, ...rest) {
        window.padListeners -= pad(type);
        return remove.call(this, type, ...rest);
      };
    });
  });
  const listeners = () => page.evaluate(() => window.padListeners);
  assert.equal(await listeners(), 2, 'listening from the start, for a controller to come and to go');
  await page.clock.runFor(119000);
  assert.equal(await listeners(), 2, 'still listening before two minutes');
  await page.clock.runFor(2000);
  assert.equal(await listeners(), 0, 'still listening after two minutes alone');
  await page.keyboard.press('KeyQ');
  assert.equal(await listeners(), 2, 'a key is a sign of a player');
  await page.clock.runFor(121000);
  assert.equal(await listeners(), 0);
  await context.close();
});

test('a replay link copied on a fresh page is the whole game\'s', async () => {
  const { context, page } = await open(url, { permissions: ['clipboard-read', 'clipboard-write'] });
  await page.waitForFunction(() => window.bubblefish.frames > 30);
  await page.keyboard.press('F8');
  await page.waitForFunction(() => window.bubblefish.link !== undefined);
  assert.match(await notice(page), /^Replay link copied \([0-9]+ characters\)$/);
  await context.close();
});

test('after a replay\'s end and play on, a pause by hand waits for a play-on by hand', async () => {
  const { context, page } = await open(url + linkOf('60 .\n'));
  await page.waitForFunction(() => window.bubblefish.replayDone === true, null, { timeout: 20000 });
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.evaluate(() => window.Module._webPaused()), 0, 'a game key did not play on');
  await page.keyboard.press('KeyP');
  await page.keyboard.press('ArrowDown');
  await page.waitForTimeout(200);
  assert.equal(await page.evaluate(() => window.Module._webPaused()), 1, 'a game key ended a pause by hand');
  await context.close();
});

test('a state leaves the page as a file the runner loads, and the runner\'s comes back in', async () => {
  const { context, page } = await open(url, { acceptDownloads: true });
  await startGame(page);
  await page.keyboard.press('KeyP');
  const downloading = page.waitForEvent('download');
  await page.click('#save-file');
  const download = await downloading;
  const saved = join(output, download.suggestedFilename());
  await download.saveAs(saved);
  assert.match(await notice(page), /^State saved as bubblefish-frame-[0-9]+\.state$/);
  // The page's file plays on in the runner; the runner's file loads in the page, to its picture.
  execFileSync(runner, ['--load-state', saved, '--frames', '1']);
  const keys = join(output, 'file-keys.txt');
  writeFileSync(keys, '40 .\n1 S\n90 U\n');
  const made = join(output, 'from-the-runner.state');
  execFileSync(runner, ['--keys', keys, '--save-state', made]);
  await page.setInputFiles('#state-file', made);
  await page.waitForFunction(() => /^Loaded /.test(window.bubblefish.lastNotice));
  assert.equal(await notice(page), 'Loaded from-the-runner.state');
  await expectPicture(page, runnerPicture('from-the-runner', ['--keys', keys]), 'picture of the loaded file');
  // A state RetroArch saved of the game, in its container and compressed as RetroArch compresses
  // it, loads as well.
  const le32 = (value) => { const bytes = Buffer.alloc(4); bytes.writeUInt32LE(value); return bytes; };
  const core = readFileSync(made);
  const container = Buffer.concat([Buffer.from('RASTATE\x01MEM ', 'latin1'), le32(core.length), core,
    Buffer.alloc((8 - (core.length % 8)) % 8), Buffer.from('END ', 'latin1'), le32(0)]);
  const packed = deflateSync(container);
  const header = Buffer.alloc(20);
  header.write('#RZIPv\x01#', 0, 'latin1');
  header.writeUInt32LE(131072, 8);
  header.writeBigUInt64LE(BigInt(container.length), 12);
  writeFileSync(join(output, 'retroarch.state'), Buffer.concat([header, le32(packed.length), packed]));
  await page.setInputFiles('#state-file', join(output, 'retroarch.state'));
  await page.waitForFunction(() => /retroarch\.state/.test(window.bubblefish.lastNotice));
  assert.equal(await notice(page), 'Loaded retroarch.state');
  // Dropped on the page, a damaged file is refused as any load is, and the game is as it was.
  const damaged = readFileSync(made);
  damaged[200] ^= 0xff;
  await page.evaluate((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], 'damaged.state'));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, [...damaged]);
  await page.waitForFunction(() => /^Not loaded/.test(window.bubblefish.lastNotice));
  assert.equal(await notice(page), 'Not loaded: damaged.state: damaged (its checksum does not match)');
  await expectPicture(page, runnerPicture('from-the-runner', ['--keys', keys]), 'picture after a refused file');
  await context.close();
});
