// The page around the game: the canvas, the keyboard, game controllers and touch buttons, and the
// frame clock. The game runs at the console's rate (about 59.73 frames a second; the program says
// how long a frame lasts), whatever the display's refresh rate, and stops while the tab is hidden.
// Everything is kept inside one function, so nothing here meets a name of the emscripten
// program's own; only Module (which that program reads) and window.bubblefish are shared.
var Module = (() => {
'use strict';

let frameMs = 0;    // a display frame of the console, from the program once it has started
const KEY = { A: 1, B: 2, SELECT: 4, START: 8, RIGHT: 16, LEFT: 32, UP: 64, DOWN: 128 };
const KEYBOARD = {
  ArrowUp: KEY.UP, ArrowDown: KEY.DOWN, ArrowLeft: KEY.LEFT, ArrowRight: KEY.RIGHT,
  KeyX: KEY.A, KeyZ: KEY.B, Enter: KEY.START, NumpadEnter: KEY.START, Backspace: KEY.SELECT,
};
// The standard gamepad layout: buttons 0 and 1 are the bottom and right face buttons.
const GAMEPAD = [[0, KEY.A], [1, KEY.B], [8, KEY.SELECT], [9, KEY.START],
                 [12, KEY.UP], [13, KEY.DOWN], [14, KEY.LEFT], [15, KEY.RIGHT]];

let keysHeld = 0;   // keyboard and touch buttons down now
let keysTapped = 0; // pressed since the last frame, so that a short tap still counts
let last = 0;
let owed = 0;       // time the game is behind the clock
let running = false;

const canvas = document.getElementById('screen');
const context = canvas.getContext('2d');
const picture = context.createImageData(240, 160);

window.bubblefish = { frames: 0, ready: false, state: () => Module._webState() };

function press(mask) { keysHeld |= mask; keysTapped |= mask; }
function release(mask) { keysHeld &= ~mask; }

window.addEventListener('keydown', (event) => {
  const mask = KEYBOARD[event.code];
  if (mask !== undefined && !event.altKey && !event.ctrlKey && !event.metaKey) {
    event.preventDefault();
    press(mask);
  }
});
window.addEventListener('keyup', (event) => {
  const mask = KEYBOARD[event.code];
  if (mask !== undefined) {
    release(mask);
  }
});
// Losing focus lets go of every key, and a touch button held then is drawn as up again.
window.addEventListener('blur', () => {
  keysHeld = 0;
  for (const button of document.querySelectorAll('#pad button.held')) {
    button.classList.remove('held');
  }
});

// A browser that will not list its controllers (getGamepads may throw, for one where a
// permissions policy forbids them) is played without them.
let gamepadsAvailable = typeof navigator.getGamepads === 'function';
function connectedGamepads() {
  if (!gamepadsAvailable) {
    return [];
  }
  try {
    return Array.from(navigator.getGamepads());
  } catch {
    gamepadsAvailable = false;
    return [];
  }
}

function gamepadKeys() {
  let held = 0;
  for (const pad of connectedGamepads()) {
    if (!pad) {
      continue;
    }
    for (const [button, mask] of GAMEPAD) {
      if (pad.buttons[button] && pad.buttons[button].pressed) {
        held |= mask;
      }
    }
    if (pad.axes.length > 1) {
      held |= pad.axes[1] < -0.5 ? KEY.UP : pad.axes[1] > 0.5 ? KEY.DOWN : 0;
    }
  }
  return held;
}

// Touch buttons show once the page is touched, or from the start on a touch screen.
function showTouchButtons() { document.body.classList.add('touch'); fit(); }
if (window.matchMedia('(pointer: coarse)').matches) {
  showTouchButtons();
}
window.addEventListener('touchstart', showTouchButtons, { once: true, passive: true });
for (const button of document.querySelectorAll('#pad button')) {
  const mask = Number(button.dataset.key);
  const up = () => { release(mask); button.classList.remove('held'); };
  button.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    button.setPointerCapture(event.pointerId);
    press(mask);
    button.classList.add('held');
  });
  button.addEventListener('pointerup', up);
  button.addEventListener('pointercancel', up);
  button.addEventListener('contextmenu', (event) => event.preventDefault());
}

// The largest whole-number scale that fits the window, so the pixels stay sharp.
function fit() {
  const below = document.getElementById(document.body.classList.contains('touch') ? 'pad' : 'help');
  const room = window.innerHeight - below.offsetHeight - 24;
  const scale = Math.max(1, Math.floor(Math.min(window.innerWidth / 240, room / 160)));
  canvas.style.width = 240 * scale + 'px';
  canvas.style.height = 160 * scale + 'px';
}
window.addEventListener('resize', fit);

function draw() {
  const pointer = Module._webPicture();
  picture.data.set(HEAPU8.subarray(pointer, pointer + 240 * 160 * 4));
  context.putImageData(picture, 0, 0);
}

function tick(now) {
  if (!running) {
    return;
  }
  owed += now - last;
  last = now;
  // After a stall, start again from now rather than racing to catch up.
  if (owed > 4 * frameMs) {
    owed = frameMs;
  }
  let ran = false;
  while (owed >= frameMs) {
    Module._webRunFrame(keysHeld | keysTapped | gamepadKeys());
    keysTapped = 0;
    owed -= frameMs;
    window.bubblefish.frames += 1;
    ran = true;
  }
  if (ran) {
    draw();
  }
  requestAnimationFrame(tick);
}

function startClock() {
  if (running || document.hidden) {
    return;
  }
  running = true;
  last = performance.now();
  owed = frameMs; // the first frame at once
  requestAnimationFrame(tick);
}

document.addEventListener('visibilitychange', () => {
  if (document.hidden) {
    running = false;
  } else {
    startClock();
  }
});

const program = {
  onRuntimeInitialized() {
    frameMs = program._webFrameMilliseconds();
    program._webPowerOn();
    fit();
    draw();
    window.bubblefish.ready = true;
    startClock();
  },
};
return program;
})();
