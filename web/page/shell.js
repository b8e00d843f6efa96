// The shell around the picture: the tool buttons and full screen.
import { SAID } from 'bubblefish-facts';
import { driven } from './program.js';
import { say, togglePause } from './notice.js';
import { fit } from './picture.js';
import { saveSlot, loadSlot, undoLoad, downloadRecording, savePicture, saveFile, loadFile } from './storage.js';
import { share } from './sharing.js';
import { submitWin, openBoard } from './board.js';

// A button clicked with the mouse or a finger lets go of the focus at once, so that Enter and
// Space stay the game's keys; one pressed from the keyboard keeps it, for the next tool.
function onClick(id, action) {
  const button = document.getElementById(id);
  button.addEventListener('click', (event) => {
    if (event.detail !== 0) {
      button.blur();
    }
    if (driven.ready) {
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
onClick('submit', submitWin);
onClick('board-button', openBoard);
// A state as a file, the very bytes of the desktop player's slot files, and back: picked, or
// dropped anywhere on the page.
onClick('save-file', saveFile);
const picker = document.getElementById('state-file');
onClick('load-file', () => picker.click());
picker.addEventListener('change', () => {
  if (picker.files.length > 0 && driven.ready) {
    loadFile(picker.files[0]);
  }
  picker.value = '';
});
window.addEventListener('dragover', (event) => {
  if (event.dataTransfer && [...event.dataTransfer.types].includes('Files')) {
    event.preventDefault();
  }
});
window.addEventListener('drop', (event) => {
  if (event.dataTransfer && event.dataTransfer.files.length > 0) {
    event.preventDefault();
    if (!driven.ready) {
      return;
    }
    // Which of several the player meant is not the page's to guess: none is loaded, and it says so.
    if (event.dataTransfer.files.length > 1) {
      say(SAID.OneFileAtATime, event.dataTransfer.files.length);
    } else {
      loadFile(event.dataTransfer.files[0]);
    }
  }
});
onClick('full', () => {
  const request = document.documentElement.requestFullscreen;
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (request) {
    request.call(document.documentElement).catch(() => say(SAID.FullScreenNotAllowed));
  }
});
// The button says what it will do now.
document.addEventListener('fullscreenchange', () => {
  document.getElementById('full').classList.toggle('on', document.fullscreenElement !== null);
  fit();
});
