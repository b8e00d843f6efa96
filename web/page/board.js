// The board of the fastest wins, where the page is served by bubblefish-board: Submit sends a win
// (the replay link of the play since power-on) and shows its verdict, and the Board view lists
// the entries, the player's own marked, each with Watch. Without a board (the page from disk, the
// page on another server, the board down) the page plays as before, and every Submit that cannot
// reach it says so.
import { SAID } from 'bubblefish-facts';
import * as program from './program.js';
import { driven } from './program.js';
import { say } from './notice.js';
import { replayLink, followLink } from './sharing.js';

const WIN = 2; // the win screen's state
const NAME_KEY = 'bubblefish-board-name';
// The secret the board answered the name's first run with: the name is this player's while the
// page keeps it.
const SECRET_KEY = 'bubblefish-board-secret';
const API = 'api/v1/';
let board = null; // the board's categories and what it proves, once it has answered
let toldUnreachable = false;
let cursor = null; // where the next page of entries starts
let around = false;
driven.board = () => board !== null;

function storedName() {
  try {
    return localStorage.getItem(NAME_KEY) ?? '';
  } catch {
    return '';
  }
}
function keepName(name) {
  try {
    localStorage.setItem(NAME_KEY, name);
  } catch {
    // Asked again next time.
  }
}
function storedSecret() {
  try {
    return localStorage.getItem(SECRET_KEY);
  } catch {
    return null;
  }
}
function keepSecret(secret) {
  try {
    if (secret === null) {
      localStorage.removeItem(SECRET_KEY);
    } else {
      localStorage.setItem(SECRET_KEY, secret);
    }
  } catch {
    // The name is kept without it: the board will say it is taken.
  }
}

async function call(path, options = {}) {
  const response = await fetch(new URL(API + path, location.href), {
    ...options, signal: AbortSignal.timeout(5000), cache: 'no-store',
  });
  let body = null;
  try {
    body = await response.json();
  } catch {
    // Not the board's answer at all.
  }
  return { status: response.status, body };
}

// Every Submit or Board that cannot reach the board says so.
function unreachable() {
  toldUnreachable = true;
  say(SAID.BoardUnreachable);
}

// Whether the page's server is a board of this release: asked once, when the program runs.
export async function findBoard() {
  // The board marks the page it serves; a page from anywhere else asks nothing.
  if (location.protocol === 'file:' || window.bubblefishOneFile ||
      document.querySelector('meta[name="bubblefish-board"]') === null) {
    return;
  }
  try {
    const { status, body } = await call('categories');
    if (status === 200 && body && body.release === program.release() && Array.isArray(body.categories)) {
      board = body;
      document.body.classList.add('board');
      document.getElementById('board-proves').textContent = `The board proves ${body.proves}.`;
    }
  } catch {
    // No board here: the page plays on its own.
  }
}

// After each display frame: Submit is offered on the win screen.
let onWinScreen = false;
export function framesRan() {
  const won = program.state() === WIN;
  if (won !== onWinScreen) {
    onWinScreen = won;
    document.body.classList.toggle('won', won);
  }
}

// The player's name, asked once in the page's own dialog (and kept).
function askName() {
  const dialog = document.getElementById('name-dialog');
  const input = document.getElementById('name-input');
  input.value = storedName();
  return new Promise((done) => {
    dialog.addEventListener('close', () => {
      const name = input.value.trim();
      done(dialog.returnValue === 'ok' && name !== '' ? name : null);
    }, { once: true });
    dialog.returnValue = '';
    dialog.showModal();
    input.focus();
  });
}

async function verdictOf(id) {
  const until = performance.now() + 60000;
  while (performance.now() < until) {
    const { status, body } = await call(`runs/${encodeURIComponent(id)}`);
    if (status !== 200 || !body) {
      return null;
    }
    if (body.state !== 'queued') {
      return body;
    }
    await new Promise((wake) => setTimeout(wake, 150));
  }
  return null;
}

let submitting = false;
// F6 or the Submit button: the play since power-on, on its win screen, to the board. The game
// plays on while the board replays it.
export async function submitWin() {
  if (board === null) {
    say(toldUnreachable ? SAID.BoardUnreachable : SAID.NoBoard);
    return;
  }
  if (program.state() !== WIN) {
    say(SAID.NoWinToSubmit);
    return;
  }
  if (!program.recording()) {
    say(SAID.WinAfterALoad);
    return;
  }
  if (submitting) {
    return;
  }
  submitting = true;
  try {
    const link = await replayLink();
    let name = storedName();
    if (name === '') {
      name = await askName();
      if (name === null) {
        return;
      }
      // A name typed afresh has no secret of its own yet.
      keepSecret(null);
    }
    say(SAID.Verifying);
    const secret = storedSecret();
    const sent = await call('runs', {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(secret === null ? { name, link } : { name, link, secret }),
    });
    // A name the board does not take, or another player's: asked again next time.
    if ((sent.status === 400 && sent.body?.error?.startsWith('the name')) ||
        (sent.status === 409 && sent.body?.error?.startsWith('this name is taken'))) {
      keepName('');
      keepSecret(null);
      say(SAID.BoardRefused, 0, `Not submitted: ${sent.body.error}`);
      return;
    }
    if (typeof sent.body?.secret === 'string') {
      keepSecret(sent.body.secret);
    }
    if ((sent.status !== 202 && sent.status !== 200) || !sent.body?.id) {
      say(SAID.BoardRefused, 0, `Not submitted: ${sent.body?.error ?? `the board answered ${sent.status}`}`);
      return;
    }
    keepName(name);
    driven.submitted = sent.body.id;
    const run = await verdictOf(sent.body.id);
    if (run === null) {
      unreachable();
      return;
    }
    say(run.state === 'verified' ? SAID.BoardVerdict : SAID.BoardRefused, 0, run.message);
    if (!document.getElementById('board').hidden) {
      showEntries(false);
    }
  } catch {
    unreachable();
  } finally {
    submitting = false;
  }
}

function cell(row, text) {
  const td = document.createElement('td');
  td.textContent = text;
  row.appendChild(td);
  return td;
}

// A Watch button: the entry's run played from power-on in the game.
function watchButton(entry) {
  const watch = document.createElement('button');
  watch.textContent = 'Watch';
  watch.setAttribute('aria-label', `Watch ${entry.name}'s run`);
  watch.dataset.id = entry.id;
  watch.addEventListener('click', () => {
    closeBoard();
    // Watched again, the run is in the address already: no hashchange comes to play it.
    if (location.hash === entry.link) {
      followLink();
    } else {
      location.hash = entry.link;
    }
  });
  return watch;
}

// A name in a direction run of its own, so that a right-to-left name leaves what follows it
// (" (you)") after it.
function nameCell(row, name, after = '') {
  const isolated = document.createElement('bdi');
  isolated.textContent = name;
  cell(row, '').append(isolated, after);
}

// How long a first place held: "3 days", "1 hour", "40 seconds", "under a second".
function heldFor(seconds) {
  const units = [['day', 86400], ['hour', 3600], ['minute', 60], ['second', 1]];
  if (seconds < 1) {
    return 'under a second';
  }
  const [unit, size] = units.find(([, each]) => seconds >= each);
  const count = Math.floor(seconds / size);
  return `${count} ${unit}${count === 1 ? '' : 's'}`;
}

function showTable(records) {
  document.getElementById('entries').hidden = records;
  document.getElementById('records').hidden = !records;
}

// A read of the board's: its answer, or null with why in the Board's status line.
async function boardRead(path, status) {
  let answer;
  try {
    answer = await call(path);
  } catch {
    status.textContent = program.wordsOf(SAID.BoardUnreachable);
    return null;
  }
  if (answer.status !== 200 || !answer.body) {
    status.textContent = answer.body?.error ?? `The board answered ${answer.status}.`;
    return null;
  }
  return answer.body;
}

// Every first place, oldest first, each with how long it held.
async function showRecords() {
  const status = document.getElementById('board-status');
  const rows = document.getElementById('records-rows');
  document.getElementById('board-next').hidden = true;
  const body = await boardRead('records', status);
  if (body === null) {
    return;
  }
  showTable(true);
  rows.replaceChildren();
  for (const record of body.records) {
    const row = document.createElement('tr');
    cell(row, new Date(record.verified_at).toLocaleString());
    nameCell(row, record.name);
    cell(row, record.frames.toLocaleString());
    cell(row, record.seconds.toFixed(2));
    cell(row, record.holds ? `holds it (${heldFor(record.held_seconds)} so far)` : heldFor(record.held_seconds));
    cell(row, '').appendChild(watchButton(record));
    rows.appendChild(row);
  }
  const count = body.records.length;
  status.textContent = count === 0 ? 'No first place yet.' : `${count.toLocaleString()} first ${count === 1 ? 'place' : 'places'}.`;
}

// The entries, top first (or around the player's best), each name as text, never as markup.
async function showEntries(next) {
  showTable(false);
  const status = document.getElementById('board-status');
  const rows = document.getElementById('board-rows');
  const name = storedName();
  // The board's first category, a page of its entries: the board's own defaults.
  const query = [];
  if (around && name === '') {
    rows.replaceChildren();
    document.getElementById('board-next').hidden = true;
    status.textContent = 'Submit a win first: around me is around your best.';
    return;
  }
  if (around) {
    query.push(`around=${encodeURIComponent(name)}`);
  } else {
    if (next && cursor) {
      query.push(`after=${encodeURIComponent(cursor)}`);
    }
    if (name !== '') {
      query.push(`name=${encodeURIComponent(name)}`);
    }
  }
  const body = await boardRead(`board?${query.join('&')}`, status);
  if (body === null) {
    return;
  }
  const { entries, ranked } = body;
  cursor = body.next;
  document.getElementById('board-next').hidden = around || cursor === null;
  rows.replaceChildren();
  for (const entry of entries) {
    const row = document.createElement('tr');
    if (entry.mine) {
      row.classList.add('mine');
    }
    cell(row, String(entry.rank));
    nameCell(row, entry.name, entry.mine ? ' (you)' : '');
    cell(row, entry.frames.toLocaleString());
    cell(row, entry.seconds.toFixed(2));
    cell(row, new Date(entry.verified_at).toLocaleString());
    cell(row, '').appendChild(watchButton(entry));
    rows.appendChild(row);
  }
  status.textContent = around && entries.length === 0
    ? `${name} has no verified win yet.`
    : `${ranked.toLocaleString()} ranked.`;
}

export function openBoard() {
  if (board === null) {
    say(toldUnreachable ? SAID.BoardUnreachable : SAID.NoBoard);
    return;
  }
  const panel = document.getElementById('board');
  panel.hidden = false;
  document.body.classList.add('board-open');
  around = false;
  cursor = null;
  showEntries(false);
  document.getElementById('board-close').focus();
}

export function closeBoard() {
  document.getElementById('board').hidden = true;
  document.body.classList.remove('board-open');
}

export function boardOpen() {
  return !document.getElementById('board').hidden;
}

document.getElementById('board-top').addEventListener('click', () => {
  around = false;
  cursor = null;
  showEntries(false);
});
document.getElementById('board-around').addEventListener('click', () => {
  around = true;
  showEntries(false);
});
document.getElementById('board-next').addEventListener('click', () => showEntries(true));
document.getElementById('board-records').addEventListener('click', showRecords);
document.getElementById('board-close').addEventListener('click', closeBoard);
