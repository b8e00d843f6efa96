// The game in a web page. The page script calls these: power on once, then one display frame at
// a time with the keys held, and the picture as RGBA bytes for the canvas.
#include "host/colour.h"
#include "host/console/console.h"
#include "host/keyscript.h"
#include "host/shown_picture.h"
#include "host/state/history.h"
#include "host/state/state.h"
#include "main.h"

#include <algorithm>
#include <string>

#include <emscripten/emscripten.h>

namespace {
unsigned char picture[SCREEN_PIXELS * 4];
std::string stateBytes;   // a state saved, or about to be loaded
std::string stateError;   // why the last load was refused
bool stateOversized;      // the page was given more bytes than a state can hold
host::History history;    // the last stretch of play, for rewinding
host::ShownPicture shown; // what the page's canvas shows
std::string scriptText;   // a replay link's key script, as the page inflated it
host::KeyScript script;   // what it holds

// Run `run` of the script read; none past its end.
host::KeyRun runOf(int run) {
    return run >= 0 && static_cast<std::size_t>(run) < script.runs.size()
               ? script.runs[static_cast<std::size_t>(run)]
               : host::KeyRun{0, 0};
}
} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void webPowerOn() {
    host::powerOn();
    history.clear();
    shown.forget();
}

// `held` is a mask of the console's key bits, 1 for a held key.
EMSCRIPTEN_KEEPALIVE void webRunFrame(int held) {
    const u16 keys = static_cast<u16>(held & KEYS_ALL);
    history.beforeFrame(keys);
    sim::holdKeys(keys);
    host::runFrames(1);
}

// One display frame of rewinding, `ticks` display frames after the rewind began: back one frame
// or more (host::rewindSteps). It gives how many frames it went back, fewer once nothing older
// is kept.
EMSCRIPTEN_KEEPALIVE int webRewind(int ticks) {
    int back = 0;
    for (std::uint64_t step = host::rewindSteps(static_cast<std::uint64_t>(std::max(ticks, 0)));
         step > 0 && history.stepBack(); --step) {
        ++back;
    }
    shown.restored();
    return back;
}

// What the rewind history holds: its bytes, and how many frames back it reaches.
EMSCRIPTEN_KEEPALIVE double webRewindBytes() {
    return static_cast<double>(history.bytes());
}

EMSCRIPTEN_KEEPALIVE double webRewindReach() {
    return static_cast<double>(history.frame() - history.oldest());
}

// The picture as RGBA bytes, as the last webPictureRows left it.
EMSCRIPTEN_KEEPALIVE const unsigned char *webPicture() {
    return picture;
}

// Brings the RGBA picture up to the console's, converting only the rows that changed since the
// page last drew, and gives the band of rows to draw again as first * 256 + count: 0 when the
// picture is as the page shows it.
EMSCRIPTEN_KEEPALIVE int webPictureRows() {
    const u16 *pixels = sim::frameBuffer();
    const host::RowSpan rows = shown.update(pixels, sim::pixelStores());
    for (int row = rows.first; row < rows.first + rows.count; ++row) {
        if (!shown.changed(row)) {
            continue;
        }
        for (int i = row * SCREEN_WIDTH; i < (row + 1) * SCREEN_WIDTH; ++i) {
            host::toRgb(pixels[i], &picture[i * 4]);
            picture[i * 4 + 3] = 255;
        }
    }
    return rows.first * 256 + rows.count;
}

EMSCRIPTEN_KEEPALIVE int webState() {
    return state;
}

// How long a display frame of the console lasts, for the page's clock.
EMSCRIPTEN_KEEPALIVE double webFrameMilliseconds() {
    return 1000.0 * CYCLES_PER_FRAME / CPU_CLOCK_HZ;
}

// Saving: the state's bytes, then how many; the page keeps them in localStorage.
EMSCRIPTEN_KEEPALIVE const char *webSaveState() {
    stateBytes = host::saveState();
    return stateBytes.data();
}

EMSCRIPTEN_KEEPALIVE int webStateSize() {
    return static_cast<int>(stateBytes.size());
}

// Loading: room for `size` bytes, which the page fills, then the load itself; refused, the
// console is as it was and webStateError says why. More bytes than a state can hold get no room
// at all (a null pointer, for the page to copy nothing), and the load that follows is refused.
EMSCRIPTEN_KEEPALIVE char *webStateBuffer(int size) {
    stateOversized = size < 0 || static_cast<std::size_t>(size) > host::MAX_STATE_BYTES;
    stateBytes.assign(stateOversized ? 0 : static_cast<std::size_t>(size), '\0');
    return stateOversized ? nullptr : stateBytes.data();
}

EMSCRIPTEN_KEEPALIVE int webLoadState(int slot) {
    const std::string name = "state " + std::to_string(slot);
    if (stateOversized) {
        stateError = name + ": " + std::string(host::TOO_LARGE);
        return 0;
    }
    if (!host::restoreState(stateBytes, name, stateError)) {
        return 0;
    }
    // Play before a load cannot be run backwards into.
    history.clear();
    shown.restored();
    return 1;
}

EMSCRIPTEN_KEEPALIVE const char *webStateError() {
    return stateError.c_str();
}

// A replay link's key script: room for its `size` bytes, which the page fills, then the script
// read by the runner's own reader, so that a link plays on the page exactly when it plays in
// bubblefish-run. The count of its runs, or -1 for a script the runner would refuse.
EMSCRIPTEN_KEEPALIVE char *webScriptBuffer(int size) {
    scriptText.assign(static_cast<std::size_t>(std::max(size, 0)), '\0');
    return scriptText.data();
}

EMSCRIPTEN_KEEPALIVE int webReadScript() {
    std::string error;
    if (!host::parseKeyScript(scriptText, "the replay link", script, error)) {
        return -1;
    }
    return static_cast<int>(script.runs.size());
}

// Run `run` of the script read: its frames, and the keys held (KEY_ bits); 0 past its end.
EMSCRIPTEN_KEEPALIVE int webScriptRunFrames(int run) {
    return static_cast<int>(runOf(run).frames);
}

EMSCRIPTEN_KEEPALIVE int webScriptRunKeys(int run) {
    return runOf(run).held;
}
}
