// Every link of the README and the manual resolves: a file of the project's, and a heading of it
// where the link names one (as a Markdown viewer makes a heading's anchor). Links out of the
// project are not fetched; none may be a path out of it.
//   node tests/docs_test.mjs SOURCE
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';

const source = resolve(process.argv[2]);
const pages = ['README.md', ...readdirSync(join(source, 'docs')).filter((name) => name.endsWith('.md'))
  .map((name) => join('docs', name))];

// A heading's anchor: lower case, its punctuation dropped but for hyphens, spaces as hyphens.
const anchorOf = (heading) => heading.trim().toLowerCase().replace(/`/g, '')
  .replace(/[^\p{L}\p{N} _-]/gu, '').replace(/ /g, '-');

const anchors = new Map();
function anchorsOf(file) {
  if (!anchors.has(file)) {
    const text = readFileSync(file, 'utf8').replace(/```[\s\S]*?```/g, '');
    anchors.set(file, new Set([...text.matchAll(/^#{1,6} (.+)$/gm)].map(([, heading]) => anchorOf(heading))));
  }
  return anchors.get(file);
}

const broken = [];
let links = 0;
for (const page of pages) {
  const text = readFileSync(join(source, page), 'utf8').replace(/```[\s\S]*?```/g, '');
  for (const [, target] of text.matchAll(/\]\(([^)\s]+)\)/g)) {
    links += 1;
    if (/^(https?|mailto):/.test(target)) {
      continue;
    }
    const [path, anchor] = target.split('#');
    const file = path === '' ? join(source, page) : resolve(dirname(join(source, page)), path);
    if (relative(source, file).startsWith('..')) {
      broken.push(`${page}: ${target} leads out of the project`);
    } else if (!existsSync(file)) {
      broken.push(`${page}: ${target}: no such file`);
    } else if (anchor !== undefined && (!statSync(file).isFile() || !anchorsOf(file).has(anchor))) {
      broken.push(`${page}: ${target}: no such heading in ${relative(source, file)}`);
    }
  }
}
assert.deepEqual(broken, [], broken.join('\n'));
assert.ok(readFileSync(join(source, 'README.md'), 'utf8').split('\n').length < 150, 'the README is a front door, under 150 lines');
console.log(`${links} links in ${pages.length} pages resolve`);
