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

// Bytes (or text) for the call that follows, in the program's room for text from the page.
export function handOver(bytes) {
  const data = typeof bytes === 'string' ? new TextEncoder().encode(bytes) : bytes;
  HEAPU8.set(data, program._webTextBuffer(data.length));
}

// The frames of play since power-on, as the picture shows, for whoever drives the page.
export function countFrames() {
  driven.frames = program._webFrames();
}
