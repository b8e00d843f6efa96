// The notice under the picture and the pause it tells of. Every notice is the program's, the
// desktop player's words, and so is whether the game is paused: the page shows them.
import * as program from './program.js';
import { driven } from './program.js';

let noticeTimer = 0;
let paused = false; // as the program last said
const playingOn = []; // what wants to know when the game plays on after a pause

export function isPaused() { return paused; }
export function whenPlayingOn(callback) { playingOn.push(callback); }

// The program's notice under the picture, and after its time what the program says stays true
// (paused, or nothing). The last notice and its code are kept in window.bubblefish too.
export function showNotice() {
  const notice = document.getElementById('notice');
  const text = program.noticeWords();
  notice.textContent = text;
  driven.lastNotice = text;
  driven.lastSaid = program.noticeName();
  const seconds = () => performance.now() / 1000;
  program.noticeShownAt(seconds());
  clearTimeout(noticeTimer);
  // Looked at again when the program says the notice ends, and until it has (a timer may wake a
  // little before the clock says so); a notice that says what to do stays for as long as it holds.
  const untilTheEnd = () => Math.max(0, program.noticeEnds() - seconds()) * 1000;
  noticeTimer = setTimeout(function letGo() {
    const now = seconds();
    notice.textContent = program.showing(now);
    if (program.noticeHolds()) {
      noticeTimer = setTimeout(letGo, 250);
    } else if (now < program.noticeEnds()) {
      noticeTimer = setTimeout(letGo, untilTheEnd());
    }
  }, untilTheEnd());
}

// What the page met on its own side (a storage error, a link it cannot read), as a code of the
// program's notices, with the number and the text its words take.
export function say(said, number = 0, text = '') {
  program.say(said, number, text);
  showNotice();
}

// The program keeps whether the game is paused (a replay's end pauses it too): the page shows it.
export function showPaused() {
  const was = paused;
  paused = program.paused();
  document.getElementById('screen').classList.toggle('paused', paused);
  document.getElementById('pause').classList.toggle('paused', paused);
  if (was && !paused) {
    for (const callback of playingOn) {
      callback();
    }
  }
}

export function setPaused(on) {
  program.setPaused(on);
  showPaused();
  showNotice();
}
export function togglePause() { setPaused(!paused); }
