// The game in a web page. The page script calls these: power on once, then one display frame at
// a time with the keys held, and the picture as RGBA bytes for the canvas.
#include "host/colour.h"
#include "host/console.h"
#include "host/state.h"
#include "main.h"

#include <algorithm>
#include <string>

#include <emscripten/emscripten.h>

namespace {
unsigned char picture[SCREEN_PIXELS * 4];
std::string stateBytes; // a state saved, or about to be loaded
std::string stateError; // why the last load was refused
} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void webPowerOn() {
    host::powerOn();
}

// `held` is a mask of the console's key bits, 1 for a held key.
EMSCRIPTEN_KEEPALIVE void webRunFrame(int held) {
    sim::holdKeys(static_cast<u16>(held & KEYS_ALL));
    host::runFrames(1);
}

EMSCRIPTEN_KEEPALIVE const unsigned char *webPicture() {
    const u16 *pixels = sim::frameBuffer();
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        host::toRgb(pixels[i], &picture[i * 4]);
        picture[i * 4 + 3] = 255;
    }
    return picture;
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
// console is as it was and webStateError says why.
EMSCRIPTEN_KEEPALIVE char *webStateBuffer(int size) {
    stateBytes.assign(
        static_cast<std::size_t>(size < 0 ? 0 : std::min<int>(size, host::MAX_STATE_BYTES + 1)),
        '\0');
    return stateBytes.data();
}

EMSCRIPTEN_KEEPALIVE int webLoadState(int slot) {
    return host::restoreState(stateBytes, "state " + std::to_string(slot), stateError) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char *webStateError() {
    return stateError.c_str();
}
}
