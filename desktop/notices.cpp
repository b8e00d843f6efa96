// The notice bar.
#include "desktop/notices.h"

#include "session/letters.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace desktop {
namespace {

// Letters of notices that the game's own screens never draw, redrawn with their descenders: on
// the game's 8 rows there is no room below the line. '#' is ink.
struct TallGlyph {
    // Turns a notice into a finished block of pixels, keeping no state between calls. noticeBar
    // works out how many columns fit, wrapNotice splits the text into lines, and inkAt decides for
    // each point of a cell whether to paint it, from the tall letters first and the game's font
    // otherwise. Wrapping and drawing both count code points from charactersOf, not bytes, so a
    // letter of several bytes takes one cell. Sizes are in font pixels until multiplied by
    // textScale.
    char32_t code;
    std::array<const char *, NOTICE_CELL_HEIGHT> rows;
};

constexpr TallGlyph TALL_GLYPHS[] = {
    {U'g',
     {"......", "......", "..####", ".#...#", ".#...#", ".#...#", "..####", ".....#", ".#...#",
      "..###."}},
    {U'j',
     {"....#.", "......", "...##.", "....#.", "....#.", "....#.", "....#.", "....#.", ".#..#.",
      "..##.."}},
    {U'p',
     {"......", "......", ".####.", ".#...#", ".#...#", ".#...#", ".####.", ".#....", ".#....",
      ".#...."}},
    {U'q',
     {"......", "......", "..####", ".#...#", ".#...#", ".#...#", "..####", ".....#", ".....#",
      ".....#"}},
    {U'y',
     {"......", "......", ".#...#", ".#...#", ".#...#", ".#...#", "..####", ".....#", ".#...#",
      "..###."}},
    // The ellipsis that ends a notice cut short.
    {U'\u2026',
     {"......", "......", "......", "......", "......", "......", "#.#.#.", "......", "......",
      "......"}},
    // The multiplication sign, for "Fast-forward ×8": smaller than an x and raised to the middle
    // of the line, as in print, so that the two read apart.
    {U'\u00D7',
     {"......", "......", "......", "..#.#.", "...#..", "..#.#.", "......", "......", "......",
      "......"}},
};

constexpr std::uint32_t BLACK = 0xFF000000u;
constexpr std::uint32_t WHITE = 0xFFFFFFFFu;
constexpr std::uint32_t WARM_RED = 0xFFFF7864u;

// The characters of UTF-8 text; a byte that begins no whole character stands for itself.
std::vector<char32_t> charactersOf(const std::string &text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        // The shift leaves the lead byte's own data bits. For the bytes C3 97, length is 2 and the
        // mask 0x1F, which gives 3; the loop then adds six bits: 3 << 6 | 0x17 is 0xD7, the
        // multiplication sign.
        char32_t code = length == 1 ? byte : byte & (0x3F >> (length - 1));
        bool whole = i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        // After a broken sequence only its first byte is used up, so the bytes behind it are read
        // afresh and a good letter among them is kept.
        out.push_back(whole ? code : byte);
        i += whole ? length : 1;
    }
    return out;
}

std::string textOf(const std::vector<char32_t> &characters) {
    std::string out;
    for (const char32_t c : characters) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Whether row `row` (0 to 9), column `col` of a character's cell is ink.
bool inkAt(char32_t c, int row, int col) {
    for (const TallGlyph &glyph : TALL_GLYPHS) {
        if (glyph.code == c) {
            const char *line = glyph.rows[static_cast<std::size_t>(row)];
            return line[col] == '#';
        }
    }
    // Printable ASCII from the game's font; anything else is shown as '?'.
    const unsigned code = c >= ' ' && c <= '~' ? static_cast<unsigned>(c) : '?';
    return row < session::LETTER_HEIGHT &&
           session::letterInk(static_cast<unsigned char>(code), row, col);
}

} // namespace

int textScaleFor(int pictureScale) {
    // Multiplied before dividing, so that little is lost to rounding: 3 gives 2 and 4 gives 2 (8 /
    // 3). Scale 1 would give 0, hence the minimum of 1.
    return std::max(1, 2 * pictureScale / 3);
}

int noticeBarHeight(int textScale) {
    // Two lines of 10 rows, each with a gap row after it, and 2 rows of margin make 24, so a text
    // scale of 2 gives 48 pixels.
    return (NOTICE_LINES * (NOTICE_CELL_HEIGHT + 1) + 2) * textScale;
}

std::vector<std::string> wrapNotice(const std::string &text, int columns) {
    const std::vector<char32_t> all = charactersOf(text);
    const auto width = static_cast<std::size_t>(std::max(1, columns));
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < all.size() && lines.size() < NOTICE_LINES) {
        std::size_t end = std::min(all.size(), at + width);
        if (end < all.size() && lines.size() + 1 < NOTICE_LINES) {
            // Break at the last space that fits, if there is one.
            std::size_t space = end;
            while (space > at && all[space] != U' ') {
                --space;
            }
            if (space > at) {
                end = space;
            }
        }
        std::vector<char32_t> line;
        for (std::size_t i = at; i < end; ++i) {
            line.push_back(all[i]);
        }
        while (!line.empty() && line.back() == U' ') {
            line.pop_back();
        }
        at = end;
        while (at < all.size() && all[at] == U' ') {
            ++at;
        }
        // The last line of a notice that goes on past it ends in an ellipsis, in its last column.
        if (at < all.size() && lines.size() + 1 == NOTICE_LINES) {
            while (line.size() >= width || (!line.empty() && line.back() == U' ')) {
                line.pop_back();
            }
            line.push_back(U'\u2026');
        }
        lines.push_back(textOf(line));
    }
    return lines;
}

std::vector<std::uint32_t> noticeBar(const std::string &text, bool error, int width,
                                     int textScale) {
    const int height = noticeBarHeight(textScale);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), BLACK);
    const int margin = 2 * textScale;
    // A bar 720 wide at text scale 2 has margins of 4, so 712 / 12 gives 59 columns.
    const int columns = (width - 2 * margin) / (NOTICE_CELL_WIDTH * textScale);
    const std::uint32_t ink = error ? WARM_RED : WHITE;
    const std::vector<std::string> lines = wrapNotice(text, columns);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const std::vector<char32_t> characters = charactersOf(lines[l]);
        // At scale 1 the lines start at rows 1 and 12, which leaves the gap row between them.
        const int top = textScale + static_cast<int>(l) * (NOTICE_CELL_HEIGHT + 1) * textScale;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            const int left = margin + static_cast<int>(i) * NOTICE_CELL_WIDTH * textScale;
            for (int row = 0; row < NOTICE_CELL_HEIGHT; ++row) {
                for (int col = 0; col < NOTICE_CELL_WIDTH; ++col) {
                    if (!inkAt(characters[i], row, col)) {
                        continue;
                    }
                    for (int dy = 0; dy < textScale; ++dy) {
                        for (int dx = 0; dx < textScale; ++dx) {
                            const int x = left + col * textScale + dx;
                            const int y = top + row * textScale + dy;
                            // In a bar too narrow for one column wrapNotice still gives one
                            // character a line; this clips it, where x past the width would paint
                            // into the next row.
                            if (x < width && y < height) {
                                pixels[static_cast<std::size_t>(y * width + x)] = ink;
                            }
                        }
                    }
                }
            }
        }
    }
    return pixels;
}

} // namespace desktop
