// Frame-buffer primitives, the vertical-blank wait, the rectangle test and the life icons.
// Nothing is ever stored outside the screen: each primitive drops the pixels that lie off it,
// so a request that reaches past an edge paints only its on-screen part.
#include "drawing/myLib.h"

#include <cstddef>
#include <utility>

VideoPointer videoBuffer = VIDEO_MEMORY;

namespace {

constexpr bool onScreen(s32 x, s32 y) {
    return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT;
}

// Stores `count` pixels of one colour from `pixel` rightwards, one 16-bit store each, left to
// right. Runs of 32 first, then one jump into a straight run of stores for the rest: a row of a
// fish is one jump and its stores, with no loop at all.
[[gnu::always_inline]] inline void paintRun(VideoPointer pixel, s32 count, u16 color) {
    for (; count > 32; count -= 32) {
#pragma GCC unroll 32
        for (int k = 0; k < 32; ++k) {
            *pixel++ = color;
        }
    }
    // clang-format off
    switch (count) {
    case 32: *pixel++ = color; [[fallthrough]];
    case 31: *pixel++ = color; [[fallthrough]];
    case 30: *pixel++ = color; [[fallthrough]];
    case 29: *pixel++ = color; [[fallthrough]];
    case 28: *pixel++ = color; [[fallthrough]];
    case 27: *pixel++ = color; [[fallthrough]];
    case 26: *pixel++ = color; [[fallthrough]];
    case 25: *pixel++ = color; [[fallthrough]];
    case 24: *pixel++ = color; [[fallthrough]];
    case 23: *pixel++ = color; [[fallthrough]];
    case 22: *pixel++ = color; [[fallthrough]];
    case 21: *pixel++ = color; [[fallthrough]];
    case 20: *pixel++ = color; [[fallthrough]];
    case 19: *pixel++ = color; [[fallthrough]];
    case 18: *pixel++ = color; [[fallthrough]];
    case 17: *pixel++ = color; [[fallthrough]];
    case 16: *pixel++ = color; [[fallthrough]];
    case 15: *pixel++ = color; [[fallthrough]];
    case 14: *pixel++ = color; [[fallthrough]];
    case 13: *pixel++ = color; [[fallthrough]];
    case 12: *pixel++ = color; [[fallthrough]];
    case 11: *pixel++ = color; [[fallthrough]];
    case 10: *pixel++ = color; [[fallthrough]];
    case 9: *pixel++ = color; [[fallthrough]];
    case 8: *pixel++ = color; [[fallthrough]];
    case 7: *pixel++ = color; [[fallthrough]];
    case 6: *pixel++ = color; [[fallthrough]];
    case 5: *pixel++ = color; [[fallthrough]];
    case 4: *pixel++ = color; [[fallthrough]];
    case 3: *pixel++ = color; [[fallthrough]];
    case 2: *pixel++ = color; [[fallthrough]];
    case 1: *pixel++ = color; [[fallthrough]];
    default: break;
    }
    // clang-format on
}

// The columns [x, x + width) cut to [0, limit): false when nothing is left. Written so that no
// sum can overflow, whatever the request.
constexpr bool clipSpan(s32 x, s32 width, s32 limit, s32 &first, s32 &end) {
    if (width <= 0 || x >= limit) {
        return false;
    }
    first = x < 0 ? 0 : x;
    end = x > limit - width ? limit : x + width;
    return end > first;
}

template <std::size_t K> [[gnu::always_inline]] inline void storeAt(VideoPointer row, u16 color) {
    row[static_cast<std::int32_t>(K)] = color;
}

// A row of Width pixels as Width stores with fixed offsets, left to right.
template <std::size_t... K>
[[gnu::always_inline]] inline void storeRow([[maybe_unused]] VideoPointer row,
                                            [[maybe_unused]] u16 color, std::index_sequence<K...>) {
    (storeAt<K>(row, color), ...);
}

// When the rows are Width long: paints them, each as Width stores with fixed offsets, and one
// step down a row between them, and says so.
template <std::size_t Width>
[[gnu::always_inline]] inline bool paintRowsOf(VideoPointer rowStart, s32 rows, s32 rowLength,
                                               u16 color) {
    if (rowLength != static_cast<s32>(Width)) {
        return false;
    }
    for (; rows > 0; --rows) {
        storeRow(rowStart, color, std::make_index_sequence<Width>{});
        rowStart = rowStart + SCREEN_WIDTH;
    }
    return true;
}

// A straight-line painter for every row length up to 32, which covers all that the world draws;
// false for longer rows.
template <std::size_t... Width>
[[gnu::always_inline]] inline bool paintShortRows(VideoPointer rowStart, s32 rows, s32 rowLength,
                                                  u16 color, std::index_sequence<Width...>) {
    return (paintRowsOf<Width + 1>(rowStart, rows, rowLength, color) || ...);
}

} // namespace

IN_IWRAM ARM_CODE void setPixel(s32 x, s32 y, u16 color) {
    if (onScreen(x, y)) {
        videoBuffer[y * SCREEN_WIDTH + x] = color;
    }
}

// Rows top to bottom, each left to right; the clipping is worked out once for the whole rectangle,
// and the row length picks a painter whose rows are straight runs of stores.
IN_IWRAM ARM_CODE void drawRect(s32 x, s32 y, s32 width, s32 height, u16 color) {
    s32 left = 0;
    s32 right = 0;
    s32 top = 0;
    s32 bottom = 0;
    if (!clipSpan(y, height, SCREEN_HEIGHT, top, bottom) ||
        !clipSpan(x, width, SCREEN_WIDTH, left, right)) {
        return;
    }
    const s32 rowLength = right - left;
    VideoPointer rowStart = videoBuffer + (top * SCREEN_WIDTH + left);
    if (paintShortRows(rowStart, bottom - top, rowLength, color, std::make_index_sequence<32>{})) {
        return;
    }
    for (s32 rows = bottom - top; rows > 0; --rows) {
        paintRun(rowStart, rowLength, color);
        rowStart = rowStart + SCREEN_WIDTH;
    }
}

[[gnu::noinline]] IN_IWRAM ARM_CODE void fillScreen(u16 color) {
    paintRun(videoBuffer, SCREEN_PIXELS, color);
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

void drawLife(s32 k, u16 color) {
    if (k >= 1 && k <= 4) {
        drawLifeIcon(k, color);
    }
}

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
