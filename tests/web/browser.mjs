// What the page's browser tests share: their command line, the runner's pictures, the canvas read
// and compared pixel for pixel (written as a PNG when it differs), and Chromium with a watch on
// every error the browser reports.
//   node TEST.mjs PAGE_FOLDER RUNNER OUTPUT_FOLDER
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';

let testName = 'web test';
export let pageFolder = '';
export let runner = '';
export let output = '';

// Reads the command line of the test called `name`.
export function begin(name) {
  testName = name;
  [pageFolder, runner, output] = process.argv.slice(2);
  if (!pageFolder || !runner || !output) {
    console.error(`usage: node ${name.replace(/ /g, '_')}.mjs PAGE_FOLDER RUNNER OUTPUT_FOLDER`);
    process.exit(2);
  }
  mkdirSync(output, { recursive: true });
}

export function fail(message) {
  console.error(`${testName}: ${message}`);
  process.exitCode = 1;
  throw new Error(message);
}

export function say(message) {
  console.log(`${testName}: ${message}`);
}

// The runner's last frame with these arguments, written as NAME.png in the output folder.
export function runnerPicture(name, args) {
  const path = join(output, `${name}.png`);
  execFileSync(runner, [...args, '--png', path]);
  return PNG.sync.read(readFileSync(path));
}

// The host build's picture after a key script, from the headless runner.
export function hostPicture(name, keys) {
  const script = join(output, `${name}.txt`);
  writeFileSync(script, keys);
  return runnerPicture(name, ['--keys', script]);
}

export async function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, 240, 160).data);
  });
}

export function differences(pixels, png) {
  let count = 0;
  for (let i = 0; i < 240 * 160; ++i) {
    for (let c = 0; c < 3; ++c) {
      if (pixels[i * 4 + c] !== png.data[i * 4 + c]) {
        ++count;
        break;
      }
    }
  }
  return count;
}

export function savePixels(pixels, name) {
  const png = new PNG({ width: 240, height: 160 });
  png.data = Buffer.from(pixels);
  writeFileSync(join(output, name), PNG.sync.write(png));
}

// The canvas now against a picture: equal, or the test fails with both written as PNGs.
export async function expectPicture(page, png, name) {
  const pixels = await canvasPixels(page);
  const differing = differences(pixels, png);
  if (differing !== 0) {
    savePixels(pixels, `${name}-canvas.png`);
    writeFileSync(join(output, `${name}-expected.png`), PNG.sync.write(png));
    fail(`the canvas is not the ${name}: ${differing} pixels differ (see ${output})`);
  }
}

export async function waitForPicture(page, png, name) {
  let pixels = [];
  for (let tries = 0; tries < 100; ++tries) {
    pixels = await canvasPixels(page);
    if (differences(pixels, png) === 0) {
      return;
    }
    await page.waitForTimeout(50);
  }
  savePixels(pixels, `${name}-canvas.png`);
  fail(`the canvas never showed the ${name} (${differences(pixels, png)} pixels differ; see ${output})`);
}

// The page is up and has played its first frame. A key pressed before that is held from power-on,
// and the game, as on the console, takes no key held from power-on for a press.
export async function started(page) {
  await page.waitForFunction(() => window.bubblefish && window.bubblefish.ready &&
                                  window.bubblefish.frames > 0);
}

// The service worker has kept every file of the page in `folder` for offline play: those of its
// list (page-files.txt), and the page's own address.
export async function keptForOffline(page, folder = pageFolder) {
  const count = readFileSync(join(folder, 'page-files.txt'), 'utf8').trim().split('\n').length + 1;
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await page.waitForFunction((files) => caches.keys().then(async ([name]) =>
    name !== undefined && (await (await caches.open(name)).keys()).length === files), count);
}

export async function waitForState(page, wanted, what) {
  for (let tries = 0; tries < 100; ++tries) {
    if (await page.evaluate(() => window.bubblefish.state()) === wanted) {
      return;
    }
    await page.waitForTimeout(50);
  }
  fail(`the game never reached ${what}`);
}

function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {
      // try the next name
    }
  }
  return fail('no chromium on PATH');
}

// What axe-core finds on the page as it stands (WCAG 2.1 A and AA, and best practices), a line
// each.
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
export async function violations(page) {
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const results = await window.axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] },
    });
    return results.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target).join(', ')}`);
  });
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
           '--no-first-run', '--disable-sync'],
  });
}

// Everything the browser reports as going wrong on a watched page.
export const problems = [];
export function watch(page) {
  page.on('console', (message) => {
    if (message.type() === 'error') {
      problems.push(`console error: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) {
      problems.push(`HTTP ${response.status()}: ${response.url()}`);
    }
  });
}
