// The game in a web page. The page script calls these: power on once, then one display frame at
// a time with the keys held, and the picture as RGBA bytes for the canvas.
#include "host/colour.h"
#include "host/console.h"
#include "main.h"

#include <emscripten/emscripten.h>

namespace {
unsigned char picture[SCREEN_PIXELS * 4];
}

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
}
