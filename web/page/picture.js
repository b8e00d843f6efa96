// The picture: the canvas, drawn where the program says it changed, and placed on whole device
// pixels at the largest size that fits.
import { driven, pictureRows } from './program.js';
import { SCREEN_WIDTH as WIDTH, SCREEN_HEIGHT as HEIGHT } from 'bubblefish-facts';

const canvas = document.getElementById('screen');
const box = document.getElementById('screen-box'); // the picture's place in the page
const context = canvas.getContext('2d');
const picture = context.createImageData(WIDTH, HEIGHT);

// The largest whole number of device pixels a console pixel that fits the window, so the pixels
// stay sharp on any screen (on a phone with 3 device pixels to a CSS pixel, 4 device pixels a
// console pixel is 320 CSS pixels across). Too narrow even for one, it shrinks to fit.
export function fit() {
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
  const scale = Math.floor(Math.min(Math.max(0, width) * ratio / WIDTH, Math.max(0, height) * ratio / HEIGHT));
  const cssScale = scale >= 1 ? scale / ratio : Math.min(window.innerWidth / WIDTH, 1);
  box.style.width = WIDTH * cssScale + 'px';
  box.style.height = HEIGHT * cssScale + 'px';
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

// The picture is drawn only where it changed: the program converts the rows that differ from
// the canvas and says which band to draw again. A still screen, or a paused game, is drawn once,
// and costs the browser nothing more. True if anything was drawn.
export function draw() {
  const { first, count } = pictureRows(picture.data);
  if (count === 0) {
    return false;
  }
  context.putImageData(picture, 0, 0, 0, first, WIDTH, count);
  driven.draws += 1;
  return true;
}

// The console's pixels as a PNG, the very pixels the runner's --png writes for the
// frame (the canvas holds one pixel for each): `then` gets the file, or null.
export function pictureFile(then) {
  canvas.toBlob(then, 'image/png');
}

// Opened from disk, the page cannot fetch its program (the browser refuses file:// fetches): it
// says so once, in the picture's place, and how to play, instead of showing a picture that never
// comes; the tools, the keys' help and the touch buttons go, since none of them can do anything.
export function cannotPlayFromDisk(release) {
  const why = document.createElement('p');
  why.id = 'cannot-play';
  const name = document.createElement('code');
  name.textContent = `bubblefish-${release}.html`; // a file name, never broken across lines
  const server = document.createElement('code');
  server.textContent = 'python3 -m http.server';
  why.append('This page cannot play when it is opened from a file: the browser will not load ' +
             'the game from disk. Open ', name, ' from the same release, which holds the whole ' +
             'game and plays from a file, or serve this folder (', server, ' in it, say) and ' +
             'open the address the server gives.');
  box.replaceWith(why);
  document.body.classList.add('cannot-play');
}
