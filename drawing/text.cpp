// Text in the 6 x 8 font. Only ink pixels are written, so the background shows between strokes.
#include "drawing/text.h"

#include "drawing/font.h"
#include "drawing/myLib.h"

// Column by column, each from the top.
void drawChar(s32 row, s32 col, unsigned char ch, u16 color) {
    for (s32 k = 0; k < GLYPH_WIDTH; ++k) {
        for (s32 r = 0; r < GLYPH_HEIGHT; ++r) {
            if (glyphInk(ch, r, k)) {
                setPixel(col + k, row + r, color);
            }
        }
    }
}

// Every byte before the terminating zero takes one 6-column cell, control codes included; there
// are no line breaks.
void drawString(s32 x, s32 y, const char *text, u16 color) {
    for (s32 k = 0; text[k] != '\0'; ++k) {
        drawChar(y, x + 6 * k, static_cast<unsigned char>(text[k]), color);
    }
}
