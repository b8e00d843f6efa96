/*
 * Forwards to the game's font; the assertion keeps the two cell sizes equal.
 */
#include "session/letters.h"

#include "drawing/font.h"

namespace session {

static_assert(LETTER_WIDTH == GLYPH_WIDTH && LETTER_HEIGHT == GLYPH_HEIGHT);

bool letterInk(unsigned char code, int row, int col) {
    return glyphInk(code, row, col);
}

} // namespace session
