// The board's pages read from a PostgreSQL standby (--read-database) while everything written,
// and a run's own verdict, stays on the primary: a cluster of the test's own and a streaming
// standby made from it by pg_basebackup -R. With the standby's replay paused, a win submitted
// through the server that reads from it is verified at once on its run's page, and reaches that
// server's board only once the standby has replayed it.
//   node tests/board/replica_test.mjs BOARD BOARD_KEYS RUNNER OUTPUT_DIR
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { getJson, linkOf, releaseOf, startBoard, startPostgres, submit, verdict } from './support.mjs';

const [BOARD, BOARD_KEYS, RUNNER, OUTPUT] = process.argv.slice(-4);
mkdirSync(OUTPUT, { recursive: true });
const link = (text) => linkOf(text, releaseOf(RUNNER));
const keys = (ending, idle) => execFileSync(BOARD_KEYS, [ending, String(idle)]).toString();

let cluster;
let standby;
let primaryBoard;
let replicaBoard;

before(async () => {
  cluster = startPostgres();
  const { name, url } = cluster.database();
  // The first server makes the schema, which the standby then has too.
  primaryBoard = await startBoard(BOARD, ['--database', url, '--runner', RUNNER, '--workers', '1']);
  standby = cluster.standby();
  replicaBoard = await startBoard(BOARD, ['--database', url, '--read-database', standby.database(name),
                                          '--runner', RUNNER, '--workers', '1']);
});
after(async () => {
  await replicaBoard?.stop();
  await primaryBoard?.stop();
  standby?.stop();
  cluster?.stop();
});

// What a server's board lists: its entries' ids, and the first places' ids.
async function listed(board) {
  const entries = (await getJson(board.url, 'api/v1/board')).body.entries.map((entry) => entry.id);
  const records = (await getJson(board.url, 'api/v1/records')).body.records.map((record) => record.id);
  return { entries, records };
}

async function until(what, check, seconds = 20) {
  for (const end = Date.now() + seconds * 1000; Date.now() < end;) {
    if (await check()) {
      return;
    }
    await new Promise((wake) => setTimeout(wake, 50));
  }
  assert.fail(`${what} within ${seconds} s`);
}

test('a win is verified through the replica\'s server at once, and listed there once the standby has it', async () => {
  const first = await verdict(replicaBoard.url, (await submit(replicaBoard.url, { name: 'Early Fish', link: link(keys('win', 40)) })).body.id);
  assert.equal(first.state, 'verified');
  await until('the standby lists the first win', async () => (await listed(replicaBoard)).entries.includes(first.id));

  standby.pause();
  const sent = await submit(replicaBoard.url, { name: 'Replica Fish', link: link(keys('win', 50)) });
  assert.equal(sent.status, 202, JSON.stringify(sent.body));
  // The run's own page is the primary's: the verdict shows as soon as it is given.
  const run = await verdict(replicaBoard.url, sent.body.id);
  assert.equal(run.state, 'verified', JSON.stringify(run));
  assert.equal(run.rank, 1);
  // The primary's server lists it at once; the replica's, reading a standby that has stopped
  // replaying, does not.
  assert.deepEqual((await listed(primaryBoard)).entries, [run.id, first.id]);
  await new Promise((wake) => setTimeout(wake, 300));
  assert.deepEqual(await listed(replicaBoard), { entries: [first.id], records: [first.id] });
  const around = (await getJson(replicaBoard.url, `api/v1/board?around=${encodeURIComponent('Replica Fish')}`)).body;
  assert.deepEqual(around.entries, [], 'the standby has no entry of the name yet');

  standby.resume();
  await until('the standby lists the second win', async () => (await listed(replicaBoard)).entries[0] === run.id);
  assert.deepEqual(await listed(replicaBoard), { entries: [run.id, first.id], records: [first.id, run.id] });
  const near = (await getJson(replicaBoard.url, `api/v1/board?around=${encodeURIComponent('Replica Fish')}`)).body;
  assert.deepEqual(near.entries.map((entry) => entry.name), ['Replica Fish', 'Early Fish']);
});

test('--read-database is refused without a PostgreSQL --database', () => {
  const refused = (args) => {
    try {
      execFileSync(BOARD, ['--runner', RUNNER, ...args], { stdio: 'pipe' });
    } catch (error) {
      return [error.status, error.stderr.toString().trim()];
    }
    return [0, ''];
  };
  assert.deepEqual(refused(['--read-database', 'postgresql:///x']),
                   [2, 'bubblefish-board: --read-database is a replica of --database: give both']);
  assert.deepEqual(refused(['--database', 'postgresql:///x', '--read-database', '/tmp/x.sqlite3']),
                   [2, 'bubblefish-board: --read-database takes a postgresql:// address']);
});
