// What the page keeps: saved states in localStorage, one a slot, as the bytes of the same state
// file the desktop player writes, in base64; and downloads (a picture, the recording). Saving,
// loading and their undos are the program's, through the store given it here; what a slip would
// cost is the program's to keep too: the game as it was before the last load, and the slot the
// last save wrote over, as it was (its text here, or empty).
import { SAID } from 'bubblefish-facts';
import * as program from './program.js';
import { driven, countFrames } from './program.js';
import { showNotice, showPaused, say } from './notice.js';
import { draw, pictureFile } from './picture.js';

function base64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

const slotKey = (slot) => `bubblefish-state-${slot}`;

// The slots as the program keeps them here: a state's bytes as base64 text in localStorage (text
// that is no base64 at all reads as no bytes, which the program refuses as no state), and for a
// save's undo the text itself. A browser that keeps no storage for the page (blocked, say) throws,
// and so does one whose storage for the page is full; the program says which, in its own words.
const NOT_AVAILABLE = 'the browser\'s storage is not available';
function storage() {
  try {
    return window.localStorage;
  } catch {
    throw new Error(NOT_AVAILABLE);
  }
}

function put(key, text) {
  const kept = storage();
  try {
    kept.setItem(key, text);
  } catch (error) {
    throw new Error(error?.name === 'QuotaExceededError'
      ? 'the browser\'s storage for this page is full' : NOT_AVAILABLE);
  }
}

function text(slot) {
  try {
    return storage().getItem(slotKey(slot));
  } catch {
    throw new Error(NOT_AVAILABLE);
  }
}

program.slotStore({
  read(slot) {
    const kept = text(slot);
    if (kept === null) {
      return null;
    }
    try {
      return Uint8Array.from(atob(kept), (c) => c.charCodeAt(0));
    } catch {
      return new Uint8Array(0);
    }
  },
  write(slot, bytes) { put(slotKey(slot), base64(bytes)); },
  remove(slot) { storage().removeItem(slotKey(slot)); },
  keep: text,
  putBack(slot, text) { put(slotKey(slot), text); },
});

export function saveSlot(slot) {
  program.saveSlot(slot);
  showNotice();
}

// A load begins a new stretch of play: the program ends the recording from power-on before it,
// and a replay being played back.
export function loadSlot(slot) {
  if (program.loadSlot(slot)) {
    loaded();
  }
  showNotice();
}

// A load shown: its frame, its picture, and the pause, which a load at a replay's end lifts.
function loaded() {
  countFrames();
  draw();
  showPaused();
}

// F5 or the Undo button: the game as it was before the last load.
export function undoLoad() {
  if (program.undoLoad()) {
    loaded();
  }
  showNotice();
}

// Shift+F5: the slot the last save wrote over, as it was, or empty again.
export function undoSave() {
  program.undoSave();
  showNotice();
}

// The game as a state file: the bytes of the desktop player's slot files, which it and
// bubblefish-run --load-state load, as this page loads theirs.
export function saveFile() {
  const name = `bubblefish-frame-${driven.frames}.state`;
  download(new Blob([program.saveState()], { type: 'application/octet-stream' }), name);
  say(SAID.FileSaved, 0, name);
}

// A state RetroArch compressed (RZIP: "#RZIPv", a version, "#", the chunk size, the whole's size,
// then chunks of a size and zlib's data), unpacked by the browser's own inflate; any other file as
// it is. One that cannot be unpacked is left as it is, for the program to refuse as damaged.
async function unpackedState(bytes) {
  const RZIP = [35, 82, 90, 73, 80, 118];
  if (bytes.length < 20 || RZIP.some((byte, i) => bytes[i] !== byte)) {
    return bytes;
  }
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const total = Number(view.getBigUint64(12, true));
  const pieces = [];
  let made = 0;
  try {
    for (let at = 20; made < total;) {
      const size = view.getUint32(at, true);
      const chunk = bytes.subarray(at + 4, at + 4 + size);
      if (chunk.length !== size) {
        return bytes;
      }
      const piece = new Uint8Array(await new Response(new Blob([chunk]).stream()
        .pipeThrough(new DecompressionStream('deflate'))).arrayBuffer());
      pieces.push(piece);
      made += piece.length;
      at += 4 + size;
    }
  } catch {
    return bytes;
  }
  if (made !== total) {
    return bytes;
  }
  const whole = new Uint8Array(total);
  pieces.reduce((at, piece) => { whole.set(piece, at); return at + piece.length; }, 0);
  return whole;
}

// A state file picked or dropped, loaded with the checks and words of any load: this game's own,
// or one RetroArch saved of it. A file larger than a state can be is refused before it is read.
export async function loadFile(file) {
  if (await program.loadFile(file.name, file.size,
                             async () => unpackedState(new Uint8Array(await file.arrayBuffer())))) {
    loaded();
  }
  showNotice();
}

export function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// F12 or the Picture button: the picture of the frame shown, as a PNG download.
export function savePicture() {
  const frame = driven.frames;
  pictureFile((blob) => {
    if (blob === null) {
      say(SAID.PictureNotSaved, 0, 'the browser made none');
      return;
    }
    const name = `bubblefish-frame-${frame}.png`;
    download(blob, name);
    say(SAID.PictureSaved, 0, name);
  });
}

// Shift+F8 or the Download recording button: the same keys as a file for bubblefish-run --keys.
export function downloadRecording() {
  const text = program.recordingFile();
  download(new Blob([text], { type: 'text/plain' }), 'bubblefish-recording.txt');
  say(program.recording() ? SAID.RecordingSaved : SAID.RecordingSavedToTheLoad);
}
