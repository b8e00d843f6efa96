// The font and text drawing.
#include "drawing/font.h"
#include "drawing/myLib.h"
#include "drawing/text.h"
#include "host/files/png.h"
#include "tests/support.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The glyphs the screens draw, row by row, bit 5 being column 0.
const std::vector<std::pair<unsigned char, std::vector<unsigned>>> SCREEN_GLYPHS = {
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'!', {0x04, 0x0E, 0x0E, 0x04, 0x04, 0x00, 0x04, 0x00}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E, 0x00}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F, 0x00}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11, 0x00}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10, 0x00}},
    {'S', {0x0E, 0x11, 0x10, 0x0E, 0x01, 0x11, 0x0E, 0x00}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x00}},
    {'W', {0x11, 0x11, 0x15, 0x15, 0x15, 0x15, 0x0A, 0x00}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x00}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F, 0x00}},
    {'c', {0x00, 0x00, 0x0E, 0x11, 0x10, 0x11, 0x0E, 0x00}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1E, 0x10, 0x0E, 0x00}},
    {'i', {0x04, 0x00, 0x04, 0x04, 0x04, 0x04, 0x06, 0x00}},
    {'k', {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12, 0x00}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11, 0x00}},
    {'n', {0x00, 0x00, 0x1C, 0x12, 0x12, 0x12, 0x12, 0x00}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E, 0x00}},
    {'r', {0x00, 0x00, 0x16, 0x09, 0x08, 0x08, 0x1C, 0x00}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x0E, 0x00}},
    {'t', {0x00, 0x08, 0x1E, 0x08, 0x08, 0x0A, 0x04, 0x00}},
    {'u', {0x00, 0x00, 0x12, 0x12, 0x12, 0x16, 0x0A, 0x00}},
    {'x', {0x00, 0x00, 0x12, 0x12, 0x0C, 0x12, 0x12, 0x00}},
};

unsigned glyphRow(unsigned char code, int row) {
    unsigned bits = 0;
    for (int k = 0; k < 6; ++k) {
        // Shifting left before each new column leaves column 0 in bit 5 and column 5 in bit 0, so
        // ink in columns 1 to 5 reads as 0x1F.
        bits = bits << 1 | (glyphInk(code, row, k) ? 1u : 0u);
    }
    return bits;
}

// paintText takes its ink from glyphInk as well, so pictures painted with it would follow a wrong
// glyph; these written-out rows would not.
TEST(Font, ScreenGlyphsAreExact) {
    for (const auto &[code, rows] : SCREEN_GLYPHS) {
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(glyphRow(code, r), rows[static_cast<std::size_t>(r)])
                << "'" << code << "' row " << r;
        }
    }
}

// Every one of the 256 glyphs, drawn in white on black, forty to a row, against the picture of
// the whole font: a glyph the game never draws is pinned as firmly as those it does.
// UPDATE_PICTURES=1 writes the picture afresh.
TEST(Font, EveryGlyphMatchesThePictureOfTheFont) {
    sim::reset();
    for (int code = 0; code < 256; ++code) {
        // drawChar takes the row first, then the column. Forty cells of 6 fill the 240 columns:
        // code 41 lands at row 8, column 6, and code 255 at row 48, column 90.
        drawChar(8 * (code / 40), 6 * (code % 40), static_cast<unsigned char>(code), 0x7FFF);
    }
    const std::string golden = std::string(PICTURE_DIR) + "/font.png";
    std::string error;
    // After an update the test still goes on to read the file back and compare it, so the written
    // picture has to survive the round trip.
    if (std::getenv("UPDATE_PICTURES") != nullptr) {
        ASSERT_TRUE(host::writePng(golden, sim::frameBuffer(), SCREEN_WIDTH, SCREEN_HEIGHT, error))
            << error;
    }
    std::vector<u16> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(host::readPng(golden, pixels, width, height, error)) << error;
    // The frame has a fixed size, so the copy below would run past its end if the picture held
    // more pixels.
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(SCREEN_PIXELS));
    host::Frame expected{};
    std::copy(pixels.begin(), pixels.end(), expected.begin());
    EXPECT_TRUE(test::sameFrame(expected, host::frame(), test::currentTestName()));
}

// Letters, digits and signs leave column 0 and row 7 blank, so text set cell to cell keeps a gap.
TEST(Font, PrintableCharactersKeepTheGap) {
    for (int code = 32; code < 127; ++code) {
        for (int r = 0; r < 8; ++r) {
            // 0x20 is bit 5, the cell's column 0.
            EXPECT_EQ(glyphRow(static_cast<unsigned char>(code), r) & 0x20, 0u) << code;
        }
        EXPECT_EQ(glyphRow(static_cast<unsigned char>(code), 7), 0u) << code;
        // The space is the one printable character whose glyph is meant to be blank.
        if (code != ' ') {
            bool ink = false;
            for (int r = 0; r < 8; ++r) {
                ink = ink || glyphRow(static_cast<unsigned char>(code), r) != 0;
            }
            EXPECT_TRUE(ink) << "character " << code << " has no glyph";
        }
    }
}

TEST(Font, BarsStandOnTheBottomAndTheLeftEdge) {
    for (int height = 1; height <= 7; ++height) {
        for (int r = 0; r < 8; ++r) {
            // Codes 212 to 218 are bars of height 1 to 7, filled from the bottom: height 3 is code
            // 214, with rows 5, 6 and 7 full.
            EXPECT_EQ(glyphRow(static_cast<unsigned char>(211 + height), r),
                      r >= 8 - height ? 0x3Fu : 0u)
                << "bar of height " << height << ", row " << r;
        }
    }
    for (int width = 1; width <= 5; ++width) {
        // The mask drops what the shift pushes out of the cell: for width 2, 0x3F << 4 is 0x3F0,
        // and 0x30 remains, columns 0 and 1.
        const unsigned bits = (0x3Fu << (6 - width)) & 0x3F;
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(glyphRow(static_cast<unsigned char>(219 + width), r), bits);
            // The same widths appear a second time with the codes running downwards, from 251 for
            // width 1 to 247 for width 5.
            EXPECT_EQ(glyphRow(static_cast<unsigned char>(252 - width), r), bits);
        }
    }
}

TEST(Font, UmlautsReplaceTheirPictures) {
    for (const auto &[umlaut, base] : {std::pair{228, 'a'}, {246, 'o'}, {252, 'u'}}) {
        // From row 2 down the umlaut is its base letter. Row 0 holds the dots, 0x0A being columns
        // 2 and 4; row 1 is not compared.
        for (int r = 2; r < 8; ++r) {
            EXPECT_EQ(glyphRow(static_cast<unsigned char>(umlaut), r),
                      glyphRow(static_cast<unsigned char>(base), r));
        }
        EXPECT_EQ(glyphRow(static_cast<unsigned char>(umlaut), 0), 0x0Au);
    }
}

class Text : public ::testing::Test {
  protected:
    // Several tests compare with filled(0) without clearing the screen themselves, so they rely on
    // the reset leaving it black.
    void SetUp() override { sim::reset(); }
};

TEST_F(Text, EmptyTextWritesNothing) {
    sim::recordStores(true);
    drawString(10, 10, "", 0x7C00);
    EXPECT_TRUE(sim::recordedStores().empty());
}

TEST_F(Text, OnlyInkIsWrittenAndASecondDrawingChangesNothing) {
    fillScreen(0x03E0);
    drawString(90, 70, "You Win!", 0x0000);
    // Held by value, so the second drawing is compared with the picture as it stood after the
    // first.
    const host::Frame once = host::frame();
    EXPECT_TRUE(test::sameFrame(test::winScreen(), once, test::currentTestName()));
    drawString(90, 70, "You Win!", 0x0000);
    EXPECT_TRUE(test::sameFrame(once, host::frame(), test::currentTestName() + "-again"));
}

TEST_F(Text, TwentyOneCharactersSpanColumns50To175) {
    sim::recordStores(true);
    drawString(50, 70, "Better Luck Next Time", 0x0000);
    // Each bound starts at the opposite edge, so the first store already pulls it in. The limits
    // come from the cells: 21 characters of 6 columns from 50 end at 175, and 8 rows from 70 end
    // at 77.
    int left = 239, right = 0, top = 159, bottom = 0;
    for (std::int32_t index : sim::recordedStores()) {
        left = std::min(left, index % 240);
        right = std::max(right, index % 240);
        top = std::min(top, index / 240);
        bottom = std::max(bottom, index / 240);
    }
    EXPECT_GE(left, 50);
    EXPECT_LE(right, 175);
    EXPECT_GE(top, 70);
    EXPECT_LE(bottom, 77);
    host::Frame expected = test::filled(0);
    // Black text on a black frame would match even if nothing were drawn, so this comparison uses
    // 0x0001, the nearest colour that differs from the background.
    test::paintText(expected, 50, 70, "Better Luck Next Time", 0x0001);
    sim::reset();
    drawString(50, 70, "Better Luck Next Time", 0x0001);
    EXPECT_TRUE(test::sameFrame(expected, host::frame(), test::currentTestName()));
}

// Glyphs are plotted a column at a time, each from the top.
TEST_F(Text, CharacterIsPlottedColumnByColumn) {
    sim::recordStores(true);
    // Here the row comes before the column, while drawString takes x before y. Column 20 is the
    // glyph's blank one, so the first store is at 21; the stem at column 23 gives seven stores,
    // rows 10 to 16, and the bar one in each of the other four columns.
    drawChar(10, 20, 'T', 0x7C00);
    const std::vector<std::int32_t> expected = {
        10 * 240 + 21, 10 * 240 + 22, 10 * 240 + 23, 11 * 240 + 23, 12 * 240 + 23, 13 * 240 + 23,
        14 * 240 + 23, 15 * 240 + 23, 16 * 240 + 23, 10 * 240 + 24, 10 * 240 + 25};
    EXPECT_EQ(sim::recordedStores(), expected);
}

TEST_F(Text, HighCodesDrawTheirOwnGlyphs) {
    // Both codes are above 127 and negative where char is signed, so a glyph lookup that skipped
    // the conversion to unsigned would go wrong here.
    const char text[] = {static_cast<char>(0xE4), static_cast<char>(0xDB), 0};
    drawString(0, 0, text, 0x7FFF);
    host::Frame expected = test::filled(0);
    test::paintText(expected, 0, 0, text, 0x7FFF);
    EXPECT_TRUE(test::sameFrame(expected, host::frame(), test::currentTestName()));
    EXPECT_EQ(sim::frameBuffer()[6], 0x7FFF); // the full block's column 0
}

// Text that runs past the right edge is cut there, not continued on the next line.
TEST_F(Text, TextPastTheRightEdgeIsCut) {
    sim::recordStores(true);
    drawString(234, 0, "BB", 0x7C00);
    for (std::int32_t index : sim::recordedStores()) {
        // The first B fills the cell from 234 to 239 and the second would begin at 240. Carried
        // over to the next line, its pixels would show up here as columns 0 to 5.
        EXPECT_GE(index % 240, 234);
        EXPECT_LT(index / 240, 8);
    }
}

} // namespace
