// The desktop player's notice bar: long notices wrap to a second line instead of losing their
// end, letters hang below the line where they should, and the game's own glyphs are as they are.
#include "desktop/notices.h"
#include "drawing/font.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(Notices, ALongNoticeWrapsAtASpaceAndKeepsItsReason) {
    const std::string text =
        "State 3 not loaded: from another build of the game (1.0.0/0123456789abcdef01234567)";
    const auto lines = desktop::wrapNotice(text, 40);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "State 3 not loaded: from another build");
    // What does not fit in two lines is cut, and the cut is marked in the last column.
    EXPECT_EQ(lines[1], "of the game (1.0.0/0123456789abcdef0123\u2026");
    EXPECT_EQ(desktop::wrapNotice("Paused", 40), std::vector<std::string>{"Paused"});
    // A word longer than a line is broken; past two lines the text is cut.
    EXPECT_EQ(desktop::wrapNotice(std::string(50, 'x'), 20),
              (std::vector<std::string>{std::string(20, 'x'), std::string(19, 'x') + "\u2026"}));
    // Text that fills two lines exactly is whole; a cut at a space leaves no space before the mark.
    EXPECT_EQ(desktop::wrapNotice(std::string(40, 'x'), 20),
              (std::vector<std::string>{std::string(20, 'x'), std::string(20, 'x')}));
    EXPECT_EQ(desktop::wrapNotice("aaaa bbbb ccccccccc dddd", 10),
              (std::vector<std::string>{"aaaa bbbb", "ccccccccc\u2026"}));
    // A character of several bytes is one column.
    EXPECT_EQ(desktop::wrapNotice("Fast-forward \u00D78", 15),
              std::vector<std::string>{"Fast-forward \u00D78"});
}

// Rows of the bar's first character cell at text scale 1: true where there is ink.
std::vector<std::string> cellOf(const std::string &text) {
    const auto pixels = desktop::noticeBar(text, false, 100, 1);
    std::vector<std::string> rows;
    for (int row = 0; row < desktop::NOTICE_CELL_HEIGHT; ++row) {
        std::string line;
        for (int col = 0; col < desktop::NOTICE_CELL_WIDTH; ++col) {
            line += pixels[static_cast<std::size_t>((1 + row) * 100 + 2 + col)] == 0xFFFFFFFFu
                        ? '#'
                        : '.';
        }
        rows.push_back(line);
    }
    return rows;
}

TEST(Notices, LettersHangBelowTheLine) {
    for (const char *letter : {"g", "j", "p", "q", "y"}) {
        const auto rows = cellOf(letter);
        EXPECT_TRUE(rows[8] != "......" || rows[9] != "......") << letter;
    }
    const auto a = cellOf("a");
    EXPECT_EQ(a[8], "......");
    EXPECT_EQ(a[9], "......");
}

// The rows and columns that hold ink in a cell.
struct InkBox {
    int top = 99, bottom = -1, left = 99, right = -1;
};
InkBox inkBoxOf(const std::vector<std::string> &rows) {
    InkBox box;
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        for (int col = 0; col < static_cast<int>(rows[0].size()); ++col) {
            if (rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] == '#') {
                box = {std::min(box.top, row), std::max(box.bottom, row), std::min(box.left, col),
                       std::max(box.right, col)};
            }
        }
    }
    return box;
}

// "Fast-forward ×8" must not read as "x8": the multiplication sign is smaller than the letter
// and stands in the middle of its height.
TEST(Notices, TheMultiplicationSignIsNoLetterX) {
    const InkBox times = inkBoxOf(cellOf("\u00D7"));
    const InkBox x = inkBoxOf(cellOf("x"));
    ASSERT_GE(times.bottom, 0);
    EXPECT_LT(times.bottom - times.top, x.bottom - x.top);
    EXPECT_LT(times.right - times.left, x.right - x.left);
    EXPECT_GT(times.top, x.top);
    EXPECT_LT(times.bottom, x.bottom);
}

// A notice wraps at the width the bar has for text, inside a margin at each end: at text scale
// 2, a bar of 6 cells and both margins holds 6 characters to a line, and one pixel less holds 5.
TEST(Notices, ALineHoldsWhatFitsBetweenTheMargins) {
    const int scale = 2;
    const int cell = desktop::NOTICE_CELL_WIDTH * scale;
    const auto lineOf = [&](int width) {
        const auto pixels = desktop::noticeBar("abcdef ghijkl", false, width, scale);
        // Ink in the second line's band means the first line could not hold "abcdef ghijkl".
        int inked = 0;
        const int secondTop = scale + (desktop::NOTICE_CELL_HEIGHT + 1) * scale;
        for (int y = secondTop; y < secondTop + desktop::NOTICE_CELL_HEIGHT * scale; ++y) {
            for (int x = 0; x < width; ++x) {
                inked += pixels[static_cast<std::size_t>(y * width + x)] == 0xFFFFFFFFu ? 1 : 0;
            }
        }
        return inked;
    };
    EXPECT_EQ(desktop::wrapNotice("abcdef ghijkl", 6),
              (std::vector<std::string>{"abcdef", "ghijkl"}));
    // 13 characters fit on one line only with 13 cells between the margins.
    EXPECT_EQ(lineOf(13 * cell + 4 * scale), 0);
    EXPECT_GT(lineOf(13 * cell + 4 * scale - 1), 0);
}

TEST(Notices, TheGamesOwnGlyphsAreAsTheFontHasThem) {
    for (const char letter : std::string("PressStartYouWin!BetterLuckNextTime")) {
        const auto rows = cellOf(std::string(1, letter));
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 6; ++col) {
                const bool ink = glyphInk(static_cast<unsigned char>(letter), row, col);
                EXPECT_EQ(rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] == '#',
                          ink)
                    << letter << " row " << row << " column " << col;
            }
        }
    }
}

} // namespace
