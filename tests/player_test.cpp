// The player fish: movement, its picture and the spawn timers' rhythm.
#include "drawing/myLib.h"
#include "main.h"
#include "tests/support.h"
#include "world/game.h"

#include <cstdlib>

namespace {

class Player : public ::testing::Test {
  protected:
    void SetUp() override {
        host::powerOn();
        std::srand(5);
        initGame();
    }
};

struct MoveCase {
    s32 row;
    u16 held;
    s32 after;
};

class PlayerMove : public Player, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(PlayerMove, OneRowPerStepWithinTheScreen) {
    const MoveCase c = GetParam();
    player.row = c.row;
    sim::holdKeys(c.held);
    updatePlayer();
    EXPECT_EQ(player.row, c.after);
    EXPECT_EQ(player.col, 40);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PlayerMove,
    ::testing::Values(MoveCase{80, 0, 80}, MoveCase{80, KEY_UP, 79}, MoveCase{80, KEY_DOWN, 81},
                      MoveCase{80, KEY_UP | KEY_DOWN, 79}, MoveCase{0, KEY_UP, 0},
                      MoveCase{0, KEY_UP | KEY_DOWN, 1}, MoveCase{1, KEY_UP | KEY_DOWN, 0},
                      MoveCase{150, KEY_DOWN, 150}, MoveCase{149, KEY_DOWN, 150},
                      MoveCase{150, KEY_UP, 149}, MoveCase{150, KEY_UP | KEY_DOWN, 149},
                      MoveCase{0, KEY_DOWN, 1}, MoveCase{80, KEY_A | KEY_B | KEY_START, 80}),
    test::namedBy<MoveCase>([](const MoveCase &c) {
        return "row " + std::to_string(c.row) + " keys " + std::to_string(c.held) + " to " +
               std::to_string(c.after);
    }));

TEST_F(Player, UpAndDownTogetherAtTheTopBounceBetweenRowsZeroAndOne) {
    player.row = 0;
    sim::holdKeys(KEY_UP | KEY_DOWN);
    const s32 expected[] = {1, 0, 1, 0};
    for (s32 row : expected) {
        updatePlayer();
        EXPECT_EQ(player.row, row);
    }
}

TEST_F(Player, ReachesTheTopIn80StepsAndTheBottomIn70) {
    sim::holdKeys(KEY_UP);
    for (int i = 0; i < 79; ++i) {
        updatePlayer();
    }
    EXPECT_EQ(player.row, 1);
    updatePlayer();
    EXPECT_EQ(player.row, 0);
    player.row = 80;
    sim::holdKeys(KEY_DOWN);
    for (int i = 0; i < 69; ++i) {
        updatePlayer();
    }
    EXPECT_EQ(player.row, 149);
    updatePlayer();
    EXPECT_EQ(player.row, 150);
}

// The key register is read at each test, not taken from the loop's sample.
TEST_F(Player, MovementReadsTheKeyRegisterItself) {
    buttons = static_cast<u16>(KEYS_ALL & ~KEY_UP);
    oldButtons = buttons;
    sim::holdKeys(KEY_DOWN);
    updatePlayer();
    EXPECT_EQ(player.row, 81);
}

// A new game's player is painted at column 40, row 80, swims one row a frame, and blows its first
// bubble in the first update.
TEST_F(Player, ANewGameStartsAtColumn40Row80AndBlowsABubbleAtOnce) {
    fillScreen(test::WATER);
    drawPlayer();
    host::Frame picture = test::filled(test::WATER);
    test::paintPlayer(picture, 40, 80);
    EXPECT_TRUE(test::sameFrame(picture, host::frame(), test::currentTestName()));
    sim::holdKeys(KEY_DOWN);
    for (Entity &bubble : bubbles) {
        bubble.active = 0;
    }
    updatePlayer();
    EXPECT_EQ(player.row, 81);
    EXPECT_EQ(bubbles[0].active, 1);
    EXPECT_EQ(bubbles[0].row, 85);
}

// The fish timers start at 40, so a new game's first spawns of each kind come in update
// delay - 39, with delays of 70 to 169.
TEST_F(Player, TheFirstFishComeFortyUpdatesEarlyOnTheirDelays) {
    for (Entity *fish : {bfishes + 0, bfishes + 1, sfishes + 0, sfishes + 1}) {
        fish->active = 0;
    }
    const s32 bigDelay = player.bfishDelay;
    const s32 smallDelay = player.sfishDelay;
    for (const s32 delay : {bigDelay, smallDelay}) {
        EXPECT_GE(delay, 70);
        EXPECT_LE(delay, 169);
    }
    int bigAt = 0;
    int smallAt = 0;
    for (int update = 1; update <= 200 && (bigAt == 0 || smallAt == 0); ++update) {
        updatePlayer();
        bigAt = bigAt == 0 && bfishes[0].active == 1 ? update : bigAt;
        smallAt = smallAt == 0 && sfishes[0].active == 1 ? update : smallAt;
    }
    EXPECT_EQ(bigAt, bigDelay - 39);
    EXPECT_EQ(smallAt, smallDelay - 39);
}

// The player's picture is erased where it was and painted where it is, every pass.
TEST_F(Player, PictureMovesWithoutTrails) {
    fillScreen(test::WATER);
    for (s32 row : {80, 79, 78, 60, 0, 150}) {
        player.row = row;
        drawPlayer();
        host::Frame picture = test::filled(test::WATER);
        test::paintPlayer(picture, 40, row);
        EXPECT_TRUE(test::sameFrame(picture, host::frame(),
                                    test::currentTestName() + "-" + std::to_string(row)));
        EXPECT_EQ(player.oldRow, row);
    }
}

// Low down, the tail runs over icon 4: where the fish moves away, the icon keeps the gaps.
TEST_F(Player, TailLeavesGapsInTheFourthIcon) {
    fillScreen(test::WATER);
    drawFourthLife(test::ORANGE);
    player.row = player.oldRow = 146;
    drawPlayer();
    player.row = 145;
    drawPlayer();
    host::Frame expected = test::filled(test::WATER);
    test::paintLifeIcon(expected, 4, test::ORANGE);
    test::paintPlayer(expected, 40, 146, test::Paint::Erase);
    test::paintPlayer(expected, 40, 145);
    EXPECT_TRUE(test::sameFrame(expected, host::frame(), test::currentTestName()));
    // (36, 152) held the old tail's bottom pixel; the icon's own pixel there is now water.
    EXPECT_EQ(sim::frameBuffer()[152 * 240 + 36], test::WATER);
}

} // namespace
