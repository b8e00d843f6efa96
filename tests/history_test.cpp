// Running play backwards: each step back shows exactly the frame shown one frame earlier, at
// least a minute back, within the memory budget; and play goes on from wherever it stopped.
#include "host/history.h"
#include "tests/support.h"

namespace {

u16 keysFor(std::uint64_t frame) {
    const std::uint64_t phase = frame % 50;
    return static_cast<u16>((phase < 25 ? KEY_UP : KEY_DOWN) | (phase % 9 == 0 ? KEY_A : 0) |
                            (frame % 700 == 20 ? KEY_START : 0));
}

class Rewind : public ::testing::Test {
  protected:
    void SetUp() override {
        host::powerOn();
        history.clear();
    }
    void play(std::uint64_t frames) {
        for (std::uint64_t i = 0; i < frames; ++i) {
            const u16 held = keysFor(history.frame());
            history.beforeFrame(held);
            sim::holdKeys(held);
            host::runFrames(1);
            shown.push_back(host::frame());
        }
    }
    host::History history;
    std::vector<host::Frame> shown; // shown[n] is the picture after frame n + 1
};

TEST_F(Rewind, EachStepBackShowsTheFrameBefore) {
    play(400);
    for (int step = 1; step <= 250; ++step) {
        ASSERT_TRUE(history.stepBack()) << "step " << step;
        ASSERT_EQ(history.frame(), 400u - static_cast<unsigned>(step));
        ASSERT_TRUE(test::sameFrame(shown[history.frame() - 1], host::frame(),
                                    test::currentTestName() + "-" + std::to_string(step)));
    }
    // Play goes on from there, and runs backwards again over the new frames.
    shown.resize(history.frame());
    play(100);
    for (int step = 1; step <= 130; ++step) {
        ASSERT_TRUE(history.stepBack());
        ASSERT_TRUE(test::sameFrame(shown[history.frame() - 1], host::frame(),
                                    test::currentTestName() + "-again-" + std::to_string(step)));
    }
}

// A minute and more of play kept, in less than 64 MB; the very first frame is as far as it goes.
TEST_F(Rewind, ReachesAMinuteBackWithinItsBudget) {
    play(3 * 3600);
    EXPECT_LE(history.oldest() + 3600, history.frame());
    // As far back as it reaches, the 75 seconds that the player's help, the page and the README
    // promise, and never more than one state's worth further: the oldest state goes as soon as
    // the next one reaches back far enough.
    const std::uint64_t kept = history.frame() - history.oldest();
    EXPECT_GE(kept, 75u * 60);
    EXPECT_LE(kept, 75u * 60 + host::History::KEYFRAME_EVERY);
    EXPECT_LE(history.bytes(), 64u * 1024 * 1024);
    std::printf("rewind: %llu frames kept in %zu bytes\n",
                static_cast<unsigned long long>(history.frame() - history.oldest()),
                history.bytes());
    SetUp();
    shown.clear();
    play(5);
    for (int step = 0; step < 5; ++step) {
        ASSERT_TRUE(history.stepBack());
    }
    EXPECT_FALSE(history.stepBack());
    EXPECT_EQ(history.frame(), 0u);
}

} // namespace

// Held longer, a rewind goes back faster: the whole reach in well under its 75 seconds.
TEST(RewindSpeed, GoesBackFasterTheLongerItIsHeld) {
    const std::pair<std::uint64_t, std::uint64_t> table[] = {{0, 1},   {59, 1},  {60, 2},
                                                             {119, 2}, {120, 4}, {100000, 4}};
    for (const auto &[held, steps] : table) {
        EXPECT_EQ(host::rewindSteps(held), steps) << "held " << held << " frames";
    }
    std::uint64_t frames = 0;
    std::uint64_t ticks = 0;
    while (frames < host::History::REACH) {
        frames += host::rewindSteps(ticks++);
    }
    EXPECT_LT(ticks, 25u * 60u) << "display frames to go back the whole reach";
}
