// Frame-buffer primitives, the vertical-blank wait, the rectangle test and the life icons.
// Nothing is ever stored outside the screen: each primitive drops the pixels that lie off it,
// so a request that reaches past an edge paints only its on-screen part.
#include "drawing/myLib.h"

VideoPointer videoBuffer = VIDEO_MEMORY;

namespace {

constexpr bool onScreen(s32 x, s32 y) {
    return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT;
}

constexpr s32 clampToRange(std::int64_t value, s32 limit) {
    return value < 0 ? 0 : value > limit ? limit : static_cast<s32>(value);
}

} // namespace

IWRAM_CODE void setPixel(s32 x, s32 y, u16 color) {
    if (onScreen(x, y)) {
        videoBuffer[y * SCREEN_WIDTH + x] = color;
    }
}

// Rows top to bottom, each left to right; the clipping is worked out once for the whole rectangle.
IWRAM_CODE void drawRect(s32 x, s32 y, s32 width, s32 height, u16 color) {
    if (height <= 0 || width <= 0) {
        return;
    }
    const s32 left = clampToRange(x, SCREEN_WIDTH);
    const s32 right = clampToRange(std::int64_t{x} + width, SCREEN_WIDTH);
    const s32 top = clampToRange(y, SCREEN_HEIGHT);
    const s32 bottom = clampToRange(std::int64_t{y} + height, SCREEN_HEIGHT);
    const s32 rowLength = right - left;
    if (rowLength <= 0) {
        return;
    }
    for (s32 row = top; row < bottom; ++row) {
        VideoPointer pixel = videoBuffer + (row * SCREEN_WIDTH + left);
        for (s32 n = rowLength; n > 0; --n) {
            *pixel++ = color;
        }
    }
}

IWRAM_CODE void fillScreen(u16 color) {
    VideoPointer pixel = videoBuffer;
    for (s32 n = SCREEN_PIXELS; n > 0; --n) {
        *pixel++ = color;
    }
}

// Returns as the vertical blank begins. A read of exactly 160 ends the first loop, so a call made
// while line 160 is being produced returns at once; a call made later in the blank waits for the
// next one, so drawing never starts late in a blank and runs into the visible lines.
void waitForVBlank() {
    while (VCOUNT > VBLANK_FIRST_LINE) {
    }
    while (VCOUNT < VBLANK_FIRST_LINE) {
    }
}

// Each rectangle must begin strictly before the other's last column and last row, so rectangles
// that only share an edge line do not touch.
s32 collision(s32 x1, s32 y1, s32 w1, s32 h1, s32 x2, s32 y2, s32 w2, s32 h2) {
    return x1 < x2 + w2 - 1 && x2 < x1 + w1 - 1 && y1 < y2 + h2 - 1 && y2 < y1 + h1 - 1;
}

namespace {

// Icon k: a 5 x 5 square at columns 10k-5 to 10k-1 on rows 150-154, a pixel in front of it and
// a three-pixel tail, written straight into the frame buffer.
void drawLifeIcon(s32 k, u16 color) {
    for (s32 row = 150; row <= 154; ++row) {
        for (s32 col = 10 * k - 5; col <= 10 * k - 1; ++col) {
            videoBuffer[row * SCREEN_WIDTH + col] = color;
        }
    }
    videoBuffer[152 * SCREEN_WIDTH + 10 * k - 6] = color;
    videoBuffer[151 * SCREEN_WIDTH + 10 * k - 7] = color;
    videoBuffer[152 * SCREEN_WIDTH + 10 * k - 7] = color;
    videoBuffer[153 * SCREEN_WIDTH + 10 * k - 7] = color;
}

} // namespace

void drawFirstLife(u16 color) {
    drawLifeIcon(1, color);
}
void drawSecondLife(u16 color) {
    drawLifeIcon(2, color);
}
void drawThirdLife(u16 color) {
    drawLifeIcon(3, color);
}
void drawFourthLife(u16 color) {
    drawLifeIcon(4, color);
}
