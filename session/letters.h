// The letters of the game's own font, for a face that writes words beside the game's picture in
// the game's hand (the desktop player's notices).
#pragma once

namespace session {

constexpr int LETTER_WIDTH = 6;
constexpr int LETTER_HEIGHT = 8;

// Whether the pixel at `row` (0 to 7, from the top) and `col` (0 to 5, from the left) of the
// letter for `code` (the IBM PC character set) is ink.
bool letterInk(unsigned char code, int row, int col);

} // namespace session
