// The screens, their transitions and the start-screen seed.
#include "host/console/cartridge_costs.h"
#include "host/console/world.h"
#include "host/state/state.h"
#include "main.h"
#include "platform/sim/simulator.h"
#include "tests/support.h"
#include "world/game.h"

#include <cstring>

namespace {

using test::passWith;
using test::sameFrame;

class Screens : public ::testing::Test {
  protected:
    void SetUp() override { host::powerOn(); }
};

TEST_F(Screens, PowerOnShowsTheStartScreenInMode3) {
    EXPECT_EQ(sim::displayControl(), 0x0403);
    EXPECT_EQ(state, START);
    EXPECT_TRUE(sameFrame(test::startScreen(), host::frame(), test::currentTestName()));
}

TEST_F(Screens, NoKeyIsNewlyPressedOnTheFirstPass) {
    passWith(KEY_START);
    EXPECT_EQ(state, START);
    passWith(KEY_START); // still the same press
    EXPECT_EQ(state, START);
    passWith(0);
    passWith(KEY_START);
    EXPECT_EQ(state, GAME);
    EXPECT_EQ(seed, 4u);
}

TEST_F(Screens, TheSmallestSeedIsTwo) {
    passWith(0);
    passWith(KEY_START);
    EXPECT_EQ(state, GAME);
    EXPECT_EQ(seed, 2u);
}

TEST_F(Screens, GameEntryIsWaterWithThreeLifeIconsAndOneUpdate) {
    test::beginGame(10);
    ASSERT_EQ(state, GAME);
    ASSERT_EQ(lives, 3); // no big fish touched the player in this game's first step
    host::Frame expected = test::filled(test::WATER);
    for (int k = 1; k <= 3; ++k) {
        test::paintLifeIcon(expected, k, test::ORANGE);
    }
    EXPECT_TRUE(sameFrame(expected, host::frame(), test::currentTestName()));
    EXPECT_EQ(player.bubbleTimer, 1); // the update ran: bubble 0 spawned and the timer restarted
    EXPECT_EQ(bubbles[0].active, 1);
}

TEST_F(Screens, StartIsIgnoredDuringPlayAndBGivesUp) {
    test::beginGame();
    passWith(0);
    passWith(KEY_START);
    passWith(KEY_START | KEY_A | KEY_UP);
    EXPECT_EQ(state, GAME);
    passWith(KEY_B);
    EXPECT_EQ(state, LOSE);
    EXPECT_TRUE(sameFrame(test::loseScreen(), host::frame(), test::currentTestName()));
}

// A B press in the pass of the START press that began the game is not a new press for the game.
TEST_F(Screens, BHeldFromTheStartPressMustBePressedAgain) {
    test::passesWith(0, 3);
    passWith(KEY_START | KEY_B);
    ASSERT_EQ(state, GAME);
    passWith(KEY_B);
    EXPECT_EQ(state, GAME);
    passWith(0);
    passWith(KEY_B);
    EXPECT_EQ(state, LOSE);
}

TEST_F(Screens, EndScreensIgnoreEveryKeyButStart) {
    test::beginGame();
    passWith(KEY_B);
    ASSERT_EQ(state, LOSE);
    const host::Frame lose = host::frame();
    for (u16 key : {KEY_A, KEY_B, KEY_UP, KEY_DOWN, KEY_SELECT, KEY_L, KEY_R}) {
        passWith(0);
        passWith(key);
        EXPECT_EQ(state, LOSE);
    }
    EXPECT_TRUE(sameFrame(lose, host::frame(), test::currentTestName()));
}

TEST_F(Screens, StartOnAnEndScreenReturnsToTheStartScreenNotToAGame) {
    test::beginGame();
    passWith(KEY_B);
    passWith(KEY_START);
    EXPECT_EQ(state, START);
    EXPECT_TRUE(sameFrame(test::startScreen(), host::frame(), test::currentTestName()));
    test::passesWith(KEY_START, 20); // held: no new game
    EXPECT_EQ(state, START);
    passWith(0);
    passWith(KEY_START);
    EXPECT_EQ(state, GAME);
}

TEST_F(Screens, WinScreenReturnsToStartToo) {
    goToWin();
    EXPECT_TRUE(sameFrame(test::winScreen(), host::frame(), test::currentTestName()));
    passWith(0);
    passWith(KEY_START);
    EXPECT_EQ(state, START);
}

TEST_F(Screens, SeedCountsEveryStartScreenPassSincePowerOn) {
    test::beginGame(10);
    EXPECT_EQ(seed, 11u);
    passWith(0);
    passWith(KEY_B);
    passWith(0);
    passWith(KEY_START); // back to the start screen: this pass is the lose screen's
    test::passesWith(0, 7);
    passWith(KEY_START);
    EXPECT_EQ(state, GAME);
    EXPECT_EQ(seed, 19u);
}

TEST_F(Screens, AStateOutsideTheFourOnlySamplesTheKeys) {
    const host::Frame before = host::frame();
    state = 7;
    passWith(KEY_START);
    passWith(0);
    passWith(KEY_START);
    EXPECT_EQ(state, 7);
    EXPECT_EQ(buttons, static_cast<u16>(KEYS_ALL & ~KEY_START));
    EXPECT_EQ(oldButtons, KEYS_ALL);
    EXPECT_EQ(seed, 0u);
    EXPECT_TRUE(sameFrame(before, host::frame(), test::currentTestName()));
}

// Only play waits for the display: a frame of play starts its drawing as the blank begins, and
// every pixel of it is stored inside the blank.
std::uint64_t storesAtBlank = 0;

TEST_F(Screens, PlayPassesComeOncePerFrameAndDrawInTheBlank) {
    test::beginGame();
    // Nothing may touch the player, so that the updates paint no icon.
    for (Entity *fish : {bfishes + 0, bfishes + 1, sfishes + 0, sfishes + 1}) {
        fish->active = 0;
    }
    player.bfishDelay = player.sfishDelay = 1000;
    sim::setVBlankHandler([](void *) { storesAtBlank = sim::pixelStores(); }, nullptr);
    const std::uint64_t before = sim::vblanks();
    for (int i = 0; i < 10; ++i) {
        const std::uint64_t storesBefore = sim::pixelStores();
        passWith(0);
        EXPECT_EQ(storesAtBlank, storesBefore) << "pixels stored before the blank, frame " << i;
        EXPECT_GT(sim::pixelStores(), storesBefore) << "frame " << i;
        EXPECT_GE(sim::currentLine(), VBLANK_FIRST_LINE) << "frame " << i;
    }
    sim::setVBlankHandler(nullptr, nullptr);
    EXPECT_EQ(sim::vblanks() - before, 10u);
}

// Powers on and makes the start screen's passes up to seed `gameSeed`, the last with `keys`.
void beginWith(u32 gameSeed, u16 keys) {
    host::powerOn();
    test::passesWith(0, static_cast<int>(gameSeed) - 1);
    passWith(keys);
    ASSERT_EQ(seed, gameSeed);
    ASSERT_EQ(state, GAME);
}

host::Frame waterWithIcons(int count) {
    host::Frame frame = test::filled(test::WATER);
    for (int k = 1; k <= count; ++k) {
        test::paintLifeIcon(frame, k, test::ORANGE);
    }
    return frame;
}

// With seed 6 a big fish touches the player in the update of the START press's own pass: icon 3,
// painted just before, is erased again, and 2 lives are left.
TEST_F(Screens, ATouchInTheGamesFirstUpdateErasesTheIconJustPainted) {
    beginWith(6, KEY_START);
    EXPECT_EQ(lives, 2);
    EXPECT_TRUE(sameFrame(waterWithIcons(2), host::frame(), test::currentTestName()));
}

// START and A together with seed 89: both small fish are eaten in that first update, icon 4 is
// painted, and the count of 5 wins on the first frame of play (no end test runs before it).
TEST_F(Screens, StartWithAWinsOnTheFirstFrameOfPlay) {
    beginWith(89, KEY_START | KEY_A);
    EXPECT_EQ(lives, 5);
    EXPECT_TRUE(sameFrame(waterWithIcons(4), host::frame(), test::currentTestName() + "-entry"));
    passWith(0);
    EXPECT_EQ(state, WIN);
    EXPECT_TRUE(sameFrame(test::winScreen(), host::frame(), test::currentTestName()));
}

// A start screen that stops counting (here a state the loop does not know, set behind the game's
// back) would never reach the seed: beginning the game says so instead of waiting for ever.
TEST_F(Screens, ASeededGameThatNeverBeginsIsAnError) {
    sim::setVBlankHandler([](void *) { state = 9; }, nullptr);
    std::string error;
    EXPECT_FALSE(host::beginSeededGame(1000000, error));
    sim::setVBlankHandler(nullptr, nullptr);
    EXPECT_NE(error.find("stopped counting"), std::string::npos) << error;
    EXPECT_TRUE(host::beginSeededGame(50, error)) << error;
    EXPECT_EQ(seed, 50u);
}

// A seeded game begins on the very console that the start screen's passes, run one by one, would
// leave: its clock, beam, blanks and globals alike, for low seeds and for seeds whose passes span
// many frames.
TEST(SeededGames, BeginAsThePassesRunOneByOneWouldLeaveThem) {
    for (const u32 gameSeed : {2u, 3u, 4u, 2230u, 2231u, 2232u, 100003u}) {
        sim::reset();
        for (const host::GameGlobal &global : host::GAME_GLOBALS) {
            std::memset(global.host, 0, global.size);
        }
        initialize();
        sim::holdKeys(0);
        while (seed + 1 < gameSeed) {
            loopPass();
        }
        sim::holdKeys(KEY_START);
        loopPass();
        sim::holdKeys(0);
        const std::string stepped = host::saveState();
        std::string error;
        ASSERT_TRUE(host::beginSeededGame(gameSeed, error)) << error;
        EXPECT_EQ(host::saveState(), stepped) << "seed " << gameSeed;
        EXPECT_EQ(seed, gameSeed);
    }
}

// Power-on after a game under way is the console as power-on first left it: nothing of the game,
// the clock, the beam or the C library's random generator carries over.
TEST(PowerOn, AfterAGameIsPowerOnAgain) {
    host::powerOn();
    host::runFrames(1);
    const std::string first = host::saveState();
    sim::holdKeys(0);
    host::runFrames(200);
    sim::holdKeys(KEY_START);
    host::runFrames(1);
    sim::holdKeys(KEY_A);
    host::runFrames(300);
    sim::holdKeys(0);
    host::powerOn();
    host::runFrames(1);
    EXPECT_TRUE(host::saveState() == first) << "the game's random generator, or more, carried over";
}

// On the host, the game's main returns once the host asks it to stop.
TEST(MainLoop, MainReturnsWhenTheHostStops) {
    host::powerOn();
    sim::requestStop();
    EXPECT_EQ(gameMain(), 0);
    EXPECT_EQ(state, START);
}

// Start screen, a game, B, the lose screen and back, each compared with its expected picture.
TEST_F(Screens, RoundTrip) {
    EXPECT_TRUE(sameFrame(test::startScreen(), host::frame(), "RoundTrip-1-start"));
    test::passesWith(0, 20);
    passWith(KEY_START);
    ASSERT_EQ(state, GAME);
    passWith(0); // the first frame of play: the world after two updates
    ASSERT_EQ(lives, 3);
    for (const Entity &fish : bfishes) {
        ASSERT_EQ(fish.active, 1);
    }
    for (const Entity &fish : sfishes) {
        ASSERT_EQ(fish.active, 1);
    }
    host::Frame expected = test::filled(test::WATER);
    for (int k = 1; k <= 3; ++k) {
        test::paintLifeIcon(expected, k, test::ORANGE);
    }
    test::paintPlayer(expected, 40, 80);
    // Every bubble erases the 3 x 3 square at the player's start, cutting into the fish.
    test::paintBubble(expected, 40, 80, test::Paint::Erase);
    test::paintBubble(expected, 56, 82);
    // Each fish erases where it was reset, two columns to the right, then paints itself.
    for (const Entity &fish : bfishes) {
        test::paintBigFish(expected, fish.col + 2, fish.row, test::Paint::Erase);
        test::paintBigFish(expected, fish.col, fish.row);
    }
    for (const Entity &fish : sfishes) {
        test::paintSmallFish(expected, fish.col + 2, fish.row, test::Paint::Erase);
        test::paintSmallFish(expected, fish.col, fish.row);
    }
    EXPECT_TRUE(sameFrame(expected, host::frame(), "RoundTrip-2-first-frame"));
    passWith(KEY_B);
    EXPECT_TRUE(sameFrame(test::loseScreen(), host::frame(), "RoundTrip-3-lose"));
    passWith(0);
    passWith(KEY_START);
    EXPECT_EQ(state, START);
    EXPECT_TRUE(sameFrame(test::startScreen(), host::frame(), "RoundTrip-4-start"));
}

} // namespace

namespace {

// Each pass of the still screens costs the host what the cartridge spends on that very pass: the
// entry of the cartridge's table for the copy of the key read it starts from and the keys before
// it, and a charged pass nothing more (its key read included). The same walk the cartridge's
// table is measured on: a game given up at once, the lose screen with START up and pressed, on a
// later pass and on the first.
TEST(StillScreenCosts, EachPassCostsWhatTheCartridgeSpendsOnIt) {
    const host::CartridgeCosts &cart = host::CARTRIDGE_COSTS;
    const std::uint64_t back = cart.fillScreen + cart.pressStart;
    host::powerOn();
    const auto passWith = [](u16 held) {
        sim::holdKeys(held);
        const std::uint64_t before = sim::cycles();
        host::pass();
        return sim::cycles() - before;
    };
    constexpr u16 START_AND_B = KEY_START | KEY_B;
    EXPECT_EQ(passWith(0), cart.firstPass);
    EXPECT_EQ(passWith(0), cart.startPassIdle);
    EXPECT_EQ(passWith(KEY_START), cart.pressPass);
    passWith(KEY_B);
    ASSERT_EQ(state, LOSE);
    EXPECT_EQ(passWith(0), cart.endFirstPassIdle);
    EXPECT_EQ(passWith(0), cart.endPassIdle);
    EXPECT_EQ(passWith(KEY_START), back + cart.returnRest);
    ASSERT_EQ(state, START);
    EXPECT_EQ(passWith(KEY_START), cart.returnedPass);
    EXPECT_EQ(passWith(KEY_START), cart.startPassHeld);
    EXPECT_EQ(passWith(0), cart.startPassHeld);
    EXPECT_EQ(passWith(0), cart.startPassIdle);
    // START held into the lose screen.
    EXPECT_EQ(passWith(KEY_START), cart.pressPass);
    passWith(START_AND_B);
    ASSERT_EQ(state, LOSE);
    EXPECT_EQ(passWith(START_AND_B), cart.endFirstPassHeld);
    EXPECT_EQ(passWith(START_AND_B), cart.endPassHeld);
    EXPECT_EQ(passWith(0), cart.endPassHeld);
    EXPECT_EQ(passWith(KEY_START), back + cart.returnRest);
    EXPECT_EQ(passWith(0), cart.returnedPass);
    // START pressed on the lose screen's very first pass.
    EXPECT_EQ(passWith(0), cart.startPassIdle);
    EXPECT_EQ(passWith(KEY_START), cart.pressPass);
    passWith(KEY_B);
    ASSERT_EQ(state, LOSE);
    EXPECT_EQ(passWith(KEY_START), back + cart.endFirstReturnRest);
    ASSERT_EQ(state, START);
    EXPECT_EQ(passWith(KEY_START), cart.returnedPass);
}

} // namespace
