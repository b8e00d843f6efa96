// The Makefile runs what the presets built: the folders it names (the host build, the cartridge's
// and the page's) are the ones CMakePresets.json gives.
//   node tests/build_folders_test.mjs SOURCE
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

const source = process.argv[2];
const presets = JSON.parse(readFileSync(join(source, 'CMakePresets.json'), 'utf8')).configurePresets;
const preset = (name) => presets.find((each) => each.name === name);
const fromSource = (text) => text.replace('${sourceDir}/', '');
const host = fromSource(preset('host').binaryDir);
const { CARTRIDGE_DIR, WEB_PAGE_DIR } = preset('folders').cacheVariables;
const dryRun = (verb) => execFileSync('make', ['-s', '-n', '-C', source, verb], { encoding: 'utf8' });

assert.match(dryRun('play'), new RegExp(`^${host}/desktop/bubblefish$`, 'm'), 'make play runs the host build\'s player');
assert.ok(dryRun('serve').includes(`--page ${fromSource(WEB_PAGE_DIR)} `), 'make serve serves the page the web preset writes');
assert.ok(dryRun('play-rom').includes(`${fromSource(CARTRIDGE_DIR)}/bubblefish.gba`), 'make play-rom plays the cartridge the gba preset writes');
for (const name of ['test', 'gba', 'web']) {
  assert.ok(preset(name).inherits.includes('folders'), `the ${name} preset takes the folders from one place`);
}
console.log('the Makefile names the presets\' folders');
