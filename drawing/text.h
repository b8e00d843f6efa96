// Text in the 6 x 8 font, drawn as ink only over whatever is on the screen.
#pragma once

#include "platform/hardware.h"

// The one drawing call that takes the row first.
void drawChar(s32 row, s32 col, unsigned char ch, u16 color);
void drawString(s32 x, s32 y, const char *text, u16 color);
