/*
 * Draws the icon on the shared console itself, so a game in progress is lost.
 */
#include "session/icon.h"

#include "drawing/myLib.h"
#include "host/console/console.h"
#include "world/game.h"

namespace session {

host::Frame iconPicture() {
    host::powerOn();
    fillScreen(0x7FE0);
    initPlayer();
    drawPlayer();
    return host::frame();
}

} // namespace session
