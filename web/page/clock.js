// The frame clock. The game runs at the console's rate (about 59.73 frames a second; the program
// says how long a frame lasts), whatever the display's refresh rate, and stops while the tab is
// hidden. While the picture moves the clock runs on the display's frames (requestAnimationFrame).
// While it holds still (the start and end screens, a frame that changed nothing) it runs on a
// timer instead, a tenth of a second at a time with the frames owed played in one go: a browser
// asked for every display frame spends several times what the game does. A key, a touch, a held
// tool or a connected controller brings the display's frames back at once; paused, or hidden,
// the clock stops.
import * as program from './program.js';
import { countFrames } from './program.js';
import { isPaused, showNotice, whenPlayingOn } from './notice.js';
import { draw } from './picture.js';
import { keysForFrame, fastForwarding, rewinding, controllerConnected, whenInputComes } from './input.js';
import { endReplay } from './sharing.js';
import { framesRan } from './board.js';

const STILL_WAKE_MS = 100;
let frameMs = 0;       // a display frame of the console, from the program once it has started
let last = 0;
let owed = 0;          // time the game is behind the clock
let running = false;
let asked = false;     // a tick is on its way (a display frame or the timer)
let wakeTimer = null;  // the still clock's timer, while it is set
let owedLimit = 0;     // owed past this is a stall
let moving = true;     // the last console frames played changed the picture

export function programStarted() {
  frameMs = program.frameMilliseconds();
}

// A console frame's worth of play, as the program runs it: rewinding while rewind is held,
// fast-forward's frames while it is held, the replay's keys while one plays back, else the
// player's.
function displayFrame() {
  const rewound = rewinding();
  const ran = program.displayFrame(keysForFrame(), rewound, fastForwarding());
  countFrames();
  if (ran < 0) {
    endReplay();
  } else if (rewound) {
    showNotice();
  }
}

function askTick(onDisplayFrames) {
  asked = true;
  if (onDisplayFrames || controllerConnected() || rewinding() || fastForwarding()) {
    owedLimit = 4 * frameMs;
    requestAnimationFrame(tick);
  } else {
    owedLimit = 4 * frameMs + STILL_WAKE_MS;
    wakeTimer = setTimeout(() => {
      wakeTimer = null;
      tick(performance.now());
    }, STILL_WAKE_MS);
  }
}

// Input came: a clock asleep on its timer plays the next display frame.
function wake() {
  if (wakeTimer !== null) {
    clearTimeout(wakeTimer);
    wakeTimer = null;
    requestAnimationFrame(tick);
  }
}

function tick(now) {
  asked = false;
  if (!running || isPaused()) {
    running = false;
    return;
  }
  owed += now - last;
  last = now;
  // After a stall, start again from now rather than racing to catch up.
  if (owed > owedLimit) {
    owed = frameMs;
  }
  let ran = false;
  while (owed >= frameMs && !isPaused()) {
    displayFrame();
    owed -= frameMs;
    ran = true;
  }
  // A display frame too soon for a console frame (a display faster than 60 Hz) keeps the pace.
  if (ran) {
    moving = draw();
    framesRan();
  }
  askTick(moving);
}

// `first`: how much of a frame is owed at once (a whole one: the first frame now).
export function startClock(first = frameMs) {
  if (running || isPaused() || document.hidden) {
    return;
  }
  running = true;
  last = performance.now();
  owed = first;
  if (!asked) {
    askTick(true);
  }
}

whenInputComes(wake);
// Played on after a pause, the game starts at once.
whenPlayingOn(() => startClock(0));

document.addEventListener('visibilitychange', () => {
  if (document.hidden) {
    running = false;
  } else {
    startClock();
  }
});
