// The drawing primitives, the vertical-blank wait and the rectangle test.
#include "drawing/myLib.h"
#include "tests/support.h"

#include <tuple>

namespace {

class Primitives : public ::testing::Test {
  protected:
    void SetUp() override { sim::reset(); }
    static u16 pixel(int x, int y) { return sim::frameBuffer()[y * SCREEN_WIDTH + x]; }
};

struct PixelCase {
    int x, y;
    bool drawn;
};

class SetPixelClipping : public Primitives, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(SetPixelClipping, StoresOnlyPixelsOnTheScreen) {
    const PixelCase c = GetParam();
    sim::recordStores(true);
    setPixel(c.x, c.y, 0x1234);
    if (c.drawn) {
        ASSERT_EQ(sim::recordedStores().size(), 1u);
        EXPECT_EQ(sim::recordedStores()[0], c.y * SCREEN_WIDTH + c.x);
        EXPECT_EQ(pixel(c.x, c.y), 0x1234);
    } else {
        EXPECT_TRUE(sim::recordedStores().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, SetPixelClipping,
                         ::testing::Values(PixelCase{0, 0, true}, PixelCase{239, 159, true},
                                           PixelCase{239, 0, true}, PixelCase{0, 159, true},
                                           PixelCase{-1, 5, false}, PixelCase{240, 5, false},
                                           PixelCase{5, -1, false}, PixelCase{5, 160, false},
                                           PixelCase{-1, -1, false}, PixelCase{-100000, 3, false}),
                         test::namedBy<PixelCase>([](const PixelCase &c) {
                             return "at " + std::to_string(c.x) + " " + std::to_string(c.y) +
                                    (c.drawn ? " drawn" : " clipped");
                         }));

// Column -1 of row 5 is element 1199, which is column 239 of row 4: it must not land there.
TEST_F(Primitives, ColumnMinusOneNeverWrapsToTheRowAbove) {
    drawRect(-1, 5, 20, 15, 0x7FE0);
    EXPECT_EQ(pixel(239, 4), 0);
    for (int y = 5; y < 20; ++y) {
        EXPECT_EQ(pixel(239, y), 0) << "row " << y;
        EXPECT_EQ(pixel(0, y), 0x7FE0) << "row " << y;
        EXPECT_EQ(pixel(18, y), 0x7FE0) << "row " << y;
        EXPECT_EQ(pixel(19, y), 0) << "row " << y;
    }
}

TEST_F(Primitives, RectangleCoversColumnsAndRowsInOrder) {
    sim::recordStores(true);
    drawRect(10, 20, 3, 2, 0x0001);
    const std::vector<std::int32_t> expected = {20 * 240 + 10, 20 * 240 + 11, 20 * 240 + 12,
                                                21 * 240 + 10, 21 * 240 + 11, 21 * 240 + 12};
    EXPECT_EQ(sim::recordedStores(), expected);
}

TEST_F(Primitives, RectangleWithNoAreaWritesNothing) {
    sim::recordStores(true);
    for (const auto &[w, h] : {std::pair{0, 5}, {5, 0}, {-3, 5}, {5, -3}, {0, 0}, {-1, -1}}) {
        drawRect(10, 10, w, h, 0x1111);
        EXPECT_TRUE(sim::recordedStores().empty()) << w << " x " << h;
    }
}

TEST_F(Primitives, OnePixelRectangleIsSetPixel) {
    for (const auto &[x, y] : {std::pair{0, 0}, {239, 159}, {17, 93}, {-1, 0}, {240, 159}}) {
        sim::recordStores(true);
        drawRect(x, y, 1, 1, 0x2222);
        // A copy: the next recordStores(true) clears what recordedStores() refers to.
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
        const auto byRect = sim::recordedStores();
        sim::recordStores(true);
        setPixel(x, y, 0x2222);
        EXPECT_EQ(byRect, sim::recordedStores()) << x << ", " << y;
    }
}

// A bubble's first erase lies wholly above the screen; its last image half on it.
TEST_F(Primitives, RectangleReachingOffTheScreenPaintsOnlyItsOnScreenPart) {
    sim::recordStores(true);
    drawRect(0, -3, 3, 3, 0x7FE0);
    EXPECT_TRUE(sim::recordedStores().empty());
    drawRect(56, -1, 3, 3, 0x7FFF);
    const std::vector<std::int32_t> expected = {56, 57, 58, 240 + 56, 240 + 57, 240 + 58};
    EXPECT_EQ(sim::recordedStores(), expected);
    drawRect(230, 150, 20, 20, 0x0003);
    EXPECT_EQ(sim::recordedStores().size(), 6u + 10u * 10u);
}

TEST_F(Primitives, FillScreenStoresEveryPixelOnceInIncreasingOrder) {
    sim::recordStores(true);
    fillScreen(0x7760);
    const auto &stores = sim::recordedStores();
    ASSERT_EQ(stores.size(), 38400u);
    for (std::size_t i = 0; i < stores.size(); ++i) {
        ASSERT_EQ(stores[i], static_cast<std::int32_t>(i));
    }
    EXPECT_TRUE(test::sameFrame(test::filled(0x7760), host::frame(), test::currentTestName()));
}

// The vertical blank begins on the store during which its cycle comes, however many cycles are
// left when a fill starts, whether or not each store is looked at (recording).
TEST_F(Primitives, TheBlankBeginsOnTheStoreThatReachesItsCycle) {
    struct Seen {
        std::uint64_t stores;
        std::uint64_t cycles;
    };
    constexpr std::uint64_t BLANK = std::uint64_t{VBLANK_FIRST_LINE} * CYCLES_PER_LINE;
    for (std::uint64_t left = 400; left < 412; ++left) {
        for (const bool recording : {false, true}) {
            sim::reset();
            sim::advance(BLANK - left);
            sim::recordStores(recording);
            Seen seen{0, 0};
            sim::setVBlankHandler(
                [](void *context) {
                    *static_cast<Seen *>(context) = {sim::pixelStores(), sim::cycles()};
                },
                &seen);
            fillScreen(0x7760);
            sim::setVBlankHandler(nullptr, nullptr);
            sim::recordStores(false);
            const std::uint64_t wanted =
                (left + sim::PIXEL_STORE_CYCLES - 1) / sim::PIXEL_STORE_CYCLES;
            EXPECT_EQ(seen.stores, wanted) << left << " cycles left, recording " << recording;
            EXPECT_EQ(seen.cycles, BLANK - left + wanted * sim::PIXEL_STORE_CYCLES)
                << left << " cycles left, recording " << recording;
        }
    }
}

// The host's trap for a store that would land outside video memory's frame buffer.
TEST(FrameBufferTrap, StoreOutsideTheScreenStopsTheProgram) {
    EXPECT_DEATH(videoBuffer[SCREEN_PIXELS] = 1, "outside the screen");
    EXPECT_DEATH(videoBuffer[-1] = 1, "outside the screen");
}

struct VBlankCase {
    u16 enteredAt;
    u16 returnsAt;
    std::uint64_t framesLater;
};

class WaitForVBlank : public Primitives, public ::testing::WithParamInterface<VBlankCase> {};

TEST_P(WaitForVBlank, ReturnsAsTheNextVerticalBlankBegins) {
    const VBlankCase c = GetParam();
    sim::skipToLine(c.enteredAt);
    const std::uint64_t frame = sim::cycles() / CYCLES_PER_FRAME;
    waitForVBlank();
    EXPECT_EQ(sim::currentLine(), c.returnsAt);
    EXPECT_EQ(sim::cycles() / CYCLES_PER_FRAME - frame, c.framesLater);
    // It returns within one register read of the line's start.
    EXPECT_LE(sim::cycles() % CYCLES_PER_LINE, 2 * sim::SCANLINE_READ_CYCLES);
}

INSTANTIATE_TEST_SUITE_P(EntryLines, WaitForVBlank,
                         ::testing::Values(VBlankCase{0, 160, 0}, VBlankCase{159, 160, 0},
                                           VBlankCase{160, 160, 0}, VBlankCase{161, 160, 1},
                                           VBlankCase{227, 160, 1}),
                         test::namedBy<VBlankCase>([](const VBlankCase &c) {
                             return "entered on line " + std::to_string(c.enteredAt);
                         }));

TEST_F(Primitives, WaitAtLine160ReturnsAtOnce) {
    sim::skipToLine(160);
    waitForVBlank();
    EXPECT_EQ(sim::scanlineReads(), 2u);
}

// The simulator makes the reads of a spinning loop in one jump; the wait must still end on the
// cycle, and after the count of reads, that one read after another would give. Entered from
// every few cycles of a whole frame, each at a different offset in its line, and from every
// cycle near the lines where the wait's loops end (159 to 160, and 227 to 0 of the next frame),
// where a read can fall exactly on a line's first cycle.
TEST_F(Primitives, WaitEndsOnTheCycleOfOneReadAfterAnother) {
    const auto lineAt = [](std::uint64_t c) { return (c / CYCLES_PER_LINE) % LINES_PER_FRAME; };
    std::vector<std::uint64_t> entries;
    for (std::uint64_t entry = 0; entry < CYCLES_PER_FRAME + 500; entry += 97) {
        entries.push_back(entry);
    }
    const std::uint64_t near = 4 * sim::SCANLINE_READ_CYCLES + 16;
    for (const std::uint64_t edge :
         {std::uint64_t{VBLANK_FIRST_LINE} * CYCLES_PER_LINE, std::uint64_t{CYCLES_PER_FRAME},
          CYCLES_PER_FRAME + std::uint64_t{VBLANK_FIRST_LINE} * CYCLES_PER_LINE}) {
        for (std::uint64_t entry = edge - near; entry <= edge + near; ++entry) {
            entries.push_back(entry);
        }
    }
    for (const std::uint64_t entry : entries) {
        sim::reset();
        sim::advance(entry);
        std::uint64_t c = entry;
        std::uint64_t reads = 0;
        const auto read = [&] {
            c += sim::SCANLINE_READ_CYCLES;
            ++reads;
            return lineAt(c);
        };
        while (read() > VBLANK_FIRST_LINE) {
        }
        while (read() < VBLANK_FIRST_LINE) {
        }
        waitForVBlank();
        ASSERT_EQ(sim::cycles(), c) << "entered on cycle " << entry;
        ASSERT_EQ(sim::scanlineReads(), reads) << "entered on cycle " << entry;
        ASSERT_EQ(sim::vblanks(),
                  (c + CYCLES_PER_FRAME - 160 * CYCLES_PER_LINE) / CYCLES_PER_FRAME);
    }
}

// A key read or a pixel store between two reads breaks a run of reads: the next read is one
// read's cycles later, whatever the reads before it saw.
TEST_F(Primitives, AnAccessBetweenReadsEndsTheJump) {
    const auto between = {+[] { (void)static_cast<u16>(KEYINPUT); }, +[] { videoBuffer[0] = 1; }};
    for (auto access : between) {
        // Each access after two reads of their own, from a fresh console.
        sim::reset();
        sim::skipToLine(10);
        (void)static_cast<u16>(VCOUNT);
        (void)static_cast<u16>(VCOUNT);
        access();
        const std::uint64_t before = sim::cycles();
        (void)static_cast<u16>(VCOUNT);
        EXPECT_EQ(sim::cycles() - before, sim::SCANLINE_READ_CYCLES);
    }
}

// Exact register values: 160 ends the first loop, anything from 160 up ends the second.
TEST_F(Primitives, WaitReadsTheCounterUntilItLeavesAndReentersTheBlank) {
    const std::vector<std::pair<std::vector<u16>, std::uint64_t>> scripts = {
        {{160, 160}, 2},
        {{161, 200, 227, 0, 100, 159, 160}, 7},
        {{0, 227}, 2},
        {{161, 160, 161}, 3},
        {{5, 159, 159, 200}, 4}};
    for (const auto &[values, reads] : scripts) {
        sim::reset();
        sim::scriptScanlines(values);
        waitForVBlank();
        EXPECT_EQ(sim::scanlineReads(), reads) << "script of " << values.size();
    }
}

struct CollisionCase {
    s32 x1, y1, w1, h1, x2, y2, w2, h2;
    s32 expected;
};

class Collision : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(Collision, NeedsTwoSharedColumnsAndRowsWhicheverComesFirst) {
    const CollisionCase c = GetParam();
    EXPECT_EQ(collision(c.x1, c.y1, c.w1, c.h1, c.x2, c.y2, c.w2, c.h2), c.expected);
    EXPECT_EQ(collision(c.x2, c.y2, c.w2, c.h2, c.x1, c.y1, c.w1, c.h1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, Collision,
    ::testing::Values(
        // A big fish against the player: shares only column 40 at 21, only column 54 at 54.
        CollisionCase{40, 80, 15, 10, 21, 80, 20, 15, 0},
        CollisionCase{40, 80, 15, 10, 22, 80, 20, 15, 1},
        CollisionCase{40, 80, 15, 10, 53, 80, 20, 15, 1},
        CollisionCase{40, 80, 15, 10, 54, 80, 20, 15, 0},
        // Side by side, one above the other, one shared row.
        CollisionCase{0, 0, 10, 10, 10, 0, 10, 10, 0},
        CollisionCase{0, 0, 10, 10, 0, 10, 10, 10, 0}, CollisionCase{0, 0, 10, 10, 0, 9, 10, 10, 0},
        CollisionCase{0, 0, 10, 10, 0, 8, 10, 10, 1},
        // Equal rectangles.
        CollisionCase{5, 5, 2, 2, 5, 5, 2, 2, 1}, CollisionCase{5, 5, 1, 1, 5, 5, 1, 1, 0},
        // A fish gone off the left edge.
        CollisionCase{40, 80, 15, 10, -1, 80, 20, 15, 0},
        CollisionCase{0, 0, 5, 5, -3, 0, 5, 5, 1}),
    test::namedBy<CollisionCase>([](const CollisionCase &c) {
        return std::to_string(c.x1) + " " + std::to_string(c.y1) + " against " +
               std::to_string(c.x2) + " " + std::to_string(c.y2) +
               (c.expected != 0 ? " touch" : " apart");
    }));

TEST(NewlyPressed, OnlyOnTheSampleThatFirstShowsTheKeyDown) {
    EXPECT_TRUE(newlyPressed(KEY_A, 0x03FF, 0x03FE));
    EXPECT_FALSE(newlyPressed(KEY_A, 0x03FE, 0x03FE));     // still held
    EXPECT_FALSE(newlyPressed(KEY_A, 0x03FE, 0x03FF));     // released
    EXPECT_FALSE(newlyPressed(KEY_A, 0x03FF, 0x03FF));     // up
    EXPECT_FALSE(newlyPressed(KEY_START, 0x0000, 0x0000)); // power-on: every key looks held
    EXPECT_TRUE(newlyPressed(KEY_B, 0x03FF, 0x03FD));
    EXPECT_FALSE(newlyPressed(KEY_A, 0x03FF, 0x03FD)); // a different key
}

} // namespace
