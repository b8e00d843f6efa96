// The living world: bubbles, big fish, small fish, lives and their icons, and the random draws.
#include "drawing/myLib.h"
#include "main.h"
#include "tests/support.h"
#include "world/game.h"

#include <cstdlib>

namespace {

using test::Paint;

class World : public ::testing::Test {
  protected:
    void SetUp() override {
        host::powerOn();
        std::srand(1234);
        initGame();
        fillScreen(test::WATER);
        sim::holdKeys(0);
    }

    static u16 pixel(int x, int y) { return sim::frameBuffer()[y * SCREEN_WIDTH + x]; }

    // Every object out of play and idle, so a test can bring in just the ones it needs.
    static void emptyTheSea() {
        for (Entity *kind : {bubbles + 0, bubbles + 1, bubbles + 2, bfishes + 0, bfishes + 1,
                             sfishes + 0, sfishes + 1}) {
            kind->active = 0;
            kind->erased = 1;
        }
    }

    // A fresh A press for the next update: up in the previous sample, down in this one.
    static void pressA() {
        oldButtons = KEYS_ALL;
        buttons = static_cast<u16>(KEYS_ALL & ~KEY_A);
    }
    static void holdA() {
        oldButtons = static_cast<u16>(KEYS_ALL & ~KEY_A);
        buttons = oldButtons;
    }

    static void placeFish(Entity &fish, s32 col, s32 row) {
        fish.active = 1;
        fish.erased = 0;
        fish.col = fish.oldCol = col;
        fish.row = fish.oldRow = row;
    }

    static host::Frame iconsFor(s32 count) {
        host::Frame frame = test::filled(test::WATER);
        for (int k = 1; k <= count && k <= 4; ++k) {
            test::paintLifeIcon(frame, k, test::ORANGE);
        }
        return frame;
    }

    static void showIcons(s32 count) {
        fillScreen(test::WATER);
        const auto icons = {drawFirstLife, drawSecondLife, drawThirdLife, drawFourthLife};
        int k = 1;
        for (auto draw : icons) {
            if (k++ <= count) {
                draw(test::ORANGE);
            }
        }
    }
};

// --- random draws ---------------------------------------------------------------------------

// With seed 777 the console's generator gives 280894845, 578303972, 823502548, 152941309,
// 1129789657, 1282245480, 291625853, 1453804154, 643067600 and 1576961100, then 1313131247:
// the delays take the first two (% 100 + 70), the big fish the next four (% 130 + 10 for a
// column, % 110 + 10 for a row), the small fish the last four (% 100 + 20 for their rows), and
// the bubbles none.
TEST_F(World, ANewGameDrawsTenNumbersInItsFixedOrder) {
    std::srand(777);
    initGame();
    EXPECT_EQ(player.bfishDelay, 115);
    EXPECT_EQ(player.sfishDelay, 142);
    EXPECT_EQ(bfishes[0].col, 138);
    EXPECT_EQ(bfishes[0].row, 69);
    EXPECT_EQ(bfishes[1].col, 97);
    EXPECT_EQ(bfishes[1].row, 20);
    EXPECT_EQ(sfishes[0].col, 113);
    EXPECT_EQ(sfishes[0].row, 74);
    EXPECT_EQ(sfishes[1].col, 120);
    EXPECT_EQ(sfishes[1].row, 20);
    EXPECT_EQ(std::rand(), 1313131247); // the bubbles drew nothing
    EXPECT_EQ(lives, 3);
    for (const Entity &fish : bfishes) {
        EXPECT_EQ(fish.oldCol, fish.col);
        EXPECT_EQ(fish.oldRow, fish.row);
        EXPECT_EQ(fish.velocity, -1);
        EXPECT_EQ(fish.active, 1);
        EXPECT_EQ(fish.erased, 0);
    }
}

// A spawn with a free record draws its row first, then the timer draws the next delay; with no
// free record only the delay is drawn.
TEST_F(World, FishSpawnsDrawTheirRowBeforeTheNextDelay) {
    player.bfishTimer = player.bfishDelay = 50;
    player.sfishTimer = 0;
    player.sfishDelay = 1000;
    bfishes[1].active = 0;
    std::srand(99);
    const int row = std::rand();
    const int delay = std::rand();
    std::srand(99);
    updatePlayer();
    EXPECT_EQ(bfishes[1].active, 1);
    EXPECT_EQ(bfishes[1].col, 210); // it moves in its own update, not in the player's
    EXPECT_EQ(bfishes[1].row, row % 110);
    EXPECT_EQ(player.bfishDelay, delay % 100);
    EXPECT_EQ(player.bfishTimer, 1);

    // Both records in play: the spawn changes nothing and draws nothing.
    player.bfishTimer = player.bfishDelay;
    std::srand(99);
    const Entity before[2] = {bfishes[0], bfishes[1]};
    updatePlayer();
    EXPECT_EQ(player.bfishDelay, row % 100);
    EXPECT_EQ(bfishes[0].row, before[0].row);
    EXPECT_EQ(bfishes[1].row, before[1].row);
}

TEST_F(World, BothFishTimersCanFireInOneStepBigFishFirst) {
    emptyTheSea();
    player.bfishTimer = player.bfishDelay = 0;
    player.sfishTimer = player.sfishDelay = 0;
    std::srand(5);
    int r[4];
    for (int &value : r) {
        value = std::rand();
    }
    std::srand(5);
    updatePlayer();
    EXPECT_EQ(bfishes[0].row, r[0] % 110);
    EXPECT_EQ(player.bfishDelay, r[1] % 100);
    EXPECT_EQ(sfishes[0].row, r[2] % 110 + 10);
    EXPECT_EQ(sfishes[0].col, 220);
    EXPECT_EQ(player.sfishDelay, r[3] % 100);
}

// --- bubbles ----------------------------------------------------------------------------------

TEST_F(World, BubblesTakeTheFirstFreeRecordAtMostThree) {
    emptyTheSea();
    player.row = 70;
    spawnBubbles();
    EXPECT_EQ(bubbles[0].active, 1);
    EXPECT_EQ(bubbles[0].row, 74);
    EXPECT_EQ(bubbles[0].col, 56);
    EXPECT_EQ(bubbles[0].erased, 0);
    spawnBubbles();
    spawnBubbles();
    EXPECT_EQ(bubbles[2].active, 1);
    const Entity third = bubbles[2];
    player.row = 10;
    spawnBubbles(); // all three in play
    EXPECT_EQ(bubbles[2].row, third.row);
    bubbles[1].active = 0;
    spawnBubbles();
    EXPECT_EQ(bubbles[1].row, 14);
}

TEST_F(World, ABubbleRisesToRowMinusOneAndLeavesWithoutMoving) {
    emptyTheSea();
    Entity &bubble = bubbles[0];
    bubble.active = 1;
    bubble.row = 1;
    updateBubble(bubble);
    EXPECT_EQ(bubble.row, 0);
    updateBubble(bubble);
    EXPECT_EQ(bubble.row, -1);
    EXPECT_EQ(bubble.active, 1);
    updateBubble(bubble);
    EXPECT_EQ(bubble.row, -1);
    EXPECT_EQ(bubble.active, 0);
}

// Its last image shows rows 0 and 1 only; the erase after it leaves play clears them.
TEST_F(World, TheBubblesLastImageAndItsEraseStayOnTheScreen) {
    emptyTheSea();
    Entity &bubble = bubbles[0];
    bubble.active = 1;
    bubble.erased = 0;
    bubble.col = bubble.oldCol = 56;
    bubble.row = bubble.oldRow = 0;
    sim::recordStores(true);
    updateBubble(bubble);
    drawBubble(bubble);
    host::Frame expected = test::filled(test::WATER);
    test::paintBubble(expected, 56, -1);
    EXPECT_TRUE(test::sameFrame(expected, host::frame(), test::currentTestName() + "-last"));
    updateBubble(bubble);
    drawBubble(bubble);
    EXPECT_EQ(bubble.erased, 1);
    EXPECT_TRUE(test::sameFrame(test::filled(test::WATER), host::frame(), test::currentTestName()));
    for (std::int32_t index : sim::recordedStores()) {
        EXPECT_GE(index, 0);
    }
    const auto stores = sim::recordedStores().size();
    drawBubble(bubble); // idle: paints nothing
    EXPECT_EQ(sim::recordedStores().size(), stores);
}

// Spawned in the update before a drawing pass, a bubble is first seen at the player's row + 3.
TEST_F(World, ABubbleSpawnedInPlayIsFirstDrawnThreeRowsBelowThePlayersTop) {
    emptyTheSea();
    player.row = 100;
    player.bubbleTimer = 30;
    updateGame();
    EXPECT_EQ(bubbles[0].row, 103);
    EXPECT_EQ(bubbles[0].col, 56);
}

// A bubble never taken into play this game was left at row -3, column 0: its first erase after a
// spawn is wholly off the screen.
TEST_F(World, TheFirstEraseOfAFreshBubbleIsAboveTheScreen) {
    emptyTheSea();
    bubbles[1].oldRow = bubbles[1].row = -3;
    bubbles[1].oldCol = bubbles[1].col = 0;
    bubbles[0].active = 1;
    spawnBubbles();
    ASSERT_EQ(bubbles[1].active, 1);
    sim::recordStores(true);
    drawBubble(bubbles[1]);
    ASSERT_EQ(sim::recordedStores().size(), 9u); // only the new square
    EXPECT_EQ(sim::recordedStores().front(), (player.row + 4) * 240 + 56);
}

// Standing at row 85 or lower, the fourth try at step 91 finds all three bubbles in play.
TEST_F(World, TheFourthBubbleIsLostWhenThePlayerStaysLow) {
    for (const auto &[row, lost] : {std::pair{85, true}, {150, true}, {84, false}, {10, false}}) {
        host::powerOn();
        std::srand(1);
        initGame();
        player.row = player.oldRow = row;
        emptyTheSea();
        int spawned = 0;
        for (int step = 1; step <= 91; ++step) {
            bool freeBefore = false;
            for (const Entity &bubble : bubbles) {
                freeBefore = freeBefore || bubble.active == 0;
            }
            const bool tries = player.bubbleTimer > 29;
            updatePlayer();
            for (Entity &bubble : bubbles) {
                updateBubble(bubble);
            }
            spawned += tries && freeBefore;
        }
        EXPECT_EQ(spawned, lost ? 3 : 4) << "player at row " << row;
    }
}

TEST_F(World, ErasedFlagsOutliveANewGame) {
    bubbles[0].erased = 1;
    bubbles[1].erased = 0;
    bubbles[2].erased = 1;
    initBubbles();
    EXPECT_EQ(bubbles[0].erased, 1);
    EXPECT_EQ(bubbles[1].erased, 0);
    EXPECT_EQ(bubbles[2].erased, 1);
    EXPECT_EQ(bubbles[1].oldRow, 80);
    EXPECT_EQ(bubbles[1].oldCol, 40);
    EXPECT_EQ(bubbles[1].row, -3);
}

// --- big fish -------------------------------------------------------------------------------

// Where a fish touches the player, swept over columns and row offsets around the player: a big
// fish costs a life, a small one is eaten by a press of A. Both sweeps run the fish's own update
// after its one-column move, so they pin the rectangle test and the sizes together.
struct TouchSweep {
    const char *kind;
    Entity *fish;
    void (*update)(Entity &);
    bool pressA;
    s32 firstCol, lastCol; // the touching columns, after the move
    s32 firstRow, lastRow; // the touching rows, from the player's
    s32 livesAfter;        // from 3
};

void PrintTo(const TouchSweep &sweep, std::ostream *out) {
    *out << sweep.kind;
}

class Touches : public World, public ::testing::WithParamInterface<TouchSweep> {};

TEST_P(Touches, ForExactlyTheColumnsAndRowsOfTheOverlap) {
    const TouchSweep c = GetParam();
    for (s32 col = c.firstCol - 7; col <= c.lastCol + 7; ++col) {
        for (s32 dy = c.firstRow - 7; dy <= c.lastRow + 7; ++dy) {
            host::powerOn();
            std::srand(3);
            initGame();
            emptyTheSea();
            placeFish(*c.fish, col + 1, player.row + dy); // it moves one column first
            if (c.pressA) {
                pressA();
            }
            c.update(*c.fish);
            const bool touch =
                col >= c.firstCol && col <= c.lastCol && dy >= c.firstRow && dy <= c.lastRow;
            ASSERT_EQ(lives, touch ? c.livesAfter : 3) << "column " << col << ", row offset " << dy;
            ASSERT_EQ(c.fish->active, touch ? 0 : 1) << "column " << col << ", row offset " << dy;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Touches,
    ::testing::Values(TouchSweep{"BigFishColumns22To53RowsMinus13To8", &bfishes[0], updateBfish,
                                 false, 22, 53, -13, 8, 2},
                      TouchSweep{"SmallFishColumns34To53RowsMinus3To8", &sfishes[0], updateSfish,
                                 true, 34, 53, -3, 8, 4}),
    [](const ::testing::TestParamInfo<TouchSweep> &info) { return std::string(info.param.kind); });

struct IconCase {
    s32 lives;
    s32 iconsAfter; // the icons left showing
};

class BigFishTouch : public World, public ::testing::WithParamInterface<IconCase> {};

// With all four icons showing, only the icon of the count is erased; with the icons of the count
// showing, as in play, the icons left are those of the new count.
TEST_P(BigFishTouch, ErasesTheIconOfTheCurrentCount) {
    const IconCase c = GetParam();
    emptyTheSea();
    showIcons(4);
    lives = c.lives;
    placeFish(bfishes[0], 41, player.row);
    updateBfish(bfishes[0]);
    EXPECT_EQ(lives, c.lives - 1);
    host::Frame expected = iconsFor(4);
    if (c.lives >= 1 && c.lives <= 4) {
        test::paintLifeIcon(expected, c.lives, test::WATER);
    }
    EXPECT_TRUE(test::sameFrame(expected, host::frame(), test::currentTestName() + "-four"));

    showIcons(c.lives);
    lives = c.lives;
    placeFish(bfishes[0], 41, player.row);
    updateBfish(bfishes[0]);
    EXPECT_TRUE(test::sameFrame(iconsFor(c.iconsAfter), host::frame(), test::currentTestName()));
}

INSTANTIATE_TEST_SUITE_P(Counts, BigFishTouch,
                         ::testing::Values(IconCase{4, 3}, IconCase{3, 2}, IconCase{2, 1},
                                           IconCase{1, 0}, IconCase{0, 0}, IconCase{5, 4}),
                         test::namedBy<IconCase>([](const IconCase &c) {
                             return "lives " + std::to_string(c.lives);
                         }));

TEST_F(World, TwoBigFishInOneStepAreTakenInRecordOrder) {
    for (const auto &[from, to] : {std::pair{3, 1}, {2, 0}, {1, -1}}) {
        emptyTheSea();
        showIcons(from);
        lives = from;
        placeFish(bfishes[0], 41, player.row);
        placeFish(bfishes[1], 45, player.row + 2);
        updateBfish(bfishes[0]);
        updateBfish(bfishes[1]);
        EXPECT_EQ(lives, to);
        EXPECT_TRUE(test::sameFrame(iconsFor(to), host::frame(),
                                    test::currentTestName() + "-" + std::to_string(from)));
    }
}

// Big fish and small fish, for the rules both kinds share.
struct FishKind {
    const char *name;
    Entity *records;
    void (*update)(Entity &);
    void (*draw)(Entity &);
    void (*spawn)();
    void (*paint)(host::Frame &, int, int, Paint);
};

const FishKind BIG_FISH{"big", bfishes, updateBfish, drawBfish, spawnBfish, test::paintBigFish};
const FishKind SMALL_FISH{"small",   sfishes,    updateSfish,
                          drawSfish, spawnSfish, test::paintSmallFish};

class EachFish : public World, public ::testing::WithParamInterface<FishKind> {
  protected:
    std::string pictureName(const std::string &what) const {
        return test::currentTestName() + "-" + GetParam().name + "-" + what;
    }
};

std::string fishName(const ::testing::TestParamInfo<FishKind> &info) {
    return info.param.name;
}

void PrintTo(const FishKind &kind, std::ostream *out) {
    *out << kind.name << " fish";
}

// At column 1 it is drawn at 0, then leaves play moving to -1: the erase is at column 0, and the
// record keeps column -1 as its last position.
TEST_P(EachFish, LeavesAtTheLeftEdge) {
    const FishKind kind = GetParam();
    emptyTheSea();
    player.row = 140;
    Entity &fish = kind.records[0];
    placeFish(fish, 2, 10);
    kind.update(fish);
    kind.draw(fish);
    EXPECT_EQ(fish.col, 1);
    kind.update(fish);
    kind.draw(fish);
    EXPECT_EQ(fish.active, 1);
    host::Frame expected = test::filled(test::WATER);
    kind.paint(expected, 0, 10, Paint::Image);
    EXPECT_TRUE(test::sameFrame(expected, host::frame(), pictureName("at-0")));
    kind.update(fish);
    EXPECT_EQ(fish.active, 0);
    EXPECT_EQ(fish.col, -1);
    kind.draw(fish);
    EXPECT_EQ(fish.erased, 1);
    EXPECT_EQ(fish.oldCol, -1);
    EXPECT_TRUE(test::sameFrame(test::filled(test::WATER), host::frame(), pictureName("gone")));
}

// Out of play, a fish's last position is still written down at every draw, so the first erase
// after a respawn lies where it left: for one that left at the edge, from column -1, cut at the
// screen (never column 239 of the row above).
TEST_P(EachFish, TheFirstEraseAfterARespawnIsWhereItLeft) {
    const FishKind kind = GetParam();
    emptyTheSea();
    player.row = 140;
    Entity &fish = kind.records[0];
    placeFish(fish, 1, 30);
    for (int step = 0; step < 3; ++step) { // drawn at 0, then out of play at -1 and erased
        kind.update(fish);
        kind.draw(fish);
    }
    ASSERT_EQ(fish.active, 0);
    fillScreen(0x1234);
    kind.spawn();
    kind.update(fish);
    sim::recordStores(true);
    kind.draw(fish);
    for (std::int32_t index : sim::recordedStores()) {
        ASSERT_GE(index, 0);
    }
    host::Frame expected = test::filled(0x1234);
    kind.paint(expected, -1, 30, Paint::Erase);
    kind.paint(expected, fish.col, fish.row, Paint::Image);
    EXPECT_TRUE(test::sameFrame(expected, host::frame(), pictureName("respawn")));
}

// Whether it came into play with the game or by a spawn onto an idle record, a fish's last image
// is erased when it leaves play.
TEST_P(EachFish, LeavingPlayErasesTheLastImageWhereverItCameFrom) {
    const FishKind kind = GetParam();
    for (const bool spawned : {false, true}) {
        SetUp();
        emptyTheSea();
        Entity &fish = kind.records[0];
        if (spawned) {
            kind.spawn();
        } else {
            std::srand(1);
            initGame();
            kind.records[1].active = 0;
        }
        ASSERT_EQ(fish.active, 1);
        fish.oldCol = fish.col;
        fish.oldRow = fish.row;
        kind.draw(fish);
        fish.active = 0; // as it does when it swims off, touches or is eaten
        kind.draw(fish);
        EXPECT_TRUE(test::sameFrame(test::filled(test::WATER), host::frame(),
                                    pictureName(spawned ? "spawned" : "first")));
    }
}

// With every record in play a spawn takes nothing and draws no number: the next delay is drawn
// from the first number of the stream.
TEST_P(EachFish, ASpawnWithEveryRecordInPlayDrawsNoNumber) {
    const FishKind kind = GetParam();
    const bool big = kind.records == bfishes;
    player.bfishTimer = big ? 50 : 0;
    player.bfishDelay = big ? 50 : 1000;
    player.sfishTimer = big ? 0 : 50;
    player.sfishDelay = big ? 1000 : 50;
    kind.records[0].active = kind.records[1].active = 1;
    const Entity before[2] = {kind.records[0], kind.records[1]};
    std::srand(99);
    const int first = std::rand();
    std::srand(99);
    updatePlayer();
    EXPECT_EQ(big ? player.bfishDelay : player.sfishDelay, first % 100);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(kind.records[i].row, before[i].row);
        EXPECT_EQ(kind.records[i].col, before[i].col);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EachFish, ::testing::Values(BIG_FISH, SMALL_FISH), fishName);

// Later objects paint over earlier ones: the player, then the bubbles, the big fish and the small
// fish. Here a bubble lies inside a big fish, which covers it, and a small fish that moved left
// over the big fish's tail: its erase cuts water into the big fish, its picture lies on top.
TEST_F(World, LaterObjectsPaintOverEarlierOnesErasesIncluded) {
    emptyTheSea();
    placeFish(bubbles[0], 106, 60);
    placeFish(bfishes[0], 100, 50);
    placeFish(sfishes[0], 112, 58);
    sfishes[0].oldCol = 113;
    drawGame();
    host::Frame expected = test::filled(test::WATER);
    test::paintPlayer(expected, 40, 80);
    test::paintBubble(expected, 106, 60, Paint::Erase);
    test::paintBubble(expected, 106, 60);
    test::paintBigFish(expected, 100, 50, Paint::Erase);
    test::paintBigFish(expected, 100, 50);
    test::paintSmallFish(expected, 113, 58, Paint::Erase);
    test::paintSmallFish(expected, 112, 58);
    EXPECT_TRUE(test::sameFrame(expected, host::frame(), test::currentTestName()));
}

// Respawned after leaving at the edge, its first erase starts at column -1 and paints only the
// columns on the screen, never column 239 of the row above.
TEST_F(World, TheEraseAfterARespawnFromTheEdgeIsCutAtTheScreen) {
    emptyTheSea();
    fillScreen(0x1234);
    Entity &fish = bfishes[0];
    fish.active = 0;
    fish.erased = 1;
    fish.col = fish.oldCol = -1;
    fish.row = fish.oldRow = 30;
    player.bfishTimer = player.bfishDelay = 100;
    updatePlayer();
    updateBfish(fish);
    sim::recordStores(true);
    drawBfish(fish);
    for (std::int32_t index : sim::recordedStores()) {
        ASSERT_GE(index, 0);
    }
    for (int y = 29; y <= 45; ++y) {
        EXPECT_EQ(pixel(239, y), 0x1234) << "row " << y;
    }
    host::Frame expected = test::filled(0x1234);
    test::paintBigFish(expected, -1, 30, Paint::Erase);
    test::paintBigFish(expected, fish.col, fish.row);
    EXPECT_TRUE(test::sameFrame(expected, host::frame(), test::currentTestName()));
}

// The picture and its erase cover the same 312 pixels.
TEST_F(World, BigFishPictureAndEraseMatch) {
    emptyTheSea();
    Entity &fish = bfishes[0];
    placeFish(fish, 100, 50);
    sim::recordStores(true);
    drawBfish(fish);
    host::Frame expected = test::filled(test::WATER);
    test::paintBigFish(expected, 100, 50);
    EXPECT_TRUE(test::sameFrame(expected, host::frame(), test::currentTestName()));
    fish.col = 99;
    drawBfish(fish);
    expected = test::filled(test::WATER);
    test::paintBigFish(expected, 99, 50);
    EXPECT_TRUE(test::sameFrame(expected, host::frame(), test::currentTestName() + "-moved"));
}

// --- small fish -----------------------------------------------------------------------------

TEST_F(World, HoldingADoesNotEat) {
    emptyTheSea();
    placeFish(sfishes[0], 45, player.row);
    holdA();
    updateSfish(sfishes[0]);
    EXPECT_EQ(lives, 3);
    EXPECT_EQ(sfishes[0].active, 1);
    oldButtons = buttons = KEYS_ALL;
    updateSfish(sfishes[0]);
    EXPECT_EQ(lives, 3);
    pressA();
    updateSfish(sfishes[0]);
    EXPECT_EQ(lives, 4);
    EXPECT_EQ(sfishes[0].active, 0);
}

class SmallFishEaten : public World, public ::testing::WithParamInterface<IconCase> {};

// The icon of the new count is painted, counts 1 to 4; none for 5 and beyond.
TEST_P(SmallFishEaten, PaintsTheIconOfTheNewCount) {
    const IconCase c = GetParam();
    emptyTheSea();
    showIcons(c.lives);
    lives = c.lives;
    placeFish(sfishes[0], 45, player.row);
    pressA();
    updateSfish(sfishes[0]);
    EXPECT_EQ(lives, c.lives + 1);
    EXPECT_TRUE(test::sameFrame(iconsFor(c.iconsAfter), host::frame(), test::currentTestName()));
}

INSTANTIATE_TEST_SUITE_P(Counts, SmallFishEaten,
                         ::testing::Values(IconCase{0, 1}, IconCase{1, 2}, IconCase{2, 3},
                                           IconCase{3, 4}, IconCase{4, 4}, IconCase{5, 4}),
                         test::namedBy<IconCase>([](const IconCase &c) {
                             return "lives " + std::to_string(c.lives);
                         }));

// Big fish take the count to 0 and a small fish brings it back in the same step: icon 1 shows.
TEST_F(World, ALifeRegainedFromZeroShowsItsIcon) {
    emptyTheSea();
    showIcons(1);
    lives = 1;
    placeFish(bfishes[0], 41, player.row);
    placeFish(sfishes[0], 45, player.row);
    pressA();
    updateGame();
    EXPECT_EQ(lives, 1);
    EXPECT_TRUE(test::sameFrame(iconsFor(1), host::frame(), test::currentTestName()));
}

TEST_F(World, TwoSmallFishInOneStepAreTakenInRecordOrder) {
    for (const auto &[from, to] : {std::pair{2, 4}, {3, 5}, {4, 6}}) {
        emptyTheSea();
        showIcons(from);
        lives = from;
        placeFish(sfishes[0], 41, player.row);
        placeFish(sfishes[1], 45, player.row + 2);
        pressA();
        updateSfish(sfishes[0]);
        updateSfish(sfishes[1]);
        EXPECT_EQ(lives, to);
        EXPECT_TRUE(test::sameFrame(iconsFor(to), host::frame(),
                                    test::currentTestName() + "-" + std::to_string(from)));
    }
}

TEST_F(World, SmallFishSpawnAtColumn220AndFirstShowAt219) {
    emptyTheSea();
    sfishes[0].oldCol = 150;
    sfishes[0].oldRow = 130;
    player.sfishTimer = player.sfishDelay = 10;
    updateGame(); // the bubble timer fires too: bubble 0 rises from the player's mouth
    EXPECT_EQ(sfishes[0].col, 219);
    EXPECT_GE(sfishes[0].row, 10);
    EXPECT_LE(sfishes[0].row, 119);
    drawGame();
    host::Frame expected = test::filled(test::WATER);
    test::paintPlayer(expected, 40, 80);
    test::paintBubble(expected, 40, 80, Paint::Erase);
    test::paintBubble(expected, 56, 83);
    test::paintSmallFish(expected, 219, sfishes[0].row);
    EXPECT_TRUE(test::sameFrame(expected, host::frame(), test::currentTestName()));
}

TEST_F(World, SmallFishPictureAndEraseMatch) {
    emptyTheSea();
    placeFish(sfishes[1], 120, 40);
    drawSfish(sfishes[1]);
    host::Frame expected = test::filled(test::WATER);
    test::paintSmallFish(expected, 120, 40);
    EXPECT_TRUE(test::sameFrame(expected, host::frame(), test::currentTestName()));
    sfishes[1].active = 0;
    drawSfish(sfishes[1]);
    EXPECT_TRUE(test::sameFrame(test::filled(test::WATER), host::frame(),
                                test::currentTestName() + "-gone"));
    EXPECT_EQ(sfishes[1].erased, 1);
}

// --- the end of a game ----------------------------------------------------------------------

struct EndCase {
    s32 lives;
    bool pressB;
    s32 state;
};

class EndOfGame : public ::testing::TestWithParam<EndCase> {};

// Counts past 0 or 5 end the game as well; B in the same frame always ends on the lose screen.
TEST_P(EndOfGame, AfterTheDrawingPass) {
    const EndCase c = GetParam();
    test::beginGame();
    test::passWith(0);
    ASSERT_EQ(state, GAME);
    // Out of the way: nothing may touch the player in the frame under test.
    for (Entity &fish : bfishes) {
        fish.active = 0;
    }
    for (Entity &fish : sfishes) {
        fish.active = 0;
    }
    player.bfishDelay = player.sfishDelay = 1000;
    lives = c.lives;
    test::passWith(c.pressB ? KEY_B : 0);
    EXPECT_EQ(state, c.state);
    const host::Frame expected = c.state == LOSE  ? test::loseScreen()
                                 : c.state == WIN ? test::winScreen()
                                                  : host::frame();
    EXPECT_TRUE(test::sameFrame(expected, host::frame(), test::currentTestName()));
}

INSTANTIATE_TEST_SUITE_P(Counts, EndOfGame,
                         ::testing::Values(EndCase{0, false, LOSE}, EndCase{-1, false, LOSE},
                                           EndCase{5, false, WIN}, EndCase{6, false, WIN},
                                           EndCase{1, false, GAME}, EndCase{4, false, GAME},
                                           EndCase{5, true, LOSE}, EndCase{0, true, LOSE},
                                           EndCase{3, true, LOSE}, EndCase{6, true, LOSE},
                                           EndCase{-1, true, LOSE}, EndCase{2, false, GAME}),
                         test::namedBy<EndCase>([](const EndCase &c) {
                             return "lives " + std::to_string(c.lives) + (c.pressB ? " and B" : "");
                         }));

} // namespace
