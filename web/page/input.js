// The player's hands: the keyboard, touch buttons and game controllers, as the console's keys,
// and the page's own keys and held tools (fast-forward and rewind while held).
import { driven, fastForward, endRewind } from './program.js';
import { showNotice, togglePause } from './notice.js';
import { fit } from './picture.js';
import { saveSlot, loadSlot, undoLoad, undoSave, downloadRecording, savePicture } from './storage.js';
import { share, takeOver, forgetReplayLink } from './sharing.js';
import { submitWin, boardOpen, closeBoard } from './board.js';
import { KEY, KEYBOARD, GAMEPAD, SLOT_KEYS, OWN_KEYS, STICK_DEAD_ZONE } from 'bubblefish-facts';

// The console's keys, the keys and controller buttons that stand for them, and the page's own
// keys, as the desktop player has them (written from its tables when the page is built).
const TOOL_KEYS = { // keys that do one thing a press, and nothing more while held: [alone, with Shift]
  [OWN_KEYS.Undo]: [undoLoad, undoSave], [OWN_KEYS.Share]: [share, downloadRecording],
  [OWN_KEYS.Picture]: [savePicture, savePicture], [OWN_KEYS.Pause]: [togglePause, togglePause],
  [OWN_KEYS.Submit]: [submitWin, submitWin],
};

let keysHeld = 0;   // keyboard and touch buttons down now
let keysTapped = 0; // pressed since the last frame, so that a short tap still counts
let fastHeld = false; // Tab or the fast-forward button, held: several frames of play a frame
let rewindHeld = false; // Backspace or the rewind button, held: play run backwards

const inputCame = []; // what wants to know at once when a key, a touch or a controller comes

export function fastForwarding() { return fastHeld; }
export function rewinding() { return rewindHeld; }
export function whenInputComes(callback) { inputCame.push(callback); }
function wake() {
  for (const callback of inputCame) {
    callback();
  }
}

function press(mask) {
  keysHeld |= mask;
  keysTapped |= mask;
  takeOver();
  wake();
}
function release(mask) { keysHeld &= ~mask; }

function setFast(on) {
  if (on && !fastHeld) {
    fastForward();
    showNotice();
  }
  fastHeld = on;
  wake();
}

// Rewinding a replay takes it over (the program ends it): the player plays on from where the
// rewind stops.
function setRewind(on) {
  if (!on && rewindHeld) {
    endRewind();
    forgetReplayLink();
  }
  rewindHeld = on;
  wake();
}

// Tools that act while their key is held.
const HELD_TOOLS = { [OWN_KEYS.FastForward]: setFast, [OWN_KEYS.Rewind]: setRewind };

// The keyboard reaches the tools as on any page: Shift+Tab goes from the game to them, and a
// tool (or link) with the focus takes Tab, Enter and Space as its own; Escape gives the keys
// back to the game. Everywhere else Tab fast-forwards and Enter is START.
const FOCUS_KEYS = new Set(['Tab', 'Enter', 'NumpadEnter', 'Space']);
function onControl(event) {
  return event.target instanceof Element && event.target.closest('button, a') !== null;
}

window.addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.metaKey || event.altKey || !driven.ready) {
    return;
  }
  // The board's view and the name dialog are pages of their own: their keys are theirs, and
  // Escape leaves the board.
  if (event.target instanceof Element && event.target.closest('dialog') !== null) {
    return;
  }
  if (boardOpen()) {
    if (event.code === 'Escape') {
      closeBoard();
    }
    return;
  }
  if (onControl(event) && FOCUS_KEYS.has(event.code)) {
    return;
  }
  if (onControl(event) && event.code === 'Escape') {
    event.target.blur();
    return;
  }
  if (event.code === 'Tab' && event.shiftKey) {
    return;
  }
  const slot = SLOT_KEYS[event.code];
  if (slot !== undefined) {
    event.preventDefault();
    if (event.shiftKey) {
      saveSlot(slot);
    } else {
      loadSlot(slot);
    }
    return;
  }
  const held = HELD_TOOLS[event.code];
  if (held !== undefined) {
    event.preventDefault();
    held(true);
    return;
  }
  const tool = TOOL_KEYS[event.code];
  if (tool !== undefined) {
    event.preventDefault();
    if (!event.repeat) {
      tool[event.shiftKey ? 1 : 0]();
    }
    return;
  }
  const mask = KEYBOARD[event.code];
  if (mask !== undefined) {
    event.preventDefault();
    press(mask);
  }
});

window.addEventListener('keyup', (event) => {
  HELD_TOOLS[event.code]?.(false);
  const mask = KEYBOARD[event.code];
  if (mask !== undefined) {
    release(mask);
  }
});
// Losing focus lets go of every key, and a touch button held then is drawn as up again.
window.addEventListener('blur', () => {
  keysHeld = 0;
  setFast(false);
  setRewind(false);
  for (const button of document.querySelectorAll('#pad button.held')) {
    button.classList.remove('held');
  }
});

// A browser that will not list its controllers (getGamepads may throw, for one where a
// permissions policy forbids them) is played without them.
let gamepadsAvailable = typeof navigator.getGamepads === 'function';
// Controllers are asked for only while one is connected: asking with none there still costs the
// browser a polling thread.
let gamepadsConnected = 0;
export function controllerConnected() { return gamepadsConnected > 0; }
function connected() {
  gamepadsConnected += 1;
  wake();
}
function disconnected() {
  gamepadsConnected = Math.max(0, gamepadsConnected - 1);
  listenForControllers();
}

// Chromium polls for controllers on a thread of its own for as long as a page listens for one to
// connect or to go (or has once asked for them), and on a still screen that polling is most of
// what the page costs. So the page listens for two minutes from each sign of a player (the page
// opening, its focus, a key, a touch, the pointer): a controller's first press in that time begins
// a game, and a page left alone stops the polling. A connected controller is listened to while it
// is.
const LISTEN_FOR = 120000; // ms
let listening = false;
let armedAt = -Infinity; // when the two minutes last began
let stopListening = 0;
function listenForControllers() {
  if (!listening) {
    window.addEventListener('gamepadconnected', connected);
    window.addEventListener('gamepaddisconnected', disconnected);
    listening = true;
  }
  const now = performance.now();
  if (now - armedAt < 1000) {
    return; // the pointer moving: armed a moment ago
  }
  armedAt = now;
  clearTimeout(stopListening);
  stopListening = setTimeout(() => {
    if (gamepadsConnected === 0) {
      window.removeEventListener('gamepadconnected', connected);
      window.removeEventListener('gamepaddisconnected', disconnected);
      listening = false;
    }
  }, LISTEN_FOR);
}
listenForControllers();
for (const sign of ['focus', 'keydown', 'pointerdown', 'pointermove', 'touchstart', 'visibilitychange']) {
  window.addEventListener(sign, listenForControllers, { passive: true });
}
function connectedGamepads() {
  if (!gamepadsAvailable || gamepadsConnected === 0) {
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
      held |= pad.axes[1] < -STICK_DEAD_ZONE ? KEY.UP : pad.axes[1] > STICK_DEAD_ZONE ? KEY.DOWN : 0;
    }
  }
  return held;
}

// The console's keys for the next frame of play: held, tapped since the last, and on the
// controllers (which take a replay over as a key does).
export function keysForFrame() {
  const pad = gamepadKeys();
  if (pad !== 0) {
    takeOver();
  }
  const held = keysHeld | keysTapped | pad;
  keysTapped = 0;
  return held;
}

// Touch buttons show once the page is touched, or from the start on a touch screen (where the
// page's first fit, once every room of it is in place, makes room for them).
function showTouchButtons() { document.body.classList.add('touch'); fit(); }
if (window.matchMedia('(pointer: coarse)').matches) {
  document.body.classList.add('touch');
}
window.addEventListener('touchstart', showTouchButtons, { once: true, passive: true });
// A button that acts while it is held: `down` as a finger lands on it, `up` as it lifts or the
// browser takes the touch away.
function holdable(button, down, up) {
  button.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    if (!driven.ready) {
      return;
    }
    button.setPointerCapture(event.pointerId);
    down();
  });
  button.addEventListener('pointerup', up);
  button.addEventListener('pointercancel', up);
  button.addEventListener('contextmenu', (event) => event.preventDefault());
}

for (const button of document.querySelectorAll('#pad button')) {
  const mask = KEY[button.dataset.key]; // the console key's name, as in KEY
  holdable(button, () => { press(mask); button.classList.add('held'); },
           () => { release(mask); button.classList.remove('held'); });
}
// The fast-forward and rewind buttons act while they are held.
holdable(document.getElementById('fast'), () => setFast(true), () => setFast(false));
holdable(document.getElementById('rewind'), () => setRewind(true), () => setRewind(false));
