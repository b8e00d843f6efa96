// The web page in headless Chromium: it loads from a local server with no error in the browser's
// console, its canvas shows the host build's start screen pixel for pixel, START begins a game,
// B gives up to the lose screen; the touch buttons appear on a touch screen and work; and the
// page's total transfer size is reported. Each is a case of Node's test runner, on a page of its
// own, so that one failing hides none of the others.
//   node web_test.mjs PAGE_FOLDER RUNNER OUTPUT_FOLDER
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import { after, test } from 'node:test';
import { PNG } from 'pngjs';
import { serve } from './page_server.mjs';
import {
  begin, canvasPixels, differences, fail, hostPicture, launchBrowser, output, pageFolder, problems, runner,
  savePixels, started, waitForPicture, waitForState, watch,
} from './browser.mjs';

begin('web test');

const startScreen = hostPicture('start', '5 .\n');
const loseScreen = hostPicture('lose', '5 .\n1 S\n3 .\n1 B\n3 .\n');

// Where each button a finger can reach lies, in CSS pixels, named by its id or its console key
// (those the page shows: the board's only where a board serves it).
function buttonBoxes(page) {
  return page.$$eval('#tools button, #pad button', (buttons) => buttons.filter((button) =>
    button.checkVisibility()).map((button) => {
    const box = button.getBoundingClientRect();
    return { name: button.id || button.dataset.key, x: box.x, y: box.y, width: box.width, height: box.height };
  }));
}

const { server, url } = await serve(pageFolder);
let rate = NaN; // frames a second in the window, for the summary
const version = readFileSync(new URL('../../VERSION', import.meta.url), 'utf8').trim();
const browser = await launchBrowser();

after(async () => {
  await browser.close();
  server.close();
});

test('in a window: the pictures it saves, its help, its footer and size, START and B, hiding and the frame rate', async () => {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  watch(page);
  await page.goto(url);
  await started(page);
  await waitForPicture(page, startScreen, 'start screen');

  // F12 and the Picture button each download the picture: the runner's PNG of the start screen,
  // pixel for pixel, at 240 x 160.
  for (const [how, act] of [['F12', () => page.keyboard.press('F12')],
    ['the Picture button', () => page.click('#picture')]]) {
    const downloading = page.waitForEvent('download');
    await act();
    const download = await downloading;
    const picture = PNG.sync.read(readFileSync(await download.path()));
    if (picture.width !== 240 || picture.height !== 160 || differences(picture.data, startScreen) !== 0) {
      savePixels(picture.data, `picture-${how.replace(/ /g, '-')}.png`);
      fail(`${how} saved a ${picture.width} x ${picture.height} picture that is not the start screen`);
    }
    if (!/^bubblefish-frame-[0-9]+\.png$/.test(download.suggestedFilename())) {
      fail(`${how} named its picture ${download.suggestedFilename()}`);
    }
    const said = await page.evaluate(() => window.bubblefish.lastNotice);
    if (said !== `Picture saved: ${download.suggestedFilename()}`) {
      fail(`${how} said '${said}', not the picture's name`);
    }
  }

  // The key help breaks its lines only between keys: no key's help ("fast-forward Tab") is
  // split across two lines.
  const splitHelp = await page.$$eval('#help span', (spans) => spans
    .filter((span) => span.getBoundingClientRect().height > 1.5 * parseFloat(getComputedStyle(span).fontSize) * 1.4)
    .map((span) => span.textContent));
  if (splitHelp.length > 0) {
    fail(`the key help breaks '${splitHelp.join("', '")}' across lines`);
  }

  const footer = await page.locator('footer').textContent();
  if (footer !== `Bubble Fish ${version} · MIT licence`) {
    fail(`the footer says '${footer}', not the release ${version}`);
  }

  const box = await page.locator('#screen').boundingBox();
  if (box.width % 240 !== 0 || box.width / 240 !== box.height / 160 || box.width < 480) {
    fail(`the picture is ${box.width} x ${box.height}: not a whole multiple of 240 x 160 that fills the window`);
  }

  await page.keyboard.press('Enter');
  await waitForState(page, 1, 'play after START');
  await page.keyboard.down('ArrowUp');
  await page.waitForTimeout(300);
  await page.keyboard.up('ArrowUp');
  await page.screenshot({ path: join(output, 'web-screenshot.png') });
  await page.keyboard.press('KeyZ');
  await waitForPicture(page, loseScreen, 'lose screen');

  // Hidden, the game stops; shown again, it goes on.
  const before = await page.evaluate(() => window.bubblefish.frames);
  const framesWhileHidden = await page.evaluate(async () => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
    const at = window.bubblefish.frames;
    await new Promise((done) => setTimeout(done, 300));
    const ran = window.bubblefish.frames - at;
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
    document.dispatchEvent(new Event('visibilitychange'));
    return ran;
  });
  if (framesWhileHidden > 1) {
    fail(`${framesWhileHidden} frames ran while the page was hidden`);
  }
  await page.waitForTimeout(200);
  if (await page.evaluate(() => window.bubblefish.frames) <= before) {
    fail('the game did not go on when the page was shown again');
  }

  // About 59.73 frames a second, whatever the display does: a loose check, for a game that ran at
  // the display's rate or unpaced, not a measurement.
  rate = await page.evaluate(async () => {
    const at = window.bubblefish.frames;
    const began = performance.now();
    await new Promise((done) => setTimeout(done, 2000));
    return (window.bubblefish.frames - at) / ((performance.now() - began) / 1000);
  });
  if (rate < 45 || rate > 75) {
    fail(`the game ran at ${rate.toFixed(1)} frames a second`);
  }
});

test('on a touch screen the buttons show, START on them begins a game, and one held is let go with the focus', async () => {
  // A touch screen: the buttons show, and START on them begins a game.
  const phone = await browser.newContext({ viewport: { width: 400, height: 700 }, hasTouch: true, isMobile: true });
  const touchPage = await phone.newPage();
  watch(touchPage);
  await touchPage.goto(url);
  await started(touchPage);
  await waitForPicture(touchPage, startScreen, 'start screen on a touch screen');
  const startButton = touchPage.locator('#pad button', { hasText: 'START' });
  if (!(await startButton.isVisible())) {
    fail('no touch buttons on a touch screen');
  }
  await startButton.tap();
  await waitForState(touchPage, 1, 'play after START on the touch buttons');
  await touchPage.screenshot({ path: join(output, 'web-touch-screenshot.png') });

  // A button held while the page loses focus is let go, and drawn as let go.
  const aButton = await touchPage.locator('#pad button[data-key="A"]').boundingBox();
  const touch = await phone.newCDPSession(touchPage);
  const point = { x: aButton.x + aButton.width / 2, y: aButton.y + aButton.height / 2 };
  await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
  const isHeld = () => touchPage.evaluate(() => document.querySelector('#pad button[data-key="A"]').classList.contains('held'));
  const heldBefore = await isHeld();
  await touchPage.evaluate(() => window.dispatchEvent(new Event('blur')));
  const heldAfter = await isHeld();
  await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  if (!heldBefore || heldAfter) {
    fail(`a touch button held across a loss of focus: held before ${heldBefore}, after ${heldAfter}`);
  }
});

test('on a phone: sizes and room for fingers, states kept, loaded, travelling to the runner and undone, pause, and on its side', async () => {
  // A phone: 390 x 844 CSS pixels, 3 device pixels to each. The picture is a whole number of
  // device pixels a console pixel (4: 960 device pixels, 320 CSS pixels across), the buttons say
  // what they do, and B is well apart from A.
  const handset = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                             hasTouch: true, isMobile: true });
  const phonePage = await handset.newPage();
  watch(phonePage);
  await phonePage.goto(url);
  await started(phonePage);
  const phoneBox = await phonePage.locator('#screen').boundingBox();
  if (Math.abs(phoneBox.width - 320) > 0.01 || Math.abs(phoneBox.height - 640 / 3) > 0.01) {
    fail(`on the phone the picture is ${phoneBox.width} x ${phoneBox.height} CSS pixels, not 320 x 213.33`);
  }
  const aText = await phonePage.locator('#pad button[data-key="A"]').textContent();
  const bText = await phonePage.locator('#pad button[data-key="B"]').textContent();
  if (!aText.includes('eat') || !bText.includes('give up')) {
    fail(`the touch buttons say '${aText}' and '${bText}'`);
  }
  const aBox = await phonePage.locator('#pad button[data-key="A"]').boundingBox();
  const bBox = await phonePage.locator('#pad button[data-key="B"]').boundingBox();
  const apart = Math.hypot(aBox.x + aBox.width / 2 - bBox.x - bBox.width / 2,
                           aBox.y + aBox.height / 2 - bBox.y - bBox.height / 2);
  if (apart < 100 || aBox.width < 56 || bBox.width < 48) {
    fail(`A (${aBox.width} wide) and B (${bBox.width} wide) are ${apart.toFixed(0)} CSS pixels apart`);
  }
  console.log(`web test: on the phone the picture is ${phoneBox.width} x ${phoneBox.height.toFixed(2)} CSS pixels; A and B are ${apart.toFixed(0)} apart`);

  // Every button a finger can reach is at least 44 x 44 CSS pixels, with at least 8 between any
  // two; Save and Load are not side by side.
  const targets = await buttonBoxes(phonePage);
  for (const target of targets) {
    if (target.width < 44 || target.height < 44) {
      fail(`the ${target.name} button is ${target.width} x ${target.height} CSS pixels`);
    }
    if (target.x < 0 || target.x + target.width > 390) {
      fail(`the ${target.name} button reaches off the screen (${target.x} to ${target.x + target.width})`);
    }
  }
  for (const [i, a] of targets.entries()) {
    for (const b of targets.slice(i + 1)) {
      const across = Math.max(b.x - (a.x + a.width), a.x - (b.x + b.width));
      const down = Math.max(b.y - (a.y + a.height), a.y - (b.y + b.height));
      if (Math.max(across, down) < 8 - 0.01) {
        fail(`the ${a.name} and ${b.name} buttons are ${Math.max(across, down).toFixed(1)} CSS pixels apart`);
      }
    }
  }
  const [save, load] = ['save', 'load'].map((name) => targets.find((target) => target.name === name));
  const saveToLoad = Math.hypot(save.x - load.x, save.y - load.y);
  if (saveToLoad < 150) {
    fail(`Save and Load are ${saveToLoad.toFixed(0)} CSS pixels apart`);
  }

  // A state saved in play survives a reload of the page and comes back on loading.
  await phonePage.locator('#pad button', { hasText: 'START' }).tap();
  await waitForState(phonePage, 1, 'play after START on the phone');
  await phonePage.waitForTimeout(500);
  await phonePage.keyboard.press('KeyP');
  await phonePage.keyboard.press('Shift+F1');
  const saved = await canvasPixels(phonePage);
  if (!(await phonePage.evaluate(() => localStorage.getItem('bubblefish-state-1') !== null))) {
    fail('Shift+F1 kept no state in localStorage');
  }
  await phonePage.reload();
  await started(phonePage);
  await phonePage.keyboard.press('KeyP');
  await phonePage.keyboard.press('F1');
  const loaded = await canvasPixels(phonePage);
  if (saved.length !== loaded.length || saved.some((value, i) => value !== loaded[i])) {
    savePixels(loaded, 'loaded-state-canvas.png');
    fail('the state loaded after a reload does not show the frame it was saved on');
  }
  if (await phonePage.evaluate(() => window.bubblefish.state()) !== 1) {
    fail('the loaded state is not in play');
  }
  // The notice shows for two seconds, which a loaded machine can outlast: the page keeps the last.
  const notice = await phonePage.evaluate(() => window.bubblefish.lastNotice);
  const said = await phonePage.evaluate(() => window.bubblefish.lastSaid);
  if (notice !== 'State 1 loaded' || said !== 'StateLoaded') {
    fail(`after F1 the notice says '${notice}' (${said})`);
  }
  // A stored state far larger than any state (planted by another page of the same site) is
  // refused before a byte of it is copied, and the game plays on as it was.
  await phonePage.evaluate(() => {
    localStorage.setItem('bubblefish-state-2', btoa('BFSTATE\n' + 'x'.repeat(2500000)));
  });
  // The notice has a place of its own: a notice longer than the page is wide moves nothing.
  const beforeNotice = await phonePage.locator('#screen').boundingBox();
  const toolsBefore = await phonePage.locator('#tools').boundingBox();
  await phonePage.keyboard.press('F2');
  const refusedNotice = await phonePage.evaluate(() => window.bubblefish.lastNotice);
  if (refusedNotice !== 'State 2 not loaded: too large for a saved state') {
    fail(`an oversized stored state gave the notice '${refusedNotice}'`);
  }
  await phonePage.evaluate(() => {
    document.getElementById('notice').textContent = 'a notice far too long for the page '.repeat(20);
  });
  const afterNotice = await phonePage.locator('#screen').boundingBox();
  const toolsAfter = await phonePage.locator('#tools').boundingBox();
  if (JSON.stringify(beforeNotice) !== JSON.stringify(afterNotice) ||
      JSON.stringify(toolsBefore) !== JSON.stringify(toolsAfter)) {
    fail(`a notice moved the page: picture ${JSON.stringify(beforeNotice)} then ${JSON.stringify(afterNotice)}, ` +
         `buttons ${JSON.stringify(toolsBefore)} then ${JSON.stringify(toolsAfter)}`);
  }
  const afterRefusal = await canvasPixels(phonePage);
  if (afterRefusal.some((value, i) => value !== loaded[i])) {
    fail('an oversized stored state changed the picture');
  }
  // States travel: the page's state loads in the runner, and the runner's in the page, which then
  // shows the runner's very picture.
  const pageState = join(output, 'page.state');
  writeFileSync(pageState, Buffer.from(await phonePage.evaluate(() => localStorage.getItem('bubblefish-state-1')), 'base64'));
  try {
    execFileSync(runner, ['--load-state', pageState, '--frames', '1', '--png', join(output, 'page-state.png')],
                 { stdio: 'pipe' });
  } catch (error) {
    fail(`the runner refused the page's state: ${error.stderr}`);
  }
  const runnerState = join(output, 'runner.state');
  writeFileSync(join(output, 'runner-state.txt'), '40 .\n1 S\n70 U\n');
  execFileSync(runner, ['--keys', join(output, 'runner-state.txt'), '--save-state', runnerState,
                        '--png', join(output, 'runner-state.png')]);
  const runnerStateText = readFileSync(runnerState).toString('base64');
  await phonePage.evaluate((text) => localStorage.setItem('bubblefish-state-3', text), runnerStateText);
  await phonePage.keyboard.press('F3');
  const travelled = await phonePage.evaluate(() => window.bubblefish.lastNotice);
  if (travelled !== 'State 3 loaded') {
    fail(`the runner's state in the page: '${travelled}'`);
  }
  const runnerPicture = PNG.sync.read(readFileSync(join(output, 'runner-state.png')));
  const travelledPixels = await canvasPixels(phonePage);
  if (differences(travelledPixels, runnerPicture) !== 0) {
    savePixels(travelledPixels, 'runner-state-canvas.png');
    fail(`the runner's state shows another picture in the page (${differences(travelledPixels, runnerPicture)} pixels differ)`);
  }

  // F5 undoes that load, to the very canvas of before it; the Undo button loads it back. Shift+F5
  // undoes a save: the slot holds what it held before (here the oversized value planted above).
  await phonePage.keyboard.press('F5');
  const undone = await canvasPixels(phonePage);
  if (await phonePage.evaluate(() => window.bubblefish.lastNotice) !== 'Load undone (undo again to load it back)' ||
      undone.some((value, i) => value !== afterRefusal[i])) {
    savePixels(undone, 'undone-load-canvas.png');
    fail('F5 did not give back the canvas of before the load');
  }
  await phonePage.locator('#undo').tap();
  if (differences(await canvasPixels(phonePage), runnerPicture) !== 0) {
    fail('the Undo button did not load the undone state back');
  }
  const planted = await phonePage.evaluate(() => localStorage.getItem('bubblefish-state-2'));
  await phonePage.keyboard.press('Shift+F2');
  await phonePage.keyboard.press('Shift+F5');
  const unsaved = await phonePage.evaluate(() => [window.bubblefish.lastNotice, localStorage.getItem('bubblefish-state-2')]);
  if (unsaved[0] !== 'Save undone: State 2 is as it was before' || unsaved[1] !== planted) {
    fail(`Shift+F5 after Shift+F2: '${unsaved[0]}', and slot 2 ${unsaved[1] === planted ? 'as it was' : 'changed'}`);
  }
  await phonePage.keyboard.press('Shift+F4');
  await phonePage.keyboard.press('Shift+F5');
  if (await phonePage.evaluate(() => localStorage.getItem('bubblefish-state-4')) !== null) {
    fail('Shift+F5 after saving into an empty slot left it full');
  }

  // Paused, no frame runs; the pause button plays on.
  const pausedAt = await phonePage.evaluate(() => window.bubblefish.frames);
  await phonePage.waitForTimeout(300);
  if (await phonePage.evaluate(() => window.bubblefish.frames) !== pausedAt) {
    fail('frames ran while paused');
  }
  await phonePage.locator('#pause').tap();
  await phonePage.waitForTimeout(300);
  if (await phonePage.evaluate(() => window.bubblefish.frames) <= pausedAt) {
    fail('the pause button did not play on');
  }
  await phonePage.screenshot({ path: join(output, 'web-phone-screenshot.png') });
  // Turned on its side, the picture fits the height, still in whole device pixels.
  await phonePage.setViewportSize({ width: 844, height: 390 });
  await phonePage.waitForTimeout(200);
  // Turned on its side it is laid out as a handheld: the picture at least 300 CSS pixels tall
  // between the pad on the left and A on the right, and every button on the screen, apart.
  const sideways = await phonePage.locator('#screen').boundingBox();
  const devicePixels = sideways.width * 3;
  if (sideways.y < 0 || sideways.y + sideways.height > 390 || sideways.height < 300 ||
      Math.abs(devicePixels / 240 - Math.round(devicePixels / 240)) > 1e-6 || devicePixels < 240) {
    fail(`turned sideways, the picture is ${sideways.width} x ${sideways.height} at row ${sideways.y}`);
  }
  const sidewaysTargets = await buttonBoxes(phonePage);
  for (const target of sidewaysTargets) {
    const overlaps = target.x < sideways.x + sideways.width && sideways.x < target.x + target.width &&
                     target.y < sideways.y + sideways.height && sideways.y < target.y + target.height;
    if (target.width < 44 || target.height < 44 || target.x < 0 || target.y < 0 ||
        target.x + target.width > 844 || target.y + target.height > 390 || overlaps) {
      fail(`turned sideways, the ${target.name} button is ${target.width} x ${target.height} at ` +
           `${target.x}, ${target.y}, with the picture at ${JSON.stringify(sideways)}`);
    }
  }
  const [up, eat] = ['UP', 'A'].map((name) => sidewaysTargets.find((target) => target.name === name));
  if (up.x > sideways.x || eat.x < sideways.x + sideways.width) {
    fail('turned sideways, the pad is not on the left and A on the right of the picture');
  }
  await phonePage.screenshot({ path: join(output, 'web-phone-sideways-screenshot.png') });
  console.log(`web test: turned sideways the picture is ${sideways.width} x ${sideways.height.toFixed(2)} CSS pixels`);
  await handset.close();
});

test('Tab held plays eight frames a frame, and so does the Fast button', async () => {
  // Tab held plays eight frames a frame, and so does the Fast button on a touch screen.
  const fast = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  watch(fast);
  await fast.goto(url);
  await started(fast);
  const framesIn = async (hold, release) => {
    const at = await fast.evaluate(() => [window.bubblefish.frames, performance.now()]);
    await hold();
    await fast.waitForTimeout(600);
    await release();
    const [frames, time] = await fast.evaluate(() => [window.bubblefish.frames, performance.now()]);
    return (frames - at[0]) / ((time - at[1]) / 1000);
  };
  const normalRate = await framesIn(async () => {}, async () => {});
  const fastRate = await framesIn(() => fast.keyboard.down('Tab'), () => fast.keyboard.up('Tab'));
  if (fastRate < 4 * normalRate || await fast.evaluate(() => window.bubblefish.lastNotice) !== 'Fast-forward \u00D78') {
    fail(`with Tab held the page ran ${fastRate.toFixed(0)} frames a second, against ${normalRate.toFixed(0)}`);
  }
  const afterRate = await framesIn(async () => {}, async () => {});
  if (afterRate > 2 * normalRate) {
    fail(`after Tab was let go the page still ran ${afterRate.toFixed(0)} frames a second`);
  }
  await fast.close();
});

test('controllers are asked for only while one is connected, and a browser that throws still plays', async () => {
  // Controllers are asked for only while one is connected; a browser whose getGamepads() throws
  // once one is still plays, without controllers.
  const noPads = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  watch(noPads);
  await noPads.addInitScript(() => {
    window.gamepadAsks = 0;
    navigator.getGamepads = () => {
      window.gamepadAsks += 1;
      throw new DOMException('not allowed', 'SecurityError');
    };
  });
  await noPads.goto(url);
  await started(noPads);
  await noPads.waitForTimeout(500);
  const asked = await noPads.evaluate(() => window.gamepadAsks);
  if (asked !== 0) {
    fail(`with no controller connected the page asked for controllers ${asked} times`);
  }
  await noPads.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
  const padFrames = await noPads.evaluate(async () => {
    const at = window.bubblefish.frames;
    await new Promise((done) => setTimeout(done, 500));
    return window.bubblefish.frames - at;
  });
  if (padFrames < 10 || await noPads.evaluate(() => window.gamepadAsks) === 0) {
    fail(`with getGamepads() throwing, only ${padFrames} frames ran in half a second`);
  }
  await noPads.close();
});

test('a controller plugged in is read', async () => {
  // A controller plugged in is read: its Start begins a game.
  const onePad = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  watch(onePad);
  await onePad.addInitScript(() => {
    const buttons = Array.from({ length: 16 }, () => ({ pressed: false }));
    window.fakePad = { buttons, axes: [0, 0] };
    navigator.getGamepads = () => [window.fakePad];
  });
  await onePad.goto(url);
  await started(onePad);
  await onePad.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
  await onePad.evaluate(() => { window.fakePad.buttons[9].pressed = true; });
  await waitForState(onePad, 1, 'play after the controller\'s Start');
  await onePad.close();
});

test('a still picture is drawn once, and the clock sleeps on a still screen', async () => {
  // A still picture is drawn once: on the start screen and while paused the page draws nothing
  // more, while the start screen goes on counting its passes; in play it draws every frame.
  // And on a still screen the page asks the browser for no display frames: its clock sleeps on a
  // timer until the picture moves or a key comes.
  const still = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  watch(still);
  await still.addInitScript(() => {
    window.displayFramesAsked = 0;
    const ask = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => {
      window.displayFramesAsked += 1;
      return ask(callback);
    };
  });
  await still.goto(url);
  await started(still);
  await waitForPicture(still, startScreen, 'start screen for the count of draws');
  const drawsIn = (ms) => still.evaluate(async (wait) => {
    const at = [window.bubblefish.draws, window.bubblefish.frames, window.displayFramesAsked];
    await new Promise((done) => setTimeout(done, wait));
    return [window.bubblefish.draws - at[0], window.bubblefish.frames - at[1],
            window.displayFramesAsked - at[2]];
  }, ms);
  const [stillDraws, stillFrames, stillAsked] = await drawsIn(1000);
  await still.keyboard.press('Enter');
  await waitForState(still, 1, 'play for the count of draws');
  const [playDraws, playFrames, playAsked] = await drawsIn(1000);
  await still.keyboard.press('KeyP');
  await still.waitForTimeout(100);
  const [pausedDraws, pausedFrames, pausedAsked] = await drawsIn(1000);
  await still.close();
  if (stillDraws !== 0 || stillFrames < 20 || pausedDraws !== 0 || playDraws < 20 || playDraws > playFrames) {
    fail(`draws a second: ${stillDraws} on the start screen (${stillFrames} frames), ${playDraws} in play ` +
         `(${playFrames} frames), ${pausedDraws} paused`);
  }
  if (stillAsked !== 0 || pausedAsked !== 0 || pausedFrames !== 0 || playAsked < 20) {
    fail(`display frames asked for in a second: ${stillAsked} on the start screen, ${playAsked} in play, ` +
         `${pausedAsked} paused (and ${pausedFrames} frames played paused)`);
  }
  console.log(`web test: draws a second: ${stillDraws} on the start screen, ${playDraws} in play, ${pausedDraws} paused`);
});

test('opened from disk: the page in one file plays, and the zip\'s page says why it cannot', async () => {
  // Opened from disk: the page in one file plays; the page of the zip says in the picture's place
  // why it cannot, and what to open instead.
  const oneFile = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  watch(oneFile);
  await oneFile.goto(pathToFileURL(join(pageFolder, `bubblefish-${version}.html`)).href);
  await started(oneFile);
  await waitForPicture(oneFile, startScreen, 'start screen of the page in one file');
  await oneFile.keyboard.press('Enter');
  await waitForState(oneFile, 1, 'play after START in the page in one file');
  await oneFile.close();
  const fromDisk = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  watch(fromDisk);
  await fromDisk.goto(pathToFileURL(join(pageFolder, 'index.html')).href);
  const why = await fromDisk.locator('#cannot-play').textContent({ timeout: 5000 });
  if (!why.includes('cannot play when it is opened from a file') || !why.includes(`bubblefish-${version}.html`) ||
      await fromDisk.locator('#screen').count() !== 0) {
    fail(`the page opened from disk says '${why}'`);
  }
  // The file's name stands whole on one line, and nothing is left that would act on a program
  // that is not there: no tool, no key help, no touch button, no notice, and no key or click
  // does anything (no download, no word).
  const nameLines = await fromDisk.$$eval('#cannot-play code', (codes) => codes.map((code) =>
    [code.textContent, code.getBoundingClientRect().height / parseFloat(getComputedStyle(code.parentElement).lineHeight)]));
  if (!nameLines.some(([name, lines]) => name === `bubblefish-${version}.html` && lines < 1.2)) {
    fail(`the page opened from disk breaks the file's name: ${JSON.stringify(nameLines)}`);
  }
  const shown = await fromDisk.$$eval('#tools button, #help, #pad button, #notice',
    (all) => all.filter((element) => element.getClientRects().length > 0).map((element) => element.id || element.textContent));
  if (shown.length > 0) {
    fail(`the page opened from disk still shows ${shown.join(', ')}`);
  }
  let downloads = 0;
  fromDisk.on('download', () => { downloads += 1; });
  for (const key of ['F12', 'F8', 'Shift+F8', 'Shift+F1', 'F1', 'F5', 'KeyP', 'Enter']) {
    await fromDisk.keyboard.press(key);
  }
  for (const id of ['save', 'picture', 'share', 'recording', 'load', 'undo', 'pause']) {
    await fromDisk.evaluate((button) => document.getElementById(button).click(), id);
  }
  await fromDisk.waitForTimeout(500);
  const claimed = await fromDisk.evaluate(() => [window.bubblefish?.lastNotice,
    document.getElementById('notice').textContent]);
  if (downloads !== 0 || claimed[0] !== undefined || claimed[1] !== '') {
    fail(`the page opened from disk acted: ${downloads} downloads, notice '${claimed[1]}'`);
  }
  await fromDisk.close();
});

test('every console pixel covers the same whole number of device pixels', async () => {
  // Every console pixel covers the same whole number of device pixels, upright and sideways, on
  // phones of 3, 2.625 and 2.75 device pixels to a CSS pixel: in a screenshot of a picture of
  // stripes one console pixel wide, every stripe is equally wide and tall.
  for (const [width, height, ratio] of [[390, 844, 3], [844, 390, 3], [412, 915, 2.625], [393, 851, 2.75]]) {
    const sized = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: ratio,
                                             hasTouch: true, isMobile: true });
    const sizedPage = await sized.newPage();
    watch(sizedPage);
    await sizedPage.goto(url);
    await started(sizedPage);
    await sizedPage.keyboard.press('KeyP');
    await sizedPage.waitForTimeout(200);
    // Paused, with the picture dimmed no more: a checkerboard of console pixels, white and grey,
    // both well apart from the page's dark blue.
    await sizedPage.evaluate(() => {
      const canvas = document.getElementById('screen');
      canvas.classList.remove('paused');
      const context = canvas.getContext('2d');
      const board = context.createImageData(240, 160);
      for (let i = 0; i < 240 * 160; ++i) {
        const on = ((i % 240) + Math.floor(i / 240)) % 2 === 0 ? 255 : 128;
        board.data.set([on, on, on, 255], i * 4);
      }
      context.putImageData(board, 0, 0);
    });
    const shot = PNG.sync.read(await sizedPage.screenshot());
    const box = await sizedPage.locator('#screen').boundingBox();
    await sized.close();
    const at = (x, y) => shot.data[(y * shot.width + x) * 4];
    // Runs of one shade along a line through the middle of the picture, in device pixels.
    const runs = (from, to, pixel) => {
      const lengths = [];
      for (let i = from, start = from; i <= to; ++i) {
        if (i === to || Math.abs(pixel(i) - pixel(start)) > 60) {
          lengths.push(i - start);
          start = i;
        }
      }
      return lengths;
    };
    const midX = Math.round((box.x + box.width / 2) * ratio);
    const midY = Math.round((box.y + box.height / 2) * ratio);
    const across = runs(Math.floor(box.x * ratio) - 2, Math.ceil((box.x + box.width) * ratio) + 2, (x) => at(x, midY))
      .slice(1, -1);
    const down = runs(Math.floor(box.y * ratio) - 2, Math.ceil((box.y + box.height) * ratio) + 2, (y) => at(midX, y))
      .slice(1, -1);
    const evenly = (lengths, count) => lengths.length === count && lengths.every((n) => n === lengths[0]);
    if (!evenly(across, 240) || !evenly(down, 160)) {
      writeFileSync(join(output, `pixels-${width}x${height}@${ratio}.png`), PNG.sync.write(shot));
      const widths = [...new Set(across)].join('/');
      const heights = [...new Set(down)].join('/') +
        ` (${down.map((n, i) => n !== down[0] ? `row ${i}: ${n}` : '').filter(Boolean).join(', ')}; from ${box.y * ratio})`;
      fail(`at ${width} x ${height} and ${ratio} device pixels a CSS pixel, the picture's ${across.length} ` +
           `columns are ${widths} and its ${down.length} rows ${heights} device pixels`);
    }
    console.log(`web test: at ${width} x ${height} @${ratio}, every console pixel is ${across[0]} x ${down[0]} device pixels`);
  }
});

test('the browser reported no problem, and the page is small', async () => {
  if (problems.length > 0) {
    fail(`the browser reported: ${problems.join('; ')}`);
  }
  // What a browser fetches: the page's files gzipped, and the icons as they are.
  let total = 0;
  for (const name of ['index.html', 'page.js', 'bubblefish.js', 'bubblefish.wasm', 'sw.js',
    'manifest.webmanifest']) {
    total += gzipSync(readFileSync(join(pageFolder, name)), { level: 9 }).length;
  }
  for (const name of ['icons/bubblefish-192.png', 'icons/bubblefish-512.png']) {
    total += readFileSync(join(pageFolder, name)).length;
  }
  if (total > 150 * 1024) {
    fail(`the page is ${total} bytes gzipped, more than 150 KB`);
  }
  console.log(`web test: start screen, START, B, hiding, ${rate.toFixed(2)} frames a second and touch ` +
              `buttons all as expected; the page is ${total} bytes gzipped`);
});
