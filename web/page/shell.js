// The shell around the picture: the notice under it, the pause, the tool buttons and full
// screen. Every notice is the program's, the desktop player's words: the page shows them.
import { program, driven, cString, handOver } from './program.js';
import { startClock } from './clock.js';
import { fit, savePicture } from './picture.js';
import { saveSlot, loadSlot, undoLoad, downloadRecording } from './storage.js';
import { share } from './sharing.js';

let noticeTimer = 0;
let paused = false; // as the program last said

export function isPaused() { return paused; }

// The program's notice under the picture for two seconds, then what stays true (paused, or
// nothing). The last notice and its code are kept in window.bubblefish too.
export function showNotice() {
  const notice = document.getElementById('notice');
  const text = cString(program._webWords());
  notice.textContent = text;
  driven.lastNotice = text;
  driven.lastSaid = cString(program._webSaid());
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => { notice.textContent = paused ? 'Paused' : ''; }, 2000);
}

// What the page met on its own side (a storage error, a link it cannot read), as a code of the
// program's notices, with the number and the text its words take.
export function say(said, number = 0, text = '') {
  handOver(`${said}\n${text}`);
  program._webSay(number);
  showNotice();
}

// The program keeps whether the game is paused (a replay's end pauses it too): the page shows it.
export function showPaused() {
  const was = paused;
  paused = program._webPaused() !== 0;
  document.getElementById('screen').classList.toggle('paused', paused);
  document.getElementById('pause').textContent = paused ? 'Play on' : 'Pause';
  if (was && !paused) {
    startClock(0);
  }
}

export function setPaused(on) {
  program._webSetPaused(on ? 1 : 0);
  showPaused();
  showNotice();
}
export function togglePause() { setPaused(!paused); }

// A clicked button lets go of the focus at once, so that Enter and Space stay the game's keys.
function onClick(id, action) {
  const button = document.getElementById(id);
  button.addEventListener('click', () => {
    button.blur();
    if (driven.ready) {
      action();
    }
  });
}
onClick('pause', togglePause);
onClick('save', () => saveSlot(1));
onClick('load', () => loadSlot(1));
onClick('picture', savePicture);
onClick('undo', undoLoad);
onClick('share', share);
onClick('recording', downloadRecording);
onClick('full', () => {
  const request = document.documentElement.requestFullscreen;
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (request) {
    request.call(document.documentElement).catch(() => say('FullScreenNotAllowed'));
  }
});
// The button says what it will do now.
document.addEventListener('fullscreenchange', () => {
  document.getElementById('full').textContent =
    document.fullscreenElement ? 'Leave full screen' : 'Full screen';
  fit();
});
