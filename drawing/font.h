// The 6 x 8 font: 256 glyphs in the order of the IBM PC character set.
#pragma once

#include <array>

constexpr int FONT_BYTES = 256 * 48;

// Glyph c is the 48 bytes from 48c: 8 rows of 6 bytes, top row first, each byte 1 for ink and 0
// for background.
extern const std::array<unsigned char, FONT_BYTES> fontdata_6x8;
