// Sharing a game: a replay link carries the release and the key script of the play since
// power-on, deflated by the browser's own CompressionStream and written in base64url
// (#replay=RELEASE:DATA) by the program, put on the clipboard; a page opened with one plays it
// back, and any game key takes over.
import { SAID, REPLAY_MARK } from 'bubblefish-facts';
import * as program from './program.js';
import { driven } from './program.js';
import { showNotice, showPaused, say } from './notice.js';

// The release: the program's own once it runs (a replay link must be of its release); before
// that, and from disk where it never runs, the one the page was built with.
let release = document.documentElement.dataset.release;
export function thisRelease() { return release; }
export function programStarted() {
  release = program.release();
}

async function squeezed(text, format) {
  const stream = new Blob([text]).stream().pipeThrough(new CompressionStream(format));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// Inflated, to one byte past the most a link may hold (which the program then refuses): a link
// made to fill the memory is stopped before it can.
async function unsqueezed(bytes, format, limit) {
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream(format)).getReader();
  const chunks = [];
  let size = 0;
  for (let part = await reader.read(); !part.done; part = await reader.read()) {
    size += part.value.length;
    chunks.push(part.value);
    if (size > limit) {
      reader.cancel();
      break;
    }
  }
  return new Uint8Array(await new Blob(chunks).arrayBuffer()).subarray(0, limit + 1);
}

// The link that plays the game so far back from power-on.
export async function replayLink() {
  const fragment = program.writeLink(await squeezed(program.recordingLines(), 'deflate-raw'));
  return `${location.href.split('#')[0]}${fragment}`;
}

// F8 or the Share button: the link, on the clipboard if the browser lets the page write there,
// otherwise in the address bar.
export async function share() {
  const link = await replayLink();
  driven.link = link;
  const whole = program.recording();
  try {
    await navigator.clipboard.writeText(link);
    say(whole ? SAID.LinkCopied : SAID.LinkToTheLoadCopied, link.length);
  } catch {
    history.replaceState(null, '', link);
    say(whole ? SAID.LinkInAddressBar : SAID.LinkToTheLoadInAddressBar);
  }
}

// Any game key takes the game over from the frame the replay has reached; after its end, where
// the game waits paused for one, it plays on.
export function takeOver() {
  if (program.takeOver()) {
    showPaused();
    showNotice();
  }
  forgetReplayLink();
}

// Once play is the player's own (a game key or a rewind took the replay over), the address no
// longer names the replay, so that a reload does not play the old game again.
export function forgetReplayLink() {
  if (location.hash.startsWith(REPLAY_MARK) && !program.replaying()) {
    history.replaceState(null, '', location.href.split('#')[0]);
  }
}

export function endReplay() {
  driven.replayDone = true;
  showPaused();
  showNotice();
}

// The link in the address, if it is a replay link: played, or the notice says why not. The
// program reads and checks it; only the inflating is the browser's. A link that comes to a page
// already playing (`pasted`) powers the game on, but only once the link is inflated and its script
// read: in the same turn as the replay starts, so that the page's clock plays no frame between
// them and the replay's first frame is the first from power-on; and a link the page cannot play
// changes nothing of the game in progress. The inflating takes time: a link that another one
// replaced in the address meanwhile is not played at all.
export async function startReplay(pasted = null) {
  const hash = location.hash;
  if (!hash.startsWith(REPLAY_MARK)) {
    return;
  }
  const packed = program.readLink(hash);
  if (packed === null) {
    showNotice();
    return;
  }
  let script = null;
  try {
    script = await unsqueezed(packed, 'deflate-raw', program.linkLimit());
  } catch {
    // Not deflated, or cut short: the program says the link is damaged.
  }
  if (location.hash !== hash) {
    return;
  }
  if (program.startReplay(script, pasted !== null)) {
    driven.replayDone = false;
    pasted?.();
  }
  // Powered on, the game is no longer paused: the page's clock starts again if it had stopped.
  showPaused();
  showNotice();
}

// A replay link pasted into the address of an open page plays from power-on, as a page opened
// with it would; `poweredOn` shows the game powered on.
let shownPoweredOn = () => {};
export function followPastedLinks(poweredOn) {
  shownPoweredOn = poweredOn;
  window.addEventListener('hashchange', () => followLink());
}

// The replay link in the address played from power-on: as one pasted there, or the board's Watch
// of the run whose link the address already holds (which changes no address, so no hashchange).
export async function followLink() {
  await startReplay(shownPoweredOn);
}
