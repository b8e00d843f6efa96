// The notice bar under the desktop player's picture: one or two lines of text in the game's own
// 6 x 8 font, on cells 10 rows tall so that the letters the game's screens never use (g, j, p, q,
// y) can hang below the line, and drawn as pixels so that tests can draw the very same bar.
#pragma once

#include "session/letters.h"

#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

constexpr int NOTICE_CELL_WIDTH = session::LETTER_WIDTH;
constexpr int NOTICE_CELL_HEIGHT = 10;
constexpr int NOTICE_LINES = 2;

// The notice text's scale for a picture's: the text grows with the picture, two thirds as fast.
int textScaleFor(int pictureScale);

// The bar's height at a text scale: room for two lines and a margin.
int noticeBarHeight(int textScale);

// The text in lines of at most `columns` characters (UTF-8, as one character a letter), broken
// at spaces where it can be; at most two lines, the second cut short with an ellipsis if it
// must be.
std::vector<std::string> wrapNotice(const std::string &text, int columns);

// The whole bar, `width` pixels wide and noticeBarHeight(textScale) tall, as 0xAARRGGBB: the
// text in white, or a warm red for an error, on black.
std::vector<std::uint32_t> noticeBar(const std::string &text, bool error, int width, int textScale);

} // namespace desktop
