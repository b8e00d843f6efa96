// The page around the game, in rooms by concern, each on the ones below it: the program
// (program.js), the notice and the pause it tells of (notice.js), the picture (picture.js), what
// the page keeps and downloads (storage.js), sharing a game (sharing.js), the player's hands
// (input.js), the board of the fastest wins (board.js), the frame clock (clock.js) and the tool
// buttons (shell.js). The build bundles them
// into the one script the page loads before the program, so that the emscripten runtime finds the
// page's `Module` waiting for it.
import { program, driven, countFrames, powerOn } from './program.js';
import { fit, draw, cannotPlayFromDisk } from './picture.js';
import { startClock, programStarted as clockStarted } from './clock.js';
import { startReplay, followPastedLinks, thisRelease, programStarted as sharingStarted } from './sharing.js';
import './shell.js';
import { findBoard } from './board.js';

fit();

// Opened from disk, the page cannot fetch its program; the page in one file has the program
// inside it and plays there.
const fromDisk = location.protocol === 'file:' && !window.bubblefishOneFile;
if (fromDisk) {
  cannotPlayFromDisk(thisRelease());
  // There is nothing to fetch the program with: it is not asked for at all.
  program.instantiateWasm = () => ({});
}

program.onRuntimeInitialized = async () => {
  clockStarted();
  sharingStarted();
  powerOn();
  fit();
  draw();
  await startReplay();
  followPastedLinks(() => {
    countFrames();
    draw();
  });
  driven.ready = true;
  startClock();
  keepForOffline();
  findBoard();
};
window.Module = program;

// Served, the page keeps its files for offline play, a release at a time: once the program runs,
// so that the files the page has fetched are in the browser's cache for the service worker.
function keepForOffline() {
  if ('serviceWorker' in navigator && location.protocol !== 'file:' && !window.bubblefishOneFile) {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
}
