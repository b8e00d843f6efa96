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
  KeyX: KEY.A, KeyZ: KEY.B, Enter: KEY.START, NumpadEnter: KEY.START, ShiftRight: KEY.SELECT,
};
const SLOT_KEYS = { F1: 1, F2: 2, F3: 3, F4: 4 };
// The standard gamepad layout: buttons 0 and 1 are the bottom and right face buttons.
const GAMEPAD = [[0, KEY.A], [1, KEY.B], [8, KEY.SELECT], [9, KEY.START],
                 [12, KEY.UP], [13, KEY.DOWN], [14, KEY.LEFT], [15, KEY.RIGHT]];

let keysHeld = 0;   // keyboard and touch buttons down now
let keysTapped = 0; // pressed since the last frame, so that a short tap still counts
let last = 0;
let owed = 0;       // time the game is behind the clock
let running = false;
let paused = false;
let noticeTimer = 0;
let fastHeld = false; // Tab or the fast-forward button, held: several frames of play a frame
let rewindHeld = false; // Backspace or the rewind button, held: play run backwards

const canvas = document.getElementById('screen');
const box = document.getElementById('screen-box'); // the picture's place in the page
const context = canvas.getContext('2d');
const picture = context.createImageData(240, 160);

window.bubblefish = {
  frames: 0, draws: 0, ready: false, state: () => Module._webState(),
  rewindBytes: () => Module._webRewindBytes(), rewindReach: () => Module._webRewindReach(),
};

function press(mask) {
  keysHeld |= mask;
  keysTapped |= mask;
  takeOver();
  wake();
}
function release(mask) { keysHeld &= ~mask; }

// A short notice under the picture: what a key did, or why it could not. The program says
// every notice, the desktop player's words: the page shows its words for two seconds. The last
// notice and its code are kept in window.bubblefish too, for whoever drives the page.
function showNotice() {
  const notice = document.getElementById('notice');
  const text = cString(Module._webWords());
  notice.textContent = text;
  window.bubblefish.lastNotice = text;
  window.bubblefish.lastSaid = cString(Module._webSaid());
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => { notice.textContent = paused ? 'Paused' : ''; }, 2000);
}

// What the page met on its own side (a storage error, a link it cannot read), as a code of the
// program's notices, with the number and the text its words take.
function say(said, number = 0, text = '') {
  const bytes = new TextEncoder().encode(`${said}\n${text}`);
  HEAPU8.set(bytes, Module._webTextBuffer(bytes.length));
  Module._webSay(number);
  showNotice();
}

// The program keeps whether the game is paused (a replay's end pauses it too): the page shows it.
function showPaused() {
  const was = paused;
  paused = Module._webPaused() !== 0;
  canvas.classList.toggle('paused', paused);
  document.getElementById('pause').textContent = paused ? 'Play on' : 'Pause';
  if (was && !paused) {
    startClock(0);
  }
}

function setPaused(on) {
  Module._webSetPaused(on ? 1 : 0);
  showPaused();
  showNotice();
}

// Saved states live in localStorage, one a slot, as the bytes of the same state file the
// desktop player writes, in base64.
// The console's state as text for localStorage, and back: whether it loaded (the program's notice
// says how it went).
function stateText() {
  const pointer = Module._webSaveState();
  return base64(HEAPU8.subarray(pointer, pointer + Module._webStateSize()));
}

function base64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

// Text that is no base64 at all goes in as no bytes, which the program refuses as no state.
function restoreText(text, slot) {
  let bytes;
  try {
    bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  } catch {
    bytes = new Uint8Array(0);
  }
  // The program gives no room (0) to more bytes than a state can hold, and refuses the load.
  const room = Module._webStateBuffer(bytes.length);
  if (room !== 0) {
    HEAPU8.set(bytes, room);
  }
  return Module._webLoadState(slot) === 1;
}

// What a slip would cost is the program's to keep: the game as it was before the last load, and
// the slot the last save wrote over, as it was (its text here, or empty).
function saveSlot(slot) {
  const key = `bubblefish-state-${slot}`;
  try {
    const before = localStorage.getItem(key);
    localStorage.setItem(key, stateText());
    const text = new TextEncoder().encode(before ?? '');
    HEAPU8.set(text, Module._webTextBuffer(text.length));
    Module._webSaved(slot, before === null ? 0 : 1);
    showNotice();
  } catch (error) {
    say('StateNotSaved', slot, error.message);
  }
}

function loadSlot(slot) {
  let text = null;
  try {
    text = localStorage.getItem(`bubblefish-state-${slot}`);
  } catch {
    text = null;
  }
  if (text === null) {
    say('NothingSavedThere', slot);
    return;
  }
  if (restoreText(text, slot)) {
    afterLoad();
    draw();
  }
  showNotice();
}

// A load begins a new stretch of play: the program ends the recording from power-on before it,
// and a replay being played back.
function afterLoad() {
  window.bubblefish.frames = Module._webFrames();
}

// F5 or the Undo button: the game as it was before the last load.
function undoLoad() {
  const undone = Module._webUndoLoad() !== 0;
  if (undone) {
    afterLoad();
    draw();
  }
  showNotice();
}

// Shift+F5: the slot the last save wrote over, as it was, or empty again.
function undoSave() {
  const slot = Module._webSaveToUndo();
  if (slot === 0) {
    showNotice();
    return;
  }
  const pointer = Module._webSlotBefore();
  const before = pointer === 0 ? null : cString(pointer);
  try {
    if (before === null) {
      localStorage.removeItem(`bubblefish-state-${slot}`);
    } else {
      localStorage.setItem(`bubblefish-state-${slot}`, before);
    }
  } catch (error) {
    say('SaveNotUndone', 0, error.message);
    return;
  }
  Module._webSaveUndone();
  showNotice();
}

// A C string of the program's, as text.
function cString(pointer) {
  let end = pointer;
  while (HEAPU8[end] !== 0) {
    end += 1;
  }
  return new TextDecoder().decode(HEAPU8.subarray(pointer, end));
}

// The release: the program's own once it runs (a replay link must be of its release); before
// that, and from disk where it never runs, the one the page was built with.
let thisRelease = document.documentElement.dataset.release;

// A replay link carries the release and the key script, deflated by the browser's own
// CompressionStream and written in base64url: #replay=RELEASE:DATA.
async function squeezed(text, format) {
  const stream = new Blob([text]).stream().pipeThrough(new CompressionStream(format));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// Inflated, a link holds at most 16 MB of script, as the runner allows: a link made to fill the
// memory is refused (null) before it can.
const MAX_LINK_SCRIPT = 16 * 1024 * 1024;
async function unsqueezed(bytes, format) {
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream(format)).getReader();
  const chunks = [];
  let size = 0;
  for (let part = await reader.read(); !part.done; part = await reader.read()) {
    size += part.value.length;
    if (size > MAX_LINK_SCRIPT) {
      reader.cancel();
      return null;
    }
    chunks.push(part.value);
  }
  return new Uint8Array(await new Blob(chunks).arrayBuffer());
}

function base64url(bytes) {
  return base64(bytes).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// A link's data read back as the runner reads it: no lone sixth of a byte, and the bits that the
// last character holds beyond the last byte all 0. Null for anything else.
const BASE64URL = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
function unbase64url(data) {
  const spare = [0, -1, 4, 2][data.length % 4];
  if (spare < 0 || (data.length > 0 && (BASE64URL.indexOf(data[data.length - 1]) & ((1 << spare) - 1)) !== 0)) {
    return null;
  }
  return Uint8Array.from(atob(data.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));
}

async function replayLink() {
  const data = base64url(await squeezed(cString(Module._webRecordingLines()), 'deflate-raw'));
  return `${location.href.split('#')[0]}#replay=${thisRelease}:${data}`;
}

// F8 or the Share button: the link, on the clipboard if the browser lets the page write there,
// otherwise in the address bar.
async function share() {
  const link = await replayLink();
  window.bubblefish.link = link;
  const whole = Module._webRecording() !== 0;
  try {
    await navigator.clipboard.writeText(link);
    say(whole ? 'LinkCopied' : 'LinkToTheLoadCopied', link.length);
  } catch {
    history.replaceState(null, '', link);
    say(whole ? 'LinkInAddressBar' : 'LinkToTheLoadInAddressBar');
  }
}

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// Shift+F8 or the Download recording button: the same keys as a file for bubblefish-run --keys.
function downloadRecording() {
  const text = cString(Module._webRecordingFile());
  download(new Blob([text], { type: 'text/plain' }), 'bubblefish-recording.txt');
  say(Module._webRecording() !== 0 ? 'RecordingSaved' : 'RecordingSavedToTheLoad');
}

// Any game key takes the game over from the frame the replay has reached; after its end, where
// the game waits paused for one, it plays on.
function takeOver() {
  if (Module._webTakeOver() !== 0) {
    showPaused();
    showNotice();
  }
}

function endReplay() {
  window.bubblefish.replayDone = true;
  showPaused();
  showNotice();
}

// The link the page was opened with, if it is a replay link: played, or the notice says why not.
async function startReplay() {
  const match = /^#replay=([^:]*):([A-Za-z0-9_-]*)$/.exec(location.hash);
  if (!match) {
    if (location.hash.startsWith('#replay=')) {
      say('LinkDamaged');
    }
    return;
  }
  if (match[1] !== thisRelease) {
    say('LinkFromAnotherRelease', 0, match[1].slice(0, 24));
    return;
  }
  const packed = unbase64url(match[2]);
  if (packed === null) {
    say('LinkDamaged');
    return;
  }
  let script;
  try {
    script = await unsqueezed(packed, 'deflate-raw');
  } catch {
    say('LinkDamaged');
    return;
  }
  if (script === null) {
    say('LinkTooLarge');
    return;
  }
  // Read by the program's own reader, the runner's, with the bytes as they are.
  HEAPU8.set(script, Module._webTextBuffer(script.length));
  Module._webStartReplay();
  showNotice();
}

// F12 or the Picture button: the console's 240 x 160 pixels as a PNG download, the very pixels
// the runner's --png writes for the frame (the canvas holds one pixel for each).
function savePicture() {
  const frame = window.bubblefish.frames;
  canvas.toBlob((blob) => {
    if (blob === null) {
      say('PictureNotSaved', 0, 'the browser made none');
      return;
    }
    const name = `bubblefish-frame-${frame}.png`;
    download(blob, name);
    say('PictureSaved', 0, name);
  }, 'image/png');
}

// Keys that do one thing a press, and nothing more while held: [alone, with Shift].
const togglePause = () => setPaused(!paused);
const TOOL_KEYS = {
  F5: [undoLoad, undoSave], F8: [share, downloadRecording], F12: [savePicture, savePicture],
  KeyP: [togglePause, togglePause],
};

window.addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.metaKey || event.altKey || !window.bubblefish.ready) {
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
  if (event.code === 'Tab') {
    event.preventDefault();
    setFast(true);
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
  if (event.code === 'Backspace') {
    event.preventDefault();
    setRewind(true);
    return;
  }
  const mask = KEYBOARD[event.code];
  if (mask !== undefined) {
    event.preventDefault();
    press(mask);
  }
});
function setFast(on) {
  if (on && !fastHeld) {
    Module._webFastForward();
    showNotice();
  }
  fastHeld = on;
  wake();
}

function setRewind(on) {
  // Rewinding a replay takes it over (the program ends it): the player plays on from where the
  // rewind stops.
  if (!on && rewindHeld) {
    Module._webEndRewind();
  }
  rewindHeld = on;
  wake();
}

window.addEventListener('keyup', (event) => {
  if (event.code === 'Tab') {
    setFast(false);
  }
  if (event.code === 'Backspace') {
    setRewind(false);
  }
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
window.addEventListener('gamepadconnected', () => {
  gamepadsConnected += 1;
  wake();
});
window.addEventListener('gamepaddisconnected', () => { gamepadsConnected = Math.max(0, gamepadsConnected - 1); });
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
// A button that acts while it is held: `down` as a finger lands on it, `up` as it lifts or the
// browser takes the touch away.
function holdable(button, down, up) {
  button.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    if (!window.bubblefish.ready) {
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

// The largest whole number of device pixels a console pixel that fits the window, so the pixels
// stay sharp on any screen (on a phone with 3 device pixels to a CSS pixel, 4 device pixels a
// console pixel is 320 CSS pixels across). Too narrow even for one, it shrinks to fit.
function fit() {
  const touch = document.body.classList.contains('touch');
  const sideways = touch && window.matchMedia('(orientation: landscape)').matches;
  const notice = document.getElementById('notice').offsetHeight;
  let width = window.innerWidth;
  let height;
  if (sideways) {
    // Beside the picture: the tools, the pad's two sides and the gaps between the four columns.
    const beside = ['#tools', '#pad > div:first-child', '#pad > div:last-child']
      .map((selector) => document.querySelector(selector).offsetWidth)
      .reduce((sum, each) => sum + each, 0);
    width -= beside + 3 * 8 + 8;
    height = window.innerHeight - notice - 8;
  } else {
    const below = document.getElementById(touch ? 'pad' : 'help');
    height = window.innerHeight -
             (below.offsetHeight + document.getElementById('tools').offsetHeight + notice + 32);
  }
  const ratio = window.devicePixelRatio || 1;
  const scale = Math.floor(Math.min(Math.max(0, width) * ratio / 240, Math.max(0, height) * ratio / 160));
  const cssScale = scale >= 1 ? scale / ratio : Math.min(window.innerWidth / 240, 1);
  box.style.width = 240 * cssScale + 'px';
  box.style.height = 160 * cssScale + 'px';
  // The canvas is placed by a transform alone, from the window's corner, on the whole device pixel
  // nearest the box: a layout position is kept only to 1/64 of a CSS pixel, which on most phones
  // falls between device pixels, and then some rows of the picture come out a pixel taller.
  const place = box.getBoundingClientRect();
  const x = Math.round(place.left * ratio) / ratio;
  const y = Math.round(place.top * ratio) / ratio;
  canvas.style.transform = `translate(${x}px, ${y}px) scale(${cssScale})`;
}
window.addEventListener('resize', fit);
window.addEventListener('scroll', fit, { passive: true });
fit();

// The picture is drawn only where it changed: the program converts the rows that differ from
// the canvas and says which band to draw again. A still screen, or a paused game, is drawn once,
// and costs the browser nothing more.
function draw() {
  const rows = Module._webPictureRows();
  const count = rows & 0xFF;
  if (count === 0) {
    return false;
  }
  const first = rows >> 8;
  const pointer = Module._webPicture();
  picture.data.set(HEAPU8.subarray(pointer + first * 960, pointer + (first + count) * 960), first * 960);
  context.putImageData(picture, 0, 0, 0, first, 240, count);
  window.bubblefish.draws += 1;
  return true;
}

// One frame of play, with the replay's keys while one plays back, else the player's.
function playFrame() {
  const pad = gamepadKeys();
  if (pad !== 0) {
    takeOver();
  }
  const held = keysHeld | keysTapped | pad;
  keysTapped = 0;
  if (Module._webRunFrame(held) === 0) {
    endReplay();
    return;
  }
  window.bubblefish.frames = Module._webFrames();
}

// A console frame's worth of rewinding: back one frame, then more the longer it is held.
function rewindFrame() {
  Module._webRewind();
  window.bubblefish.frames = Module._webFrames();
  showNotice();
}

// The clock. While the picture moves it runs on the display's frames (requestAnimationFrame).
// While it holds still (the start and end screens, a frame that changed nothing) it runs on a
// timer instead, a tenth of a second at a time with the frames owed played in one go: a browser
// asked for every display frame spends several times what the game does. A key, a touch, a held
// tool or a connected controller brings the display's frames back at once; paused, or hidden,
// the clock stops.
const STILL_WAKE_MS = 100;
let asked = false;     // a tick is on its way (a display frame or the timer)
let wakeTimer = null;  // the still clock's timer, while it is set
let owedLimit = 0;     // owed past this is a stall
let moving = true;     // the last console frames played changed the picture

function askTick(onDisplayFrames) {
  asked = true;
  if (onDisplayFrames || gamepadsConnected > 0 || rewindHeld || fastHeld) {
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
  if (!running || paused) {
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
  while (owed >= frameMs && !paused) {
    if (rewindHeld) {
      rewindFrame();
    } else {
      const times = fastHeld ? Module._webFastForward() : 1;
      for (let i = 0; i < times && !paused; ++i) {
        playFrame();
      }
    }
    owed -= frameMs;
    ran = true;
  }
  // A display frame too soon for a console frame (a display faster than 60 Hz) keeps the pace.
  if (ran) {
    moving = draw();
  }
  askTick(moving);
}

// `first`: how much of a frame is owed at once (a whole one: the first frame now).
function startClock(first = frameMs) {
  if (running || paused || document.hidden) {
    return;
  }
  running = true;
  last = performance.now();
  owed = first;
  if (!asked) {
    askTick(true);
  }
}

document.addEventListener('visibilitychange', () => {
  if (document.hidden) {
    running = false;
  } else {
    startClock();
  }
});

// A clicked button lets go of the focus at once, so that Enter and Space stay the game's keys.
function onClick(id, action) {
  const button = document.getElementById(id);
  button.addEventListener('click', () => {
    button.blur();
    if (window.bubblefish.ready) {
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

// Opened from disk, the page cannot fetch its program (the browser refuses file:// fetches): it
// says so once, in the picture's place, and how to play, instead of showing a picture that never
// comes; the tools, the keys' help and the touch buttons go, since none of them can do anything.
// The page in one file has the program inside it and plays there.
function cannotPlayFromDisk() {
  const why = document.createElement('p');
  why.id = 'cannot-play';
  const name = document.createElement('code');
  name.textContent = `bubblefish-${thisRelease}.html`; // a file name, never broken across lines
  const server = document.createElement('code');
  server.textContent = 'python3 -m http.server';
  why.append('This page cannot play when it is opened from a file: the browser will not load ' +
             'the game from disk. Open ', name, ' from the same release, which holds the whole ' +
             'game and plays from a file, or serve this folder (', server, ' in it, say) and ' +
             'open the address the server gives.');
  box.replaceWith(why);
  document.body.classList.add('cannot-play');
}
const fromDisk = location.protocol === 'file:' && !window.bubblefishOneFile;
if (fromDisk) {
  cannotPlayFromDisk();
}

const program = {
  // From disk there is nothing to fetch the program with: it is not asked for at all.
  ...(fromDisk ? { instantiateWasm: () => ({}) } : {}),
  async onRuntimeInitialized() {
    frameMs = program._webFrameMilliseconds();
    thisRelease = cString(program._webRelease());
    program._webPowerOn();
    fit();
    draw();
    await startReplay();
    window.bubblefish.ready = true;
    startClock();
  },
};
// Served, the page keeps its files for offline play, a release at a time.
if ('serviceWorker' in navigator && location.protocol !== 'file:' && !window.bubblefishOneFile) {
  navigator.serviceWorker.register('sw.js').catch(() => {});
}
return program;
})();
