// The board server over real sockets, on SQLite and on a PostgreSQL cluster of the test's own,
// the same cases on each: wins verified and ranked, every refusal in one line, duplicates and
// stolen links, ties, superseded runs, cursors, around-me, names, a server killed mid-job, and
// (PostgreSQL) two servers sharing 200 submissions, each verified once.
//   node --test tests/board/board_test.mjs BOARD BOARD_KEYS RUNNER OUTPUT_DIR
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { dirname, join } from 'node:path';
import { deflateRawSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { exchange, getJson, linkOf, releaseOf, settled, slowRunner, startBoard, startPostgres, submit, verdict } from './support.mjs';

const [BOARD, BOARD_KEYS, RUNNER, OUTPUT] = process.argv.slice(-4);
const RELEASE = releaseOf(RUNNER);
// The runner, crashing on every replay (tests/board/crashing-runner.sh).
const CRASHING_RUNNER = join(dirname(fileURLToPath(import.meta.url)), 'crashing-runner.sh');
mkdirSync(OUTPUT, { recursive: true });
// Every limit of one address lifted: the tests' clients are all on 127.0.0.1, hundreds at once.
const OPEN = ['--submissions-per-minute', '1000000', '--queued-per-address', '100000', '--workers', '2',
              '--connections-per-address', '100000', '--runner', RUNNER];

const keys = (ending, idle) => execFileSync(BOARD_KEYS, [ending, String(idle)]).toString();
const link = (text) => linkOf(text, RELEASE);
const WIN = keys('win', 40);
const idOf = (answer) => answer.body.id;

// The frames of a script's first end screen, as the runner's --verify says.
function framesOf(text) {
  return JSON.parse(execFileSync(RUNNER, ['--verify', '--keys', '-'], { input: text }).toString()).frames;
}

// `count` wins of as many frames as one another, each a play of its own: the frames idle before
// START pick the seed, and the wins of some seeds end on the same frame from power-on.
function tiedWins(count, from) {
  const byFrames = new Map();
  for (let idle = from; idle < from + 2000; ++idle) {
    const text = keys('win', idle);
    const group = byFrames.get(framesOf(text)) ?? [];
    group.push(text);
    if (group.length === count) {
      return group;
    }
    byFrames.set(framesOf(text), group);
  }
  throw new Error(`no ${count} wins of one length after ${from} idle frames`);
}

// Entries in board order: each one's rank is one more than the entries with fewer frames, and
// ties are listed in the order they were verified, which the times they show say too.
function assertRanked(entries) {
  entries.forEach((entry, i) => {
    assert.equal(entry.rank, 1 + entries.filter((other) => other.frames < entry.frames).length, entry.name);
    if (i > 0 && entries[i - 1].frames === entry.frames) {
      assert.ok(entries[i - 1].verified_at <= entry.verified_at,
        `${entries[i - 1].name} (${entries[i - 1].verified_at}) before ${entry.name} (${entry.verified_at})`);
    }
  });
}

const backends = [
  {
    name: 'SQLite',
    setUp: () => ({ args: ['--data', mkdtempSync(join(OUTPUT, 'sqlite-'))] }),
  },
  {
    name: 'PostgreSQL',
    setUp: () => {
      cluster ??= startPostgres();
      const { url } = cluster.database();
      return { args: ['--database', url], url };
    },
  },
];
let cluster;
after(() => cluster?.stop());

for (const backend of backends) {
  describe(backend.name, () => {
    let board;
    let store;
    before(async () => {
      store = backend.setUp();
      board = await startBoard(BOARD, [...store.args, ...OPEN]);
    });
    after(async () => board?.stop());

    test('a win is verified and ranked, and the board and the run agree', async () => {
      const sent = await submit(board.url, { name: 'First Fish', link: `http://example.org/${link(WIN)}` });
      assert.equal(sent.status, 202, JSON.stringify(sent.body));
      // The name's first run: the name is now this sender's, proved by the secret.
      assert.deepEqual(Object.keys(sent.body).sort(), ['id', 'secret', 'state']);
      assert.match(sent.body.secret, /^[A-Za-z0-9_-]{32}$/);
      assert.equal(sent.body.state, 'queued');
      const run = await verdict(board.url, idOf(sent));
      assert.equal(run.state, 'verified', run.reason);
      assert.equal(run.frames, framesOf(WIN));
      assert.equal(run.rank, 1);
      assert.equal(run.reason, null);
      assert.match(run.message, /^Verified: 1st of \d+, 318 frames from power-on$/);
      const { body } = await getJson(board.url, 'api/v1/board?category=fastest-win&limit=10');
      const entry = body.entries.find((each) => each.id === run.id);
      assert.deepEqual({ ...entry, verified_at: undefined, seconds: undefined },
        { rank: 1, name: 'First Fish', frames: 318, id: run.id, link: run.link, verified_at: undefined,
          seconds: undefined });
      assert.match(entry.verified_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      // The entry's link plays to the win in exactly its frames.
      const played = execFileSync(RUNNER, ['--replay-link', `x${run.link}`, '--frames', String(run.frames)]).toString();
      assert.match(played, /win screen/);
      const before = execFileSync(RUNNER, ['--replay-link', `x${run.link}`, '--frames', String(run.frames - 1)]).toString();
      assert.doesNotMatch(before, /win screen/);
    });

    test('what the board will not take is refused before replaying, each in one line', async () => {
      const comment = `# ${'x'.repeat(1100 * 1024)}\n`;
      const cases = [
        ['not JSON', '{"name": "A", "link": ', 400, /not a JSON object/],
        ['no name', { link: link(WIN) }, 400, /names no player/],
        ['no link', { name: 'A' }, 400, /no replay link/],
        ['a state', { name: 'A', link: link(WIN), state: 'AAAA' }, 422, /power-on only/],
        ['another release', { name: 'A', link: linkOf(WIN, '0.9.0') }, 422,
          /release 0\.9\.0.*that release's board/],
        ['not base64url', { name: 'A', link: `#replay=${RELEASE}:ab$cd` }, 422, /not base64url/],
        ['cut short', { name: 'A', link: `#replay=${RELEASE}:${deflateRawSync(WIN).subarray(0, -3).toString('base64url')}` },
          422, /cut short or damaged/],
        ['not a link', { name: 'A', link: 'https://example.org/' }, 422, /no #replay= part/],
        ['over 1 MB', { name: 'A', link: link(comment + WIN) }, 422, /over 1 MB/],
        ['no keys', { name: 'A', link: link('# nothing\n') }, 422, /holds no keys/],
        ['not a script', { name: 'A', link: link('hello\n') }, 422, /a line is a frame count/],
        ['a link over 64 KB', { name: 'A', link: `#replay=${RELEASE}:${'A'.repeat(65 * 1024)}` }, 413,
          /over 64 KB/],
        ['no category', { name: 'A', link: link(WIN), category: 'slowest' }, 404, /no category 'slowest'/],
        ['a category not text', { name: 'A', link: link(WIN), category: 5 }, 400, /category is not text/],
        ['a category of null', { name: 'A', link: link(WIN), category: null }, 400, /category is not text/],
      ];
      for (const [what, body, status, words] of cases) {
        const answer = await submit(board.url, body);
        assert.equal(answer.status, status, `${what}: ${JSON.stringify(answer.body)}`);
        assert.match(answer.body.error, words, what);
        assert.doesNotMatch(answer.body.error, /\n/, what);
      }
    });

    test('the limits are exact: a link of 64 KB, a script of 1 MiB and 107,514 frames are taken, a byte or a frame more is not', async () => {
      const fill = (bytes) => `#replay=${RELEASE}:${'A'.repeat(bytes - `#replay=${RELEASE}:`.length)}`;
      // A link of 64 KB is read (and found damaged); a byte more is refused unread.
      const whole = await submit(board.url, { name: 'Edge', link: fill(64 * 1024) });
      assert.equal(whole.status, 422, JSON.stringify(whole.body));
      assert.doesNotMatch(whole.body.error, /over 64 KB/);
      const over = await submit(board.url, { name: 'Edge', link: fill(64 * 1024 + 1) });
      assert.equal(over.status, 413, JSON.stringify(over.body));
      assert.match(over.body.error, /over 64 KB/);
      // Scripts padded by a comment to a size: 10^6 and 2^20 bytes are taken, 2^20 + 1 is not.
      const padded = (text, bytes) => `# ${'x'.repeat(bytes - text.length - 3)}\n${text}`;
      for (const [bytes, idle] of [[1000001, 200], [1024 * 1024, 201]]) {
        const text = padded(keys('win', idle), bytes);
        assert.equal(Buffer.byteLength(text), bytes);
        const answer = await submit(board.url, { name: 'Edge', link: link(text) });
        assert.equal(answer.status, 202, `${bytes} bytes: ${JSON.stringify(answer.body)}`);
      }
      const tooMuch = await submit(board.url, { name: 'Edge', link: link(padded(keys('win', 202), 1024 * 1024 + 1)) });
      assert.equal(tooMuch.status, 422);
      assert.match(tooMuch.body.error, /over 1 MB/);
      // 30 minutes of play are replayed, and a script that runs on past them is taken: a win in
      // them padded to 107,515 frames is the win, counted to its end screen.
      const longest = await submit(board.url, { name: 'Edge', link: link('107514 .\n') });
      assert.equal(longest.status, 202, JSON.stringify(longest.body));
      const win = keys('win', 997);
      const pastTheWin = await verdict(board.url, idOf(await submit(board.url, { name: 'Edge', link: link(`${win}107515 .\n`) })));
      assert.equal(pastTheWin.state, 'verified', pastTheWin.reason);
      assert.equal(pastTheWin.frames, framesOf(win));
    });

    test('a loss, a give-up, keys that stop before an end screen and 30 minutes with none are refused after replaying', async () => {
      const past = /^no end screen in the first 107,514 frames \(30 minutes of play\), as far as the board replays: no win$/;
      const cases = [
        ['31 minutes', '107515 .\n', past],
        ['100,000,000 frames, of which only the first 30 minutes are played', '1000000 .\n'.repeat(100), past],
        ['a loss', keys('lose', 40), /^the game is lost at frame 411: no win$/],
        ['a give-up', keys('give-up', 40), /^the game is given up with B at frame 102: no win$/],
        ['the start screen', '600 .\n', /^the keys end at frame 600 on the start screen, before any end screen: no win$/],
        ['play cut short', WIN.split('\n').slice(0, 20).join('\n') + '\n', /in play, before any end screen/],
      ];
      for (const [what, text, words] of cases) {
        const run = await verdict(board.url, idOf(await submit(board.url, { name: 'Loser', link: link(text) })));
        assert.equal(run.state, 'refused', what);
        assert.match(run.reason, words, what);
        assert.equal(run.rank, null);
        assert.equal(run.frames, null);
      }
    });

    test('the same keys, and the same play, are one entry, owned by the first to submit them', async () => {
      const text = keys('win', 41);
      const first = await submit(board.url, { name: 'Owner', link: link(text) });
      assert.equal(first.status, 202);
      const again = await submit(board.url, { name: 'owner', link: link(text) });
      assert.equal(again.status, 200, 'the same name again gets its run back');
      assert.equal(idOf(again), idOf(first));
      // Another name: the same keys, the same with keys the game never reads (L, R, SELECT,
      // LEFT, RIGHT) held, and the same with keys pressed after the win.
      const stolen = await submit(board.url, { name: 'Thief', link: link(text) });
      assert.equal(stolen.status, 409);
      assert.match(stolen.body.error, /^these keys were submitted first by Owner$/);
      const unread = text.replace(/^(\d+) \.$/m, '$1 E');
      const masked = await submit(board.url, { name: 'Thief', link: link(unread.replace(/ S$/m, ' SLR')) });
      assert.equal(masked.status, 409, JSON.stringify(masked.body));
      assert.equal((await verdict(board.url, idOf(first))).state, 'verified');
      const longer = await submit(board.url, { name: 'Thief', link: link(`${text}120 A\n30 S\n`) });
      assert.equal(longer.status, 202);
      const run = await verdict(board.url, idOf(longer));
      assert.equal(run.state, 'refused');
      assert.match(run.reason, /^the same play as Owner's run [a-z0-9]{12}, submitted first$/);
      // The same play through a key the game read and did nothing with, A on the start screen: the
      // same seed, the same game, the same run.
      const pressed = text.replace(/^41 \.\n/, '20 .\n1 A\n20 .\n');
      assert.notEqual(pressed, text);
      const copy = await verdict(board.url, idOf(await submit(board.url, { name: 'Copier', link: link(pressed) })));
      assert.equal(copy.state, 'refused', JSON.stringify(copy));
      assert.match(copy.reason, /^the same play as Owner's run [a-z0-9]{12}, submitted first$/);
      // The owner sending its win again with keys after it (as a page does that sends the keys
      // up to the moment Submit is pressed) gets its run back, once the replay shows it the same.
      const mine = await submit(board.url, { name: 'OWNER', link: link(`${text}100 A\n`) });
      assert.equal(mine.status, 202);
      const back = await verdict(board.url, idOf(mine));
      assert.equal(back.state, 'verified', JSON.stringify(back));
      assert.equal(back.id, idOf(first), 'the owner\'s run itself');
      const sentAgain = await submit(board.url, { name: 'Owner', link: link(`${text}100 A\n`) });
      assert.equal(sentAgain.status, 200, 'and at once the next time');
      assert.equal((await verdict(board.url, idOf(sentAgain))).id, idOf(first));
    });

    test('ties share a rank with the earlier verified first; a name\'s slower runs are superseded by its best', async () => {
      const [first, second] = tiedWins(2, 600);
      const a = await verdict(board.url, idOf(await submit(board.url, { name: 'Tie A', link: link(first) })));
      const b = await verdict(board.url, idOf(await submit(board.url, { name: 'Tie B', link: link(second) })));
      assert.equal(a.state, 'verified');
      assert.equal(b.state, 'verified');
      assert.equal(a.frames, b.frames);
      assert.equal(a.rank, b.rank);
      const { body } = await getJson(board.url, 'api/v1/board?limit=100');
      const order = body.entries.map((each) => each.name);
      assert.ok(order.indexOf('Tie A') < order.indexOf('Tie B'), order.join(', '));
      // Slow, then fast, then slow again: the fast one is the name's best and the others point at it.
      const slow = await verdict(board.url, idOf(await submit(board.url, { name: 'Improver', link: link(keys('win', 70)) })));
      const fast = await verdict(board.url, idOf(await submit(board.url, { name: 'improver', link: link(keys('win', 50)) })));
      const slower = await verdict(board.url, idOf(await submit(board.url, { name: 'IMPROVER', link: link(keys('win', 80)) })));
      assert.ok(fast.frames < slow.frames && fast.frames < slower.frames);
      assert.equal(fast.rank, 1);
      for (const { id } of [slow, slower]) {
        const run = (await getJson(board.url, `api/v1/runs/${id}`)).body;
        assert.equal(run.state, 'verified');
        assert.equal(run.rank, null);
        assert.equal(run.superseded_by, fast.id);
        assert.match(run.message, /your best is faster/);
      }
      const top = (await getJson(board.url, 'api/v1/board')).body.entries;
      assert.deepEqual(top.filter((each) => each.name === 'Improver').map((each) => each.id), [fast.id]);
      assert.equal(fast.name, 'Improver', 'a name keeps its first spelling');
    });

    test('cursors page through the whole board; around-me is ten either side of the best', async () => {
      const sent = [];
      for (let idle = 42; idle < 72; ++idle) {
        sent.push(await submit(board.url, { name: `Pager ${idle}`, link: link(keys('win', idle)) }));
      }
      for (const answer of sent) {
        assert.equal((await verdict(board.url, idOf(answer))).state, 'verified');
      }
      const whole = (await getJson(board.url, 'api/v1/board?limit=100')).body;
      assert.equal(whole.next, null);
      assert.equal(whole.entries.length, whole.ranked);
      let paged = [];
      let cursor = null;
      for (let page = 0; page < 100; ++page) {
        const { body } = await getJson(board.url, `api/v1/board?limit=7${cursor ? `&after=${cursor}` : ''}`);
        paged = paged.concat(body.entries);
        cursor = body.next;
        if (cursor === null) {
          break;
        }
        assert.equal(body.entries.length, 7);
      }
      assert.deepEqual(paged, whole.entries);
      // Ranks: one more than the entries with fewer frames; ties in the order they were verified.
      whole.entries.forEach((entry, i) => {
        assert.equal(entry.rank, 1 + whole.entries.filter((each) => each.frames < entry.frames).length);
        if (i > 0) {
          assert.ok(whole.entries[i - 1].frames <= entry.frames);
        }
      });
      const middle = whole.entries[Math.floor(whole.entries.length / 2)];
      const around = (await getJson(board.url, `api/v1/board?around=${encodeURIComponent(middle.name.toUpperCase())}`)).body;
      const at = whole.entries.indexOf(middle);
      assert.deepEqual(around.entries.map((each) => each.id),
        whole.entries.slice(Math.max(0, at - 10), at + 11).map((each) => each.id));
      assert.deepEqual(around.entries.filter((each) => each.mine).map((each) => each.id), [middle.id]);
      assert.deepEqual((await getJson(board.url, 'api/v1/board?around=Nobody')).body.entries, []);
      // Back from the last page by "prev", every page as it was on the way forward.
      const lastSize = whole.entries.length % 7 || 7;
      const upToLast = (await getJson(board.url, `api/v1/board?limit=${whole.entries.length - lastSize}`)).body;
      const last = (await getJson(board.url, `api/v1/board?limit=${lastSize}&after=${upToLast.next}`)).body;
      assert.equal(last.next, null);
      let back = last.entries;
      let before = last.prev;
      while (before !== null) {
        const { body } = await getJson(board.url, `api/v1/board?limit=7&before=${before}`);
        back = body.entries.concat(back);
        before = body.prev;
      }
      assert.deepEqual(back, whole.entries);
      // Around takes its number either side, and gives cursors both ways.
      const near = (await getJson(board.url, `api/v1/board?around=${encodeURIComponent(middle.name)}&limit=2`)).body;
      assert.deepEqual(near.entries.map((each) => each.id), whole.entries.slice(at - 2, at + 3).map((each) => each.id));
      const onward = (await getJson(board.url, `api/v1/board?limit=1&after=${near.next}`)).body;
      assert.deepEqual(onward.entries, [whole.entries[at + 3]]);
      const backward = (await getJson(board.url, `api/v1/board?limit=1&before=${near.prev}`)).body;
      assert.deepEqual(backward.entries, [whole.entries[at - 3]]);
      // A cursor is the board's own: one made up, or changed by a byte, is refused.
      const [fields, seal] = near.next.split('.');
      const forged = `${Buffer.from(Buffer.from(fields, 'base64url').toString().replace(/\n(\d+)$/, '\n1')).toString('base64url')}.${seal}`;
      for (const bad of ['after=12', 'after=x.1', 'after=1.2.3', 'after=0.0', `after=${forged}`, `before=${forged}`,
                         `after=${near.next}&before=${near.prev}`, `around=${encodeURIComponent(middle.name)}&after=${near.next}`,
                         'limit=0', 'limit=101', 'limit=ten']) {
        const answer = await getJson(board.url, `api/v1/board?${bad}`);
        assert.equal(answer.status, 400, bad);
        assert.ok(answer.body.error, bad);
      }
    });

    test('names: NFKC, look-alikes and case one name, controls refused, 24 characters at most, markup as text', async () => {
      const text = keys('win', 90);
      const first = await submit(board.url, { name: 'ｆｉｓｈｅｒ', link: link(text) });
      assert.equal(first.status, 202);
      const run = await verdict(board.url, idOf(first));
      assert.equal(run.name, 'fisher');
      // ﬁ is the ligature: NFKC makes it "fi", case folding makes FISHER the same name.
      assert.equal((await submit(board.url, { name: 'ﬁSHER', link: link(text) })).status, 200);
      const refusals = [
        ['', /empty/],
        ['   ', /empty/],
        ['a\u0007b', /control/],
        ['a\u200bb', /shows as nothing/],
        ['x'.repeat(25), /longer than 24/],
        ['\ud800', null],
      ];
      for (const [name, words] of refusals) {
        const answer = await submit(board.url, { name, link: link(keys('win', 91)) });
        assert.equal(answer.status, 400, JSON.stringify(name));
        if (words) {
          assert.match(answer.body.error, words);
        }
      }
      const longest = 'é'.repeat(24);
      assert.equal((await submit(board.url, { name: longest, link: link(keys('win', 91)) })).status, 202);
      const markup = await verdict(board.url, idOf(await submit(board.url, { name: '  <b>Bold</b>   & co  ', link: link(keys('win', 92)) })));
      assert.equal(markup.name, '<b>Bold</b> & co');
    });

    test('a name is its first sender\'s, and a name that looks like it is that name', async () => {
      const first = await submit(board.url, { name: 'scope', link: link(keys('win', 93)) });
      assert.equal(first.status, 202);
      const { secret } = first.body;
      const others = [
        ['no secret', { name: 'scope', secret: undefined }],
        ['a wrong secret', { name: 'scope', secret: 'x'.repeat(32) }],
        ['another case', { name: 'SCOPE', secret: undefined }],
        ['Cyrillic letters that look the same', { name: '\u0455\u0441\u043e\u0440\u0435', secret: undefined }],
      ];
      for (const [why, body] of others) {
        const answer = await submit(board.url, { ...body, link: link(keys('win', 94)) });
        assert.equal(answer.status, 409, why);
        assert.match(answer.body.error, /^this name is taken: scope is another player's/, why);
      }
      const mine = await submit(board.url, { name: 'SCOPE', secret, link: link(keys('win', 95)) });
      assert.equal(mine.status, 202, JSON.stringify(mine.body));
      assert.equal(mine.body.secret, undefined, 'the secret is given once, with the first run');
      const lookAlike = await submit(board.url, { name: '\u0455\u0441\u043e\u0440\u0435', secret, link: link(keys('win', 96)) });
      assert.equal((await verdict(board.url, idOf(lookAlike))).name, 'scope', 'a look-alike runs as the name it looks like');
      // Capital I for l: another look-alike.
      assert.equal((await submit(board.url, { name: 'Bill', link: link(keys('win', 97)) })).status, 202);
      assert.equal((await submit(board.url, { name: 'BiII', secret: undefined, link: link(keys('win', 98)) })).status, 409);
      const around = (await getJson(board.url, `api/v1/board?around=${encodeURIComponent('\u0455\u0441\u043e\u0440\u0435')}&limit=1`)).body;
      assert.ok(around.entries.some((entry) => entry.name === 'scope'), JSON.stringify(around));
      assert.equal((await submit(board.url, { name: 'scope', secret: 5, link: link(keys('win', 99)) })).status, 400);
      // Blank, mixed and real names.
      const names = [
        ['\u3164', 400, /shows as nothing/],
        ['\uffa0', 400, /shows as nothing/],
        ['\u115f', 400, /shows as nothing/],
        ['\u2800', 400, /U\+2800, which names do not take/],
        ['f\u0456sh', 400, /mixes scripts/],
        ['\u{1f469}\u200d\u{1f680}', 202, null],
        ['\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645', 202, null],
        ['\ufdfa\ufdfa', 202, null],
      ];
      let idle = 100;
      for (const [name, status, words] of names) {
        const answer = await submit(board.url, { name, link: link(keys('win', idle++)) });
        assert.equal(answer.status, status, `${JSON.stringify(name)}: ${JSON.stringify(answer.body)}`);
        if (words) {
          assert.match(answer.body.error, words);
        }
      }
    });

    test('first places are kept, oldest first, each held until the next; the top page is kept until the order changes', async () => {
      const records = async () => (await getJson(board.url, 'api/v1/records?category=fastest-win')).body.records;
      const top = async (headers = {}) => {
        const response = await fetch(new URL('api/v1/board', board.url), { headers });
        return { status: response.status, tag: response.headers.get('etag'), text: await response.text() };
      };
      const check = (list) => {
        assert.ok(list.length >= 1);
        list.forEach((record, i) => {
          if (i > 0) {
            assert.ok(record.frames < list[i - 1].frames, 'each first place is faster than the last');
            assert.equal(list[i - 1].held_until, record.verified_at);
            assert.ok(list[i - 1].held_seconds >= 0 && !list[i - 1].holds);
          }
        });
        assert.equal(list.at(-1).holds, true);
        assert.equal(list.at(-1).held_until, null);
      };
      await settled(board.url);
      const before = await records();
      check(before);
      assert.equal(before[0].name, 'First Fish', 'the first win verified was first');
      const kept = await top();
      assert.match(kept.tag, /^"[0-9a-f]{32}"$/);
      assert.equal((await top({ 'If-None-Match': kept.tag })).status, 304, 'the page unchanged');
      assert.equal((await top({ 'If-None-Match': '*' })).status, 304, 'any copy at all, as for the page\'s files');
      assert.equal(JSON.parse(kept.text).entries[0].id, before.at(-1).id);

      // A win faster than every one so far: the next first place, at once on the top page.
      const record = await verdict(board.url, idOf(await submit(board.url, { name: 'Record Fish', link: link(keys('win', 39)) })));
      assert.equal(record.rank, 1, JSON.stringify(record));
      const after = await records();
      check(after);
      assert.deepEqual(after.slice(0, -1).map((each) => each.id), before.map((each) => each.id));
      assert.deepEqual([after.at(-1).name, after.at(-1).id, after.at(-1).frames], ['Record Fish', record.id, record.frames]);
      const changed = await top({ 'If-None-Match': kept.tag });
      assert.equal(changed.status, 200);
      assert.notEqual(changed.tag, kept.tag);
      assert.equal(JSON.parse(changed.text).entries[0].id, record.id);
      assert.equal((await getJson(board.url, 'api/v1/records?category=slowest')).status, 404);
    });

    // The runner's children of a process: the replays it has running.
    const childrenOf = (pid) => readdirSync(`/proc/${pid}/task`).flatMap((task) =>
      readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim().split(/\s+/).filter(Boolean));
    async function replayingOn(server) {
      for (let tries = 0; tries < 2000 && childrenOf(server.child.pid).length === 0; ++tries) {
        await new Promise((wake) => setTimeout(wake, 5));
      }
      const children = childrenOf(server.child.pid);
      assert.ok(children.length > 0, 'the server never started the replay');
      return children;
    }

    test('a server killed three times mid-job leaves the job to the next each time, and the fourth ranks it once', async () => {
      // A store of its own, so that no other server takes the job. A runner two seconds late, so
      // that the job is still running when its server is killed; a lease of three seconds,
      // renewed every one, which a loaded machine's pauses do not outlast.
      const own = backend.setUp();
      const slow = slowRunner(RUNNER);
      const args = [...own.args, ...OPEN.slice(0, 4), '--runner', slow.path, '--workers', '1', '--job-lease', '3'];
      const long = keys('win', 100000);
      let answer;
      for (let kill = 0; kill < 3; ++kill) {
        const server = await startBoard(BOARD, args, slow.env);
        answer ??= await submit(server.url, { name: 'Patient', link: link(long) });
        assert.equal(answer.status, 202);
        const children = await replayingOn(server);
        await server.kill();
        // Its replay ends with it: no runner outlives a server killed with -9.
        const alive = () => children.filter((child) => {
          try {
            return !/^\d+ \(.*\) [ZX] /.test(readFileSync(`/proc/${child}/stat`, 'utf8'));
          } catch {
            return false;
          }
        });
        for (let tries = 0; tries < 100 && alive().length > 0; ++tries) {
          await new Promise((wake) => setTimeout(wake, 10));
        }
        assert.deepEqual(alive(), [], 'runners left behind by the killed server');
      }
      const next = await startBoard(BOARD, args, slow.env);
      try {
        const run = await verdict(next.url, idOf(answer), 30);
        assert.equal(run.state, 'verified', run.reason);
        assert.equal(run.frames, framesOf(long));
        const entries = (await getJson(next.url, 'api/v1/board?around=Patient')).body.entries;
        assert.equal(entries.filter((each) => each.name === 'Patient').length, 1);
        if (own.url) {
          const db = own.url.match(/^postgresql:\/\/\/(\w+)/)[1];
          assert.equal(cluster.psql(db, `SELECT attempts FROM runs WHERE id = '${idOf(answer)}'`), '4');
        }
      } finally {
        await next.stop();
      }
    });

    test('a runner killed from outside leaves its run queued, and the run is verified when tried again', async () => {
      const own = backend.setUp();
      const slow = slowRunner(RUNNER);
      const server = await startBoard(BOARD, [...own.args, ...OPEN.slice(0, 4), '--runner', slow.path, '--workers', '1'],
                                      slow.env);
      try {
        const answer = await submit(server.url, { name: 'Survivor', link: link(keys('win', 45)) });
        const [runner] = await replayingOn(server);
        process.kill(Number(runner), 'SIGKILL');
        await new Promise((wake) => setTimeout(wake, 300));
        const waiting = (await getJson(server.url, `api/v1/runs/${idOf(answer)}`)).body;
        assert.equal(waiting.state, 'queued', JSON.stringify(waiting));
        const run = await verdict(server.url, idOf(answer), 30);
        assert.equal(run.state, 'verified', run.reason);
        assert.match(server.log(), /run \w+: the runner was stopped from outside \(Killed\); it is tried again/);
      } finally {
        await server.stop();
      }
    });

    test('a refused run keeps its link and its reason, not its keys, for as many days as the board is told', async () => {
      const own = backend.setUp();
      const first = await startBoard(BOARD, [...own.args, ...OPEN]);
      let refused;
      try {
        refused = await verdict(first.url, idOf(await submit(first.url, { name: 'Forgotten', link: link(keys('lose', 47)) })));
      } finally {
        await first.stop();
      }
      assert.equal(refused.state, 'refused');
      if (own.url) {
        const db = own.url.match(/^postgresql:\/\/\/(\w+)/)[1];
        assert.equal(cluster.psql(db, `SELECT length(keys) || ' ' || left(link, 8) FROM runs WHERE id = '${refused.id}'`),
                     '0 #replay=');
      }
      const keeping = await startBoard(BOARD, [...own.args, ...OPEN, '--keep-refused', '1']);
      try {
        assert.equal((await getJson(keeping.url, `api/v1/runs/${refused.id}`)).body.reason, refused.reason);
      } finally {
        await keeping.stop();
      }
      // Kept for no days: forgotten as soon as a board looks.
      const forgetting = await startBoard(BOARD, [...own.args, ...OPEN, '--keep-refused', '0']);
      try {
        let status = 200;
        for (let tries = 0; tries < 200 && status === 200; ++tries) {
          status = (await getJson(forgetting.url, `api/v1/runs/${refused.id}`)).status;
          await new Promise((wake) => setTimeout(wake, 25));
        }
        assert.equal(status, 404);
      } finally {
        await forgetting.stop();
      }
    });

    test('a run whose replay crashes the runner is held for the operator, and its keys stay free', async () => {
      const own = backend.setUp();
      const text = keys('win', 46);
      const crashing = await startBoard(BOARD, [...own.args, ...OPEN.slice(0, 4), '--runner', CRASHING_RUNNER,
                                                '--workers', '1'], { BUBBLEFISH_RUNNER: RUNNER });
      let held;
      try {
        held = await verdict(crashing.url, idOf(await submit(crashing.url, { name: 'Unlucky', link: link(text) })));
      } finally {
        await crashing.stop();
      }
      assert.equal(held.state, 'held');
      assert.equal(held.message, 'Held for the board\'s operator: the runner crashed on these keys (Segmentation fault)');
      const listed = execFileSync(BOARD, [...own.args, '--runner', RUNNER, '--held']).toString();
      assert.match(listed, new RegExp(`^${held.id}  fastest-win  Unlucky  held \\d{4}-\\d\\d-\\d\\dT[\\d:.]+Z: the runner crashed on these keys \\(Segmentation fault\\)\n1 run held\n$`));
      // With a runner that works, the same keys are anyone's to send.
      const fixed = await startBoard(BOARD, [...own.args, ...OPEN]);
      try {
        const again = await submit(fixed.url, { name: 'Lucky', link: link(text) });
        assert.equal(again.status, 202, JSON.stringify(again.body));
        assert.equal((await verdict(fixed.url, idOf(again))).state, 'verified');
      } finally {
        await fixed.stop();
      }
    });
  });
}

// Ranks come from the counts the store keeps at each frames and in spans of frames: over 3,000
// entries spread across 30 spans, with tens of ties at each frames, they are those of counting.
for (const backend of backends) {
  describe(`${backend.name}, 3,000 entries`, () => {
    let board;
    let median;
    before(async () => {
      const store = backend.setUp();
      const where = store.url ?? join(store.args[1], 'board.sqlite3');
      median = execFileSync(join(dirname(BOARD_KEYS), 'board-seed'), [where, '3000', link(WIN)]).toString().trim();
      board = await startBoard(BOARD, [...store.args, ...OPEN]);
    });
    after(async () => board?.stop());

    test('cursors walk every entry both ways, each ranked as counting would rank it, and a run ranks among them', async () => {
      const pages = [];
      let page = (await getJson(board.url, 'api/v1/board?limit=100')).body;
      pages.push(page);
      while (page.next) {
        page = (await getJson(board.url, `api/v1/board?limit=100&after=${page.next}`)).body;
        pages.push(page);
      }
      const all = pages.flatMap((each) => each.entries);
      assert.equal(all.length, 3000);
      assert.equal(page.ranked, 3000);
      assertRanked(all);
      const rankOf = new Map(all.map((entry) => [entry.id, entry.rank]));
      // Back from the last page, by prev: the same pages.
      const back = [];
      for (let at = pages.at(-1); at.prev;) {
        at = (await getJson(board.url, `api/v1/board?limit=100&before=${at.prev}`)).body;
        back.unshift(...at.entries);
      }
      assert.deepEqual(back.map((entry) => [entry.id, entry.rank]),
                       all.slice(0, -pages.at(-1).entries.length).map((entry) => [entry.id, entry.rank]));
      // Around the middle entry: its neighbours, with the ranks the walk gave them.
      const around = (await getJson(board.url, `api/v1/board?around=${encodeURIComponent(median)}&limit=3`)).body;
      assert.equal(around.entries.length, 7);
      assert.equal(around.entries[3].name, median);
      assert.equal(all.findIndex((entry) => entry.name === median), 1500);
      for (const entry of around.entries) {
        assert.equal(entry.rank, rankOf.get(entry.id), entry.name);
      }
      for (const entry of [all[0], all[1023], all[2999]]) {
        assert.equal((await getJson(board.url, `api/v1/runs/${entry.id}`)).body.rank, entry.rank, entry.name);
      }
      // A real win among them: one more than the entries with fewer frames.
      const run = await verdict(board.url, idOf(await submit(board.url, { name: 'Among Seeds', link: link(WIN) })));
      assert.equal(run.rank, 1 + all.filter((entry) => entry.frames < run.frames).length);
      assert.equal(run.ranked, 3001);
    });
  });
}

// A board kept by the board before names had secrets and skeletons, and before first places were
// kept (tests/fixtures/board-schema-2.sql, SQLite's dump of it): brought up to date as it starts,
// with every entry, rank and first place as they were.
describe('SQLite, a board kept before names had secrets', () => {
  let board;
  before(async () => {
    const folder = mkdtempSync(join(OUTPUT, 'schema-2-'));
    execFileSync('sqlite3', [join(folder, 'board.sqlite3')],
                 { input: readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'board-schema-2.sql')) });
    board = await startBoard(BOARD, ['--data', folder, ...OPEN]);
  });
  after(async () => board?.stop());

  test('its entries keep their ranks, its first places are found, and its names are claimed by their next run', async () => {
    const listed = (await getJson(board.url, 'api/v1/board')).body;
    assert.deepEqual(listed.entries.map((entry) => [entry.rank, entry.name, entry.frames]),
                     [[1, 'Fish', 136], [2, 'Early', 248], [3, 'Bill', 320], [4, 'BiII', 392], [5, 'f\u0456sh', 452]]);
    assert.equal(listed.ranked, 5);
    assert.equal((await getJson(board.url, `api/v1/runs/${listed.entries[2].id}`)).body.rank, 3);
    const records = (await getJson(board.url, 'api/v1/records')).body.records;
    assert.deepEqual(records.map((record) => [record.name, record.frames]), [['Fish', 318], ['Early', 248], ['Fish', 136]]);

    // A name from before secrets is claimed by its next run, and is its sender's from then on.
    const claimed = await submit(board.url, { name: 'FISH', secret: undefined, link: link(keys('win', 39)) });
    assert.equal(claimed.status, 202, JSON.stringify(claimed.body));
    assert.match(claimed.body.secret, /^[A-Za-z0-9_-]{32}$/);
    assert.equal((await verdict(board.url, claimed.body.id)).rank, 1);
    assert.equal((await submit(board.url, { name: 'fish', secret: undefined, link: link(keys('win', 76)) })).status, 409);
    assert.deepEqual((await getJson(board.url, 'api/v1/records')).body.records.map((record) => record.frames), [318, 248, 136, 79]);
    // BiII came after Bill, which looks the same: it keeps its entry, known by its own spelling.
    const biii = await submit(board.url, { name: 'BiII', secret: undefined, link: link(keys('win', 7)) });
    assert.equal(biii.status, 202, JSON.stringify(biii.body));
    // A name the rules now refuse keeps its entry, and takes no more runs.
    const mixed = await submit(board.url, { name: 'f\u0456sh', link: link(keys('win', 23)) });
    assert.equal(mixed.status, 400);
    assert.match(mixed.body.error, /mixes scripts/);
  });
});

describe('PostgreSQL, two servers', () => {
  test('two servers on one PostgreSQL verify 200 submissions, each once', async () => {
    cluster ??= startPostgres();
    const { name, url } = cluster.database();
    const servers = [await startBoard(BOARD, ['--database', url, ...OPEN]),
                     await startBoard(BOARD, ['--database', url, ...OPEN])];
    after(() => servers.forEach((server) => process.stderr.write(server.log())));
    try {
      const sent = [];
      for (let i = 0; i < 200; ++i) {
        // A held on the start screen in a pattern of its own makes each its own run.
        sent.push(submit(servers[i % 2].url, { name: `Racer ${i}`, link: link(keys('win', 3000 + i)) }));
      }
      const answers = await Promise.all(sent);
      answers.forEach((answer) => assert.equal(answer.status, 202, JSON.stringify(answer.body)));
      // The same run sent to both at once is one run, owned by one name.
      const twice = await Promise.all(servers.map((server, i) =>
        submit(server.url, { name: `Twin ${i}`, link: link(keys('win', 4000)) })));
      assert.deepEqual(twice.map((answer) => answer.status).sort(), [202, 409]);
      assert.equal(idOf(twice[0]), idOf(twice[1]));
      for (const answer of answers) {
        assert.equal((await verdict(servers[0].url, idOf(answer), 60)).state, 'verified');
      }
      await verdict(servers[0].url, idOf(twice[0]));
      assert.equal(cluster.psql(name, "SELECT COUNT(*) FROM runs WHERE state = 'verified'"), '201');
      assert.equal(cluster.psql(name, 'SELECT COUNT(*) FROM runs WHERE attempts <> 1'), '0');
      const byServer = cluster.psql(name, 'SELECT COUNT(DISTINCT verified_order) FROM runs');
      assert.equal(byServer, '201');
      const board = (await getJson(servers[1].url, 'api/v1/board?limit=100')).body;
      assert.equal(board.ranked, 201);
      // The times ties show, from two servers, are one clock's: the database's.
      assertRanked(board.entries);
    } finally {
      await Promise.all(servers.map((server) => server.stop()));
    }
  });
});

describe('PostgreSQL, two servers and a queue', () => {
  test('two servers of 8 workers each take a queue of 50 runs waiting for them: each replayed once', async () => {
    cluster ??= startPostgres();
    const { name, url } = cluster.database();
    const replays = mkdtempSync(join(OUTPUT, 'queue-'));
    const slow = slowRunner(RUNNER, 2, replays);
    const args = ['--database', url, ...OPEN.slice(0, 4), '--runner', slow.path, '--job-lease', '30'];
    // One server of one worker takes the runs in, replays the first and stops: 50 are left queued.
    const first = await startBoard(BOARD, [...args, '--workers', '1'], slow.env);
    const sent = [];
    for (let i = 0; i < 51; ++i) {
      sent.push(await submit(first.url, { name: `Queued ${i}`, link: link(keys('win', 5000 + i)) }));
    }
    sent.forEach((answer) => assert.equal(answer.status, 202, JSON.stringify(answer.body)));
    await first.stop();
    const queued = Number(cluster.psql(name, "SELECT COUNT(*) FROM runs WHERE state = 'queued'"));
    assert.ok(queued >= 49, `${queued} runs queued`);
    const servers = [await startBoard(BOARD, [...args, '--workers', '8'], slow.env),
                     await startBoard(BOARD, [...args, '--workers', '8'], slow.env)];
    try {
      for (const answer of sent) {
        assert.equal((await verdict(servers[0].url, idOf(answer), 120)).state, 'verified');
      }
      assert.equal(cluster.psql(name, 'SELECT COUNT(*) FROM runs WHERE attempts <> 1'), '0');
      assert.equal(readdirSync(replays).length, 51, 'replays begun');
    } finally {
      await Promise.all(servers.map((server) => server.stop()));
    }
  });
});

describe('PostgreSQL, the pool', () => {
  test('a server opens its workers and two more connections, or as many as it is told', async () => {
    cluster ??= startPostgres();
    for (const [flags, expected] of [[['--workers', '3'], 5], [['--workers', '3', '--database-connections', '7'], 7]]) {
      const { name, url } = cluster.database();
      const board = await startBoard(BOARD, ['--database', url, ...OPEN, ...flags]);
      try {
        const opened = cluster.psql('postgres', `SELECT COUNT(*) FROM pg_stat_activity WHERE datname = '${name}'`);
        assert.equal(opened, String(expected), flags.join(' '));
        // A burst of reads on them all at once is answered, none waiting for ever.
        const answers = await Promise.all(Array.from({ length: 40 }, () => getJson(board.url, 'api/v1/board')));
        assert.ok(answers.every((answer) => answer.status === 200));
      } finally {
        await board.stop();
      }
    }
  });
});

describe('PostgreSQL, a password in the address', () => {
  test('a password given in --database works and shows in no process list', async () => {
    cluster ??= startPostgres();
    const { name, url } = cluster.database();
    const given = [`${url}&password=s3cret-in-ps`,
                   url.replace('postgresql:///', 'postgresql://board:s3cret-in-ps@/').replace('&user=board', '')];
    for (const address of given) {
      const board = await startBoard(BOARD, ['--database', address, ...OPEN]);
      try {
        assert.equal((await getJson(board.url, 'api/v1/categories')).status, 200, address);
        const shown = readFileSync(`/proc/${board.child.pid}/cmdline`, 'utf8');
        assert.doesNotMatch(shown, /s3cret-in-ps/, 'the password in the process list');
        assert.match(shown, new RegExp(name), 'the rest of the address is as given');
      } finally {
        await board.stop();
      }
    }
  });
});

describe('Behind a reverse proxy', () => {
  // A POST from a local address of the test's choosing (the board is on 127.0.0.1; 127.0.0.2 is a
  // second address of this machine's loopback).
  function postFrom(localAddress, url, body, headers) {
    return new Promise((done, fail) => {
      const request = httpRequest(new URL('api/v1/runs', url), {
        method: 'POST', localAddress, headers: { 'Content-Type': 'application/json', ...headers },
      }, (response) => {
        let text = '';
        response.setEncoding('utf8');
        response.on('data', (chunk) => { text += chunk; });
        response.on('end', () => done({ status: response.statusCode, body: JSON.parse(text) }));
      });
      request.on('error', fail);
      request.end(JSON.stringify(body));
    });
  }

  test('a trusted proxy\'s X-Forwarded-For names the client; anyone else\'s is its own address', async () => {
    const board = await startBoard(BOARD, ['--data', mkdtempSync(join(OUTPUT, 'proxy-')), '--runner', RUNNER,
                                           '--submissions-per-minute', '1', '--trusted-proxy', '127.0.0.1',
                                           '--workers', '1']);
    try {
      let idle = 2000;
      const send = (from, forwarded) => postFrom(from, board.url, { name: `Proxied ${idle}`, link: link(`${idle++} .\n`) },
                                                { 'X-Forwarded-For': forwarded });
      // Through the proxy: each client has its own limit of one a minute.
      assert.equal((await send('127.0.0.1', '203.0.113.9')).status, 202);
      assert.equal((await send('127.0.0.1', '203.0.113.9')).status, 429, 'the same client again');
      assert.equal((await send('127.0.0.1', '198.51.100.1, 203.0.113.10')).status, 202, 'another client');
      // Not through it: the header names nobody, and the peer is limited as itself.
      assert.equal((await send('127.0.0.2', '203.0.113.11')).status, 202);
      assert.equal((await send('127.0.0.2', '203.0.113.12')).status, 429, 'a peer that claims another client');
    } finally {
      await board.stop();
    }
  });
});

describe('HTTP', () => {
  let board;
  // Its runner is five seconds late: the runs an address sends wait while it floods.
  before(async () => {
    const slow = slowRunner(RUNNER, 5);
    board = await startBoard(BOARD, ['--data', mkdtempSync(join(OUTPUT, 'http-')), '--runner', slow.path,
                                     '--submissions-per-minute', '4', '--queued-per-address', '2',
                                     '--workers', '1'], slow.env);
  });
  after(async () => board?.stop());

  // A request written by hand, for what fetch will not send; `wait` ms after connecting.
  async function raw(lines, body = '', wait = 0) {
    const { answer } = await exchange(Number(new URL(board.url).port),
      (socket) => setTimeout(() => socket.write(`${lines.join('\r\n')}\r\n\r\n${body}`), wait), { seconds: 20 });
    return { status: Number(answer.split(' ')[1]), answer };
  }

  test('a second board on a port already in use is refused in one line', async () => {
    const { port } = new URL(board.url);
    // One that starts all the same is stopped again, and the test says so.
    const second = startBoard(BOARD, ['--data', mkdtempSync(join(OUTPUT, 'second-')), '--listen', `127.0.0.1:${port}`])
      .then(async (started) => {
        await started.stop();
        return started;
      });
    await assert.rejects(second,
      /the board stopped \(1\): bubblefish-board: cannot listen on 127\.0\.0\.1:\d+ \(in use, or not this machine's address\)\n$/);
    const answer = await getJson(board.url, 'api/v1/categories');
    assert.equal(answer.status, 200, 'the first board answers on');
  });

  // A client on a slow link, or one busy with many requests at once, may take a while between
  // its connection and its request: it is answered, not hung up on.
  test('a request that comes two seconds after its connection is answered', async () => {
    const late = await raw(['GET /api/v1/categories HTTP/1.1', `Host: ${new URL(board.url).host}`, 'Connection: close'], '', 2000);
    assert.equal(late.status, 200, late.answer);
  });

  test('chunked and oversized bodies, other hosts and pages elsewhere are refused before the body is read', async () => {
    const host = `Host: ${new URL(board.url).host}`;
    const chunked = await raw(['POST /api/v1/runs HTTP/1.1', host, 'Transfer-Encoding: chunked', 'Connection: close'],
      'a\r\n{"name": 1\r\n0\r\n\r\n');
    assert.equal(chunked.status, 411);
    const big = await raw(['POST /api/v1/runs HTTP/1.1', host, 'Content-Length: 200000000', 'Connection: close']);
    assert.equal(big.status, 413);
    assert.match(big.answer, /64 KB at most/);
    const elsewhere = await raw(['GET /api/v1/board HTTP/1.1', 'Host: evil.example:80', 'Connection: close']);
    assert.equal(elsewhere.status, 403);
    const twoHosts = await raw(['GET /api/v1/board HTTP/1.1', host, host, 'Connection: close']);
    assert.equal(twoHosts.status, 400);
    const foreign = await submit(board.url, { name: 'A', link: link(WIN) }, { Origin: 'https://evil.example' });
    assert.equal(foreign.status, 403);
    assert.match(foreign.body.error, /board's own page/);
    const put = await raw(['PUT /api/v1/runs HTTP/1.1', host, 'Content-Length: 0', 'Connection: close']);
    assert.equal(put.status, 405);
    // No CORS header: a page elsewhere cannot read the board's answers.
    const answer = await fetch(new URL('api/v1/board', board.url), { headers: { Origin: 'https://evil.example' } });
    assert.equal(answer.headers.get('access-control-allow-origin'), null);
    assert.equal((await getJson(board.url, 'api/v1/runs/nothing')).status, 404);
    assert.equal((await getJson(board.url, 'api/v1/runs/aaaaaaaaaaaa')).status, 404);
  });

  test('an address floods: runs waiting are capped, and past the rate it is told when to come back', async () => {
    const statuses = [];
    let retry = null;
    for (let idle = 1000; idle < 1004; ++idle) {
      const answer = await submit(board.url, { name: 'Flood', link: link(`${idle} .\n`) });
      statuses.push(answer.status);
      if (answer.status === 429) {
        retry ??= answer.headers.get('retry-after');
        assert.doesNotMatch(answer.body.error, /\n/);
      }
    }
    assert.deepEqual(statuses.slice(0, 2), [202, 202]);
    assert.equal(statuses[2], 429, 'the third waiting run');
    // The fifth in the same second, past 4 a minute: Retry-After is whole seconds, at least one
    // and no more than a submission's share of the minute, and the message says the same number.
    const past = await submit(board.url, { name: 'Flood', link: link(WIN) });
    assert.equal(past.status, 429);
    const seconds = past.headers.get('retry-after');
    assert.match(seconds, /^\d+$/);
    assert.ok(Number(seconds) >= 1 && Number(seconds) <= 15, `Retry-After: ${seconds}`);
    assert.equal(past.body.error, `too many runs from this address: try again in ${seconds} seconds`);
    assert.ok(retry);
  });
});
