// Sharing a game: a replay link carries the release and the key script of the play since
// power-on, deflated by the browser's own CompressionStream and written in base64url
// (#replay=RELEASE:DATA), put on the clipboard; a page opened with one plays it back, and any game
// key takes over.
import { SAID } from 'bubblefish-facts';
import * as program from './program.js';
import { driven } from './program.js';
import { showNotice, showPaused, say } from './notice.js';
import { base64 } from './storage.js';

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
  const data = base64url(await squeezed(program.recordingLines(), 'deflate-raw'));
  return `${location.href.split('#')[0]}#replay=${release}:${data}`;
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
  if (location.hash.startsWith('#replay=') && !program.replaying()) {
    history.replaceState(null, '', location.href.split('#')[0]);
  }
}

export function endReplay() {
  driven.replayDone = true;
  showPaused();
  showNotice();
}

// The link the page was opened with, if it is a replay link: played, or the notice says why not.
export async function startReplay() {
  const match = /^#replay=([^:]*):([A-Za-z0-9_-]*)$/.exec(location.hash);
  if (!match) {
    if (location.hash.startsWith('#replay=')) {
      say(SAID.LinkDamaged);
    }
    return;
  }
  if (match[1] === '') {
    say(SAID.LinkNamesNoRelease);
    return;
  }
  if (match[1] !== release) {
    say(SAID.LinkFromAnotherRelease, 0, match[1].slice(0, 24));
    return;
  }
  const packed = unbase64url(match[2]);
  if (packed === null) {
    say(SAID.LinkDamaged);
    return;
  }
  let script;
  try {
    script = await unsqueezed(packed, 'deflate-raw');
  } catch {
    say(SAID.LinkDamaged);
    return;
  }
  if (script === null) {
    say(SAID.LinkTooLarge);
    return;
  }
  // Read by the program's own reader, the runner's, with the bytes as they are.
  program.startReplay(script);
  showNotice();
}

// A replay link pasted into the address of an open page plays from power-on, as a page opened
// with it would.
export function followPastedLinks(poweredOn) {
  window.addEventListener('hashchange', async () => {
    if (location.hash.startsWith('#replay=')) {
      program.powerOn();
      poweredOn();
      await startReplay();
    }
  });
}
