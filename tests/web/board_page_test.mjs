// The page's Submit and Board in headless Chromium against a real board server (SQLite):
// - a win played in the page is submitted, verified and ranked, and the Board view lists it,
//   marked as the player's, its name as text, with no accessibility violation;
// - Watch plays the entry back to the runner's picture of it;
// - Watch of the entry the address already holds plays it again;
// - with the board down, every Submit says so and the game plays on; a page with no board behind
//   it shows neither Submit nor Board.
//   node board_page_test.mjs PAGE_FOLDER RUNNER OUTPUT_FOLDER BOARD BOARD_KEYS
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { serve } from './page_server.mjs';
import { linkOf, releaseOf, startBoard } from '../board/support.mjs';
import {
  begin, expectPicture, launchBrowser, output, pageFolder, problems, runner, runnerPicture, started,
  violations, waitForState, watch,
} from './browser.mjs';

begin('board page test');
const [BOARD, BOARD_KEYS] = process.argv.slice(5);
const RELEASE = releaseOf(runner);
const WIN = execFileSync(BOARD_KEYS, ['win', '40']).toString();

let browser;
let board;
const expected = [];
before(async () => {
  browser = await launchBrowser();
  board = await startBoard(BOARD, ['--data', mkdtempSync(join(output, 'board-')), '--page', pageFolder,
                                   '--runner', runner, '--workers', '2']);
});
after(async () => {
  await browser.close();
  await board.stop();
  // What the browser reports of a board that is down, or of a server with none, and nothing else.
  assert.deepEqual(problems.filter((problem) => !expected.includes(problem)), [],
                   'the browser reported problems');
});

const notice = (page) => page.evaluate(() => document.getElementById('notice').textContent);
const visible = (page, id) => page.evaluate((which) => {
  const element = document.getElementById(which);
  return element !== null && element.checkVisibility();
}, id);

async function open(address) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  watch(page);
  await page.goto(address);
  await started(page);
  return { context, page };
}

// The page on the win screen, its game played from power-on by the keys of WIN.
async function wonIn(address) {
  const { context, page } = await open(`${address}${linkOf(WIN, RELEASE)}`);
  await page.waitForFunction(() => window.bubblefish.replayDone === true, null, { timeout: 60000 });
  await waitForState(page, 2, 'the win screen');
  return { context, page };
}


test('a win played in the page is submitted, verified and ranked, and the board lists it as the player\'s', async () => {
  const { context, page } = await wonIn(board.url);
  await page.waitForFunction(() => window.bubblefish.board());
  assert.ok(await visible(page, 'submit'), 'Submit on the win screen');
  assert.ok(await visible(page, 'board-button'));
  await page.click('#submit');
  await page.waitForSelector('#name-dialog[open]');
  await page.fill('#name-input', '<b>Fish</b> & co');
  await page.click('#name-ok');
  await page.waitForFunction(() => document.getElementById('notice').textContent.startsWith('Verified'),
    null, { timeout: 30000 });
  assert.equal(await notice(page), 'Verified: 1st of 1, 318 frames from power-on');
  // The name is this player's: the page keeps the secret its first run was answered with.
  assert.match(await page.evaluate(() => localStorage.getItem('bubblefish-board-secret')), /^[A-Za-z0-9_-]{32}$/);
  // The name is kept: a second Submit asks for none, and is the same run.
  await page.keyboard.press('F6');
  await page.waitForFunction(() => document.getElementById('notice').textContent.startsWith('Verified'));
  assert.equal(await page.evaluate(() => document.getElementById('name-dialog').open), false);

  await page.click('#board-button');
  await page.waitForSelector('#board-rows tr');
  const rows = await page.$$eval('#board-rows tr', (trs) => trs.map((tr) => ({
    cells: [...tr.cells].map((td) => td.textContent), mine: tr.classList.contains('mine'),
    markup: tr.querySelector('b') !== null, isolated: tr.cells[1].querySelector('bdi')?.textContent,
  })));
  assert.equal(rows.length, 1);
  assert.deepEqual(rows[0].cells.slice(0, 4), ['1', '<b>Fish</b> & co (you)', '318', '5.32']);
  assert.ok(rows[0].mine);
  assert.ok(!rows[0].markup, 'the name is text, not markup');
  assert.equal(rows[0].isolated, '<b>Fish</b> & co', 'the name in a direction run of its own, " (you)" outside it');
  assert.ok(!Number.isNaN(Date.parse(rows[0].cells[4])) || rows[0].cells[4].length > 0);
  assert.deepEqual(await violations(page), [], 'the board view');
  await page.click('#board-around');
  await page.waitForFunction(() => document.getElementById('board-status').textContent === '1 ranked.');
  assert.equal(await page.$$eval('#board-rows tr.mine', (trs) => trs.length), 1);
  // The first places: this win, holding first place.
  await page.click('#board-records');
  await page.waitForFunction(() => document.getElementById('board-status').textContent === '1 first place.');
  const records = await page.$$eval('#records-rows tr', (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
  assert.equal(records.length, 1);
  assert.deepEqual(records[0].slice(1, 4), ['<b>Fish</b> & co', '318', '5.32']);
  assert.match(records[0][4], /^holds it \((\d+ seconds?|under a second) so far\)$/);
  assert.ok(await visible(page, 'records') && !(await visible(page, 'entries')));
  assert.deepEqual(await violations(page), [], 'the first places');
  await page.click('#board-top');
  await page.waitForFunction(() => document.getElementById('board-status').textContent === '1 ranked.');
  assert.ok(await visible(page, 'entries') && !(await visible(page, 'records')));
  await context.close();

  // Another player's page, the same name: refused, and the name is asked for again.
  const other = await wonIn(board.url);
  await other.page.waitForFunction(() => window.bubblefish.board());
  await other.page.evaluate(() => localStorage.setItem('bubblefish-board-name', '<B>FISH</B> & CO'));
  await other.page.keyboard.press('F6');
  await other.page.waitForFunction(() => document.getElementById('notice').textContent.startsWith('Not submitted'));
  assert.match(await notice(other.page), /^Not submitted: this name is taken: <b>Fish<\/b> & co is another player's/);
  assert.equal(await other.page.evaluate(() => localStorage.getItem('bubblefish-board-name')), '');
  expected.push(`HTTP 409: ${board.url}api/v1/runs`,
                'console error: Failed to load resource: the server responded with a status of 409 (Conflict)');
  await other.context.close();
});

test('Watch plays an entry back to the runner\'s picture of it', async () => {
  const { context, page } = await open(board.url);
  await page.waitForFunction(() => window.bubblefish.board());
  await page.click('#board-button');
  await page.waitForSelector('#board-rows tr button');
  const entry = (await (await fetch(new URL('api/v1/board', board.url))).json()).entries[0];
  await page.click('#board-rows tr button');
  assert.equal(await visible(page, 'board'), false, 'the board gives way to the game');
  await page.waitForFunction(() => window.bubblefish.replayDone === true, null, { timeout: 60000 });
  const expected = runnerPicture('watched', ['--replay-link', entry.link, '--frames', String(entry.frames)]);
  await expectPicture(page, expected, 'watched entry');
  // Watched again, the run already in the address plays once more from power-on.
  await page.click('#board-button');
  await page.waitForSelector('#board-rows tr button');
  await page.click('#board-rows tr button');
  await page.waitForFunction(() => window.bubblefish.replayDone === false && window.bubblefish.frames < 100,
    null, { timeout: 10000 });
  await page.waitForFunction(() => window.bubblefish.replayDone === true, null, { timeout: 60000 });
  await expectPicture(page, expected, 'entry watched again');
  await context.close();
});

test('with the board down every Submit says so and play goes on; with no board there is neither Submit nor Board', async () => {
  const { context, page } = await wonIn(board.url);
  await page.waitForFunction(() => window.bubblefish.board());
  await board.stop();
  await page.evaluate(() => localStorage.setItem('bubblefish-board-name', 'Offline'));
  // Every Submit says so, not only the first; and the reason stays up to be read, though the
  // page waits paused at the replay's end.
  for (let submit = 1; submit <= 3; ++submit) {
    await page.evaluate(() => { document.getElementById('notice').textContent = ''; });
    await page.keyboard.press('F6');
    await page.waitForFunction(() => document.getElementById('notice').textContent.startsWith('The board cannot'),
      null, { timeout: 10000 });
    assert.equal(await notice(page), 'The board cannot be reached: the game plays on without it', `Submit ${submit}`);
  }
  await page.waitForTimeout(4500);
  assert.equal(await notice(page), 'The board cannot be reached: the game plays on without it', 'after 4.5 s');
  expected.push(`request failed: ${board.url}api/v1/runs`, 'console error: Failed to load resource: net::ERR_CONNECTION_REFUSED');
  const frames = await page.evaluate(() => window.bubblefish.frames);
  await page.keyboard.press('Enter');
  await waitForState(page, 0, 'the start screen after START');
  assert.ok(await page.evaluate(() => window.bubblefish.frames) > frames, 'the game plays on');
  await context.close();

  const { server, url } = await serve(pageFolder);
  try {
    const plain = await wonIn(url);
    await plain.page.waitForTimeout(300);
    assert.equal(await plain.page.evaluate(() => window.bubblefish.board()), false);
    assert.equal(await visible(plain.page, 'submit'), false);
    assert.equal(await visible(plain.page, 'board-button'), false);
    assert.equal(await plain.page.evaluate(() => [...document.querySelectorAll('#help .board-only')]
      .every((element) => !element.checkVisibility())), true, 'the help has no Submit key');
    await plain.page.keyboard.press('F6');
    assert.equal(await notice(plain.page), 'No board here: Submit and Board need the page served by bubblefish-board');
    await plain.context.close();
  } finally {
    server.close();
  }
});
