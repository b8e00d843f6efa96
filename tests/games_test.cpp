// Whole seeded games on the host, to a win and to a loss, checked against pictures of them.
// UPDATE_PICTURES=1 writes the pictures anew (look at them before committing them).
#include "host/files/png.h"
#include "main.h"
#include "tests/support.h"
#include "world/game.h"

#include <cstdlib>

namespace {

// Plays whole games with keys chosen pass by pass and holds them against stored pictures. play
// installs keepShownFrame as the vertical-blank handler, which copies the console's frame into the
// global lastShown. After play returns, lastShown still holds the last picture taken during the
// game, while host::frame() is compared with the end screen. test::beginGame has to come before
// play, whose loop runs only while state is GAME.
host::Frame lastShown;
void keepShownFrame(void *) {
    lastShown = host::frame();
}

::testing::AssertionResult matchesPicture(const host::Frame &frame, const std::string &name) {
    const std::string path = std::string(PICTURE_DIR) + "/" + name + ".png";
    std::string error;
    // Only the variable's presence counts, so UPDATE_PICTURES=0 writes pictures too. Nothing is
    // compared then: the check passes once the file is written.
    if (std::getenv("UPDATE_PICTURES") != nullptr) {
        if (!host::writePng(path, frame.data(), SCREEN_WIDTH, SCREEN_HEIGHT, error)) {
            return ::testing::AssertionFailure() << error;
        }
        return ::testing::AssertionSuccess();
    }
    std::vector<u16> pixels;
    int width = 0;
    int height = 0;
    if (!host::readPng(path, pixels, width, height, error)) {
        return ::testing::AssertionFailure() << error;
    }
    // This has to come before the copy: expected has a fixed size, and a larger picture would run
    // past its end.
    if (width != SCREEN_WIDTH || height != SCREEN_HEIGHT) {
        return ::testing::AssertionFailure() << path << " is not 240 x 160";
    }
    host::Frame expected;
    std::copy(pixels.begin(), pixels.end(), expected.begin());
    return test::sameFrame(expected, frame, name);
}

struct GameRecord {
    int frames = 0;
    s32 lowestLives = 3;
    s32 highestLives = 3;
    host::Frame atFrame200{};
};

// Plays one game to its end; the picture kept for each frame is the one the display showed.
GameRecord play(u16 (*decide)(int), int limit) {
    GameRecord record;
    sim::setVBlankHandler(keepShownFrame, nullptr);
    // A game that reaches the limit leaves state at GAME, so the caller has to check how it ended.
    while (state == GAME && record.frames < limit) {
        test::passWith(decide(record.frames));
        ++record.frames;
        record.lowestLives = std::min(record.lowestLives, lives);
        record.highestLives = std::max(record.highestLives, lives);
        // The count includes the pass just made: this is the picture after the passes numbered 0
        // to 199. A shorter game leaves the frame all zero.
        if (record.frames == 200) {
            record.atFrame200 = lastShown;
        }
    }
    sim::setVBlankHandler(nullptr, nullptr);
    return record;
}

struct WholeGameCase {
    const char *name;
    u16 (*decide)(int);
    int startPasses;
    s32 endState;
    s32 endLives;
    host::Frame (*endScreen)();
};

class WholeGame : public ::testing::TestWithParam<WholeGameCase> {};

TEST_P(WholeGame, EndsAsItsPicturesShow) {
    const WholeGameCase c = GetParam();
    test::beginGame(c.startPasses);
    const GameRecord game = play(c.decide, 20000);
    // ASSERT stops here, so a game with the wrong end writes no pictures in update mode.
    ASSERT_EQ(state, c.endState) << "after " << game.frames << " frames";
    EXPECT_EQ(lives, c.endLives);
    EXPECT_TRUE(matchesPicture(game.atFrame200, std::string(c.name) + "-frame-200"));
    EXPECT_TRUE(matchesPicture(lastShown, std::string(c.name) + "-last-frame"));
    EXPECT_TRUE(test::sameFrame(c.endScreen(), host::frame(), std::string(c.name) + "-end-screen"));
}

INSTANTIATE_TEST_SUITE_P(
    Seeded, WholeGame,
    ::testing::Values(WholeGameCase{"win", test::hungryHands, 40, WIN, 5, test::winScreen},
                      WholeGameCase{"lose", test::carelessHands, 300, LOSE, 0, test::loseScreen}),
    [](const auto &info) { return std::string(info.param.name); });

// The same seed and keys give the same game, frame for frame.
TEST(Replay, SameSeedAndKeysGiveTheSameGame) {
    test::beginGame(77);
    const GameRecord first = play(test::hungryHands, 600);
    // A copy, because the second game draws over the console's frame.
    const host::Frame end = host::frame();
    test::beginGame(77);
    const GameRecord second = play(test::hungryHands, 600);
    EXPECT_EQ(first.frames, second.frames);
    EXPECT_TRUE(test::sameFrame(end, host::frame(), "replay"));
}

} // namespace
