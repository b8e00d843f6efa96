// Frame-buffer primitives, the vertical-blank wait, the key rule, the rectangle test and the
// life icons.
#pragma once

#include "platform/hardware.h"

// Every pixel the game draws is stored through this pointer into the mode-3 frame buffer.
extern VideoPointer videoBuffer;

void setPixel(s32 x, s32 y, u16 color);
void drawRect(s32 x, s32 y, s32 width, s32 height, u16 color);
void fillScreen(u16 color);
void waitForVBlank();
s32 collision(s32 x1, s32 y1, s32 w1, s32 h1, s32 x2, s32 y2, s32 w2, s32 h2);

// A key is newly pressed when it was up at the previous sample and is down at this one.
constexpr bool newlyPressed(u16 key, u16 previous, u16 current) {
    return (previous & key) != 0 && (current & key) == 0;
}

// The life icons, numbered 1 to 4 from the left.
void drawFirstLife(u16 color);
void drawSecondLife(u16 color);
void drawThirdLife(u16 color);
void drawFourthLife(u16 color);
// Icon `k` when it is 1 to 4, and nothing for any other number: the icon of a life count.
void drawLife(s32 k, u16 color);
