// The game's program, compiled from the same C++ as the desktop player, and the page's one way
// into it: the emscripten runtime fills `program` with the functions it exports, and every call
// the page makes into them, and every copy into or out of the program's memory, is written here
// once, as a function of this module's. What the page keeps for whoever drives it (the tests, a
// curious player's console) is window.bubblefish.
export const program = {};

export const driven = {
  frames: 0, draws: 0, ready: false, state: () => program._webState(),
  rewindBytes: () => program._webRewindBytes(), rewindReach: () => program._webRewindReach(),
};
window.bubblefish = driven;

// --- the program's memory ---------------------------------------------------------------------

// A C string of the program's, as text.
function cString(pointer) {
  let end = pointer;
  while (HEAPU8[end] !== 0) {
    end += 1;
  }
  return new TextDecoder().decode(HEAPU8.subarray(pointer, end));
}

// Bytes (or text) for the call that follows, in the program's room for text from the page. The
// room is made first: making it may grow the program's memory, which leaves every view of the
// memory taken before it empty, so HEAPU8 is read only after.
function handOver(bytes) {
  const data = typeof bytes === 'string' ? new TextEncoder().encode(bytes) : bytes;
  const room = program._webTextBuffer(data.length);
  HEAPU8.set(data, room);
}

// Any text as the bytes of its UTF-16 code units, and back, exactly: a NUL or a lone surrogate
// comes back as it went.
function codeUnits(text) {
  const units = new Uint16Array(text.length);
  for (let i = 0; i < text.length; i += 1) {
    units[i] = text.charCodeAt(i);
  }
  return new Uint8Array(units.buffer);
}

function fromCodeUnits(bytes) {
  const units = new Uint16Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 2));
  let text = '';
  for (let i = 0; i < units.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, units.subarray(i, i + 0x8000));
  }
  return text;
}

// A state's bytes into the program's room for them (none for more than a state can hold, which
// the load that follows refuses).
function handOverState(bytes) {
  const room = program._webStateBuffer(bytes.length);
  if (room !== 0) {
    HEAPU8.set(bytes, room);
  }
}

// --- play ------------------------------------------------------------------------------------

export function release() { return cString(program._webRelease()); }
export function frameMilliseconds() { return program._webFrameMilliseconds(); }
export function powerOn() { program._webPowerOn(); }
export function state() { return program._webState(); }

// The frames of play since power-on, as the picture shows, for whoever drives the page.
export function countFrames() {
  driven.frames = program._webFrames();
}

// One display frame of the console as the play runs it, with these keys (a replay's instead while
// one plays) and the held tools: the frames played or gone back, or -1 when a replay has just
// ended and nothing was played.
export function displayFrame(keys, rewinding, fastForwarding) {
  return program._webDisplayFrame(keys, rewinding ? 1 : 0, fastForwarding ? 1 : 0);
}
export function endRewind() { program._webEndRewind(); }
export function fastForward() { return program._webFastForward(); }
export function setPaused(on) { program._webSetPaused(on ? 1 : 0); }
export function paused() { return program._webPaused() !== 0; }

// --- the notice ------------------------------------------------------------------------------

export function noticeWords() { return cString(program._webWords()); }
export function noticeName() { return cString(program._webSaid()); }
export function noticeHolds() { return program._webNoticeHolds() !== 0; }
// The notice shown now, and what shows at `seconds` on the page's clock: the notice for its time
// or while it holds, then "Paused" or nothing, as the program decides.
export function noticeShownAt(seconds) { program._webNoticeShownAt(seconds); }
export function showing(seconds) { return cString(program._webShowing(seconds)); }
// How long the notice shows for, unless it holds: longer for an error.
export function noticeEnds() { return program._webNoticeEnds(); }
// What the page met on its side, said as the program says it (`said` one of SAID's names): a
// code the program does not know, or a number no notice can hold, is the page's fault, thrown.
export function say(said, number = 0, text = '') {
  handOver(`${said}\n${text}`);
  if (program._webSay(number) !== 1) {
    throw new Error(`the program has no notice ${said} of ${number}`);
  }
}
// A notice's words, for a line of the page's own, without saying it.
export function wordsOf(said, number = 0, text = '') {
  handOver(`${said}\n${text}`);
  return cString(program._webWordsOf(number));
}

// --- the picture -----------------------------------------------------------------------------

// The band of rows the last frames changed, brought up to date in the program's RGBA copy,
// copied into `into` (an ImageData's data): { first, count }, count 0 when nothing changed.
export function pictureRows(into) {
  const rows = program._webPictureRows();
  const first = Math.floor(rows / 256);
  const count = rows % 256;
  if (count > 0) {
    const pointer = program._webPicture();
    into.set(HEAPU8.subarray(pointer + first * 960, pointer + (first + count) * 960), first * 960);
  }
  return { first, count };
}

// --- states ----------------------------------------------------------------------------------

// The console's state as the bytes of a state file.
export function saveState() {
  const pointer = program._webSaveState();
  return HEAPU8.slice(pointer, pointer + program._webStateSize());
}

// Loads a state file called `name`; `size` first, so that a file larger than a state can be is
// refused before it is read (`read` gives its bytes, or throws: the program then says the file
// could not be read, by its name as every load names it).
export async function loadFile(name, size, read) {
  let unread = false;
  if (program._webStateBuffer(size) !== 0) {
    try {
      // The room is made again once the file is read: a save may have used it meanwhile.
      handOverState(await read());
    } catch {
      unread = true;
    }
  }
  handOver(name);
  return program._webLoadFile(unread ? 1 : 0) === 1;
}

// The state slots, in the page's storage (slotStore): saved, loaded, and the last save undone,
// as the program does them and says how it went; whether it was done.
export function saveSlot(slot) { return program._webSaveSlot(slot) === 1; }
export function loadSlot(slot) { return program._webLoadSlot(slot) === 1; }
export function undoSave() { return program._webUndoSave() === 1; }

// Where the slots are kept, as the program asks for them: `store` reads a slot's state (bytes, or
// null for nothing saved there), writes and removes it, and for a save's undo keeps the slot's
// text and puts it back; any of them may throw, and the program says why.
export function slotStore(store) {
  // Bytes handed back into the program's room for them (made first, as in handOver); a state's
  // are refused there when they are more than a state can hold.
  const handBack = (bytes, state) => {
    const room = program._webSlotRoom(bytes.length, state ? 1 : 0);
    if (room !== 0) {
      HEAPU8.set(bytes, room);
    }
  };
  const calls = [
    (slot) => store.read(slot),
    (slot, bytes) => store.write(slot, bytes),
    (slot) => store.remove(slot),
    (slot) => {
      const text = store.keep(slot);
      return text === null ? null : codeUnits(text);
    },
    (slot, bytes) => store.putBack(slot, fromCodeUnits(bytes)),
  ];
  program.pageSlots = (call, slot, pointer, size) => {
    try {
      const got = calls[call](slot, HEAPU8.slice(pointer, pointer + size));
      if (got === null) {
        return 0;
      }
      if (got !== undefined) {
        handBack(got, call === 0);
      }
      return 1;
    } catch (error) {
      handBack(new TextEncoder().encode(error.message), false);
      return -1;
    }
  };
}
export function undoLoad() { return program._webUndoLoad() !== 0; }

// --- the recording and replays ---------------------------------------------------------------

export function recording() { return program._webRecording() !== 0; }
export function recordingLines() { return cString(program._webRecordingLines()); }
export function recordingFile() { return cString(program._webRecordingFile()); }

// A replay link (the page's address) read as the runner reads it, to its deflated bytes for the
// browser to inflate, to at most linkLimit() bytes: null, and the notice says why, for a link the
// program refuses.
export function readLink(hash) {
  handOver(hash);
  if (program._webReadLink() !== 1) {
    return null;
  }
  const pointer = program._webLinkBytes();
  return HEAPU8.slice(pointer, pointer + program._webLinkSize());
}
export function linkLimit() { return program._webLinkLimit(); }
// The #replay= part of a link for the recording's lines, deflated by the browser.
export function writeLink(packed) {
  handOver(packed);
  return cString(program._webWriteLink());
}

// A replay link's key script as the browser inflated it (null: it would not inflate), read by the
// runner's own reader: whether it plays (the notice says why not). With `poweringOn` the game is
// powered on first, but only for a script that plays: one refused leaves the game as it was.
export function startReplay(script, poweringOn = false) {
  handOver(script ?? new Uint8Array(0));
  return program._webStartReplay(script === null ? 0 : 1, poweringOn ? 1 : 0) === 1;
}
export function takeOver() { return program._webTakeOver() !== 0; }
export function replaying() { return program._webReplaying() !== 0; }
