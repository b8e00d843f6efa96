// The page's tests run on the Node.js of Debian's stable release, which `make test` installs on
// a fresh machine: every package they install from npm must declare that it runs there.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

// Debian 12's nodejs package (bookworm-security).
const DEBIAN_STABLE_NODE = '18.20.4';

const parts = (version) => version.split('.').map((n) => Number.parseInt(n, 10) || 0);

function compare(a, b) {
  const [x, y] = [parts(a), parts(b)];
  for (let i = 0; i < 3; ++i) {
    if ((x[i] ?? 0) !== (y[i] ?? 0)) return (x[i] ?? 0) - (y[i] ?? 0);
  }
  return 0;
}

// One comparator of a range: '>=18', '>= 14.19.0', '^18.0.0', '18.x', '*'. Null for a form this
// check does not know, which then fails the test rather than pass unread.
function meets(version, comparator) {
  const c = comparator.trim();
  if (c === '' || c === '*') return true;
  let m;
  if ((m = /^>=\s*v?(\d+(?:\.\d+){0,2})$/.exec(c))) return compare(version, m[1]) >= 0;
  if ((m = /^>\s*v?(\d+(?:\.\d+){0,2})$/.exec(c))) return compare(version, m[1]) > 0;
  if ((m = /^<\s*v?(\d+(?:\.\d+){0,2})$/.exec(c))) return compare(version, m[1]) < 0;
  if ((m = /^<=\s*v?(\d+(?:\.\d+){0,2})$/.exec(c))) return compare(version, m[1]) <= 0;
  if ((m = /^\^\s*v?(\d+)(?:\.\d+){0,2}$/.exec(c))) {
    return parts(version)[0] === Number(m[1]) && compare(version, c.slice(1).trim()) >= 0;
  }
  if ((m = /^v?(\d+)(?:\.(?:x|\*))*$/.exec(c))) return parts(version)[0] === Number(m[1]);
  return null;
}

// A range: alternatives joined by '||', each a list of comparators that must all hold.
export function satisfies(version, range) {
  return range.split('||').some((alternative) => {
    const comparators = alternative.trim().replace(/(>=|<=|>|<)\s+/g, '$1').split(/\s+/);
    return comparators.every((c) => {
      const met = meets(version, c);
      if (met === null) throw new Error(`cannot read the Node.js range '${range}'`);
      return met;
    });
  });
}

test('the ranges read as npm reads them', () => {
  for (const [range, expected] of [['>=18', true], ['>=20', false], ['>= 14.19.0', true],
    ['^18.0.0', true], ['^20.0.0', false], ['>=16 <18', false], ['^16 || >=18', true],
    ['18.x', true], ['*', true], ['>=18.21', false]]) {
    assert.equal(satisfies(DEBIAN_STABLE_NODE, range), expected, range);
  }
});

test("every package installed for the tests runs on Debian stable's Node.js", () => {
  const lock = JSON.parse(readFileSync(new URL('package-lock.json', import.meta.url), 'utf8'));
  const refused = Object.entries(lock.packages)
    .filter(([name, info]) => name !== '' && info.engines?.node &&
      !satisfies(DEBIAN_STABLE_NODE, info.engines.node))
    .map(([name, info]) => `${name.replace(/^node_modules\//, '')}@${info.version} needs Node.js ${info.engines.node}`);
  assert.deepEqual(refused, [], `Node.js ${DEBIAN_STABLE_NODE} cannot run: ${refused.join('; ')}`);
});
