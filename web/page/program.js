// The game's program, compiled from the same C++ as the desktop player: the emscripten runtime
// fills `program` with the functions it exports (program._webRunFrame and the rest), and the
// page reads the program's memory through HEAPU8, which the runtime makes. What the page keeps
// for whoever drives it (the tests, a curious player's console) is window.bubblefish.
export const program = {};

export const driven = {
  frames: 0, draws: 0, ready: false, state: () => program._webState(),
  rewindBytes: () => program._webRewindBytes(), rewindReach: () => program._webRewindReach(),
};
window.bubblefish = driven;

// A C string of the program's, as text.
export function cString(pointer) {
  let end = pointer;
  while (HEAPU8[end] !== 0) {
    end += 1;
  }
  return new TextDecoder().decode(HEAPU8.subarray(pointer, end));
}

// Bytes (or text) for the call that follows, in the program's room for text from the page. The
// room is made first: making it may grow the program's memory, which leaves every view of the
// memory taken before it empty, so HEAPU8 is read only after.
export function handOver(bytes) {
  const data = typeof bytes === 'string' ? new TextEncoder().encode(bytes) : bytes;
  const room = program._webTextBuffer(data.length);
  HEAPU8.set(data, room);
}

// Any text as the bytes of its UTF-16 code units, and back, exactly: a NUL or a lone surrogate
// comes back as it went.
export function codeUnits(text) {
  const units = new Uint16Array(text.length);
  for (let i = 0; i < text.length; i += 1) {
    units[i] = text.charCodeAt(i);
  }
  return new Uint8Array(units.buffer);
}

export function fromCodeUnits(pointer, size) {
  const units = new Uint16Array(HEAPU8.slice(pointer, pointer + size).buffer);
  let text = '';
  for (let i = 0; i < units.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, units.subarray(i, i + 0x8000));
  }
  return text;
}

// The frames of play since power-on, as the picture shows, for whoever drives the page.
export function countFrames() {
  driven.frames = program._webFrames();
}
