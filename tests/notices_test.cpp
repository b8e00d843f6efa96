// The desktop player's notice bar: long notices wrap to a second line instead of losing their
// end, letters hang below the line where they should, and the game's own glyphs are as they are.
#include "desktop/notices.h"
#include "drawing/font.h"

#include <gtest/gtest.h>

namespace {

TEST(Notices, ALongNoticeWrapsAtASpaceAndKeepsItsReason) {
    const std::string text =
        "State 3 not loaded: saved by another build of the game (1.0.0/0123456789abcdef)";
    const auto lines = desktop::wrapNotice(text, 40);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "State 3 not loaded: saved by another");
    // What does not fit in two lines is cut.
    EXPECT_EQ(lines[1], "build of the game (1.0.0/0123456789abcde");
    EXPECT_EQ(desktop::wrapNotice("Paused", 40), std::vector<std::string>{"Paused"});
    // A word longer than a line is broken; past two lines the text is cut.
    EXPECT_EQ(desktop::wrapNotice(std::string(50, 'x'), 20),
              (std::vector<std::string>{std::string(20, 'x'), std::string(20, 'x')}));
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
