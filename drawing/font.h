// The 6 x 8 font: 256 glyphs in the order of the IBM PC character set.
#pragma once

#include <array>
#include <cstddef>

constexpr int GLYPHS = 256;
constexpr int GLYPH_WIDTH = 6;
constexpr int GLYPH_HEIGHT = 8;
constexpr int GLYPH_BYTES = GLYPH_WIDTH * GLYPH_HEIGHT;
constexpr int FONT_BYTES = GLYPHS * GLYPH_BYTES;

// Glyph c is the 48 bytes from 48c: 8 rows of 6 bytes, top row first, each byte 1 for ink and 0
// for background.
extern const std::array<unsigned char, FONT_BYTES> fontdata_6x8;

// Whether the pixel at `row` (0 to 7, from the top) and `col` (0 to 5, from the left) of glyph
// `ch` is ink.
inline bool glyphInk(unsigned char ch, int row, int col) {
    return fontdata_6x8[static_cast<std::size_t>(GLYPH_BYTES * ch + GLYPH_WIDTH * row + col)] != 0;
}
