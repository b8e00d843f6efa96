// The shell around the picture: the tool buttons and full screen.
import { driven } from './program.js';
import { say, togglePause } from './notice.js';
import { fit } from './picture.js';
import { saveSlot, loadSlot, undoLoad, downloadRecording, savePicture } from './storage.js';
import { share } from './sharing.js';

// A clicked button lets go of the focus at once, so that Enter and Space stay the game's keys.
function onClick(id, action) {
  const button = document.getElementById(id);
  button.addEventListener('click', () => {
    button.blur();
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
