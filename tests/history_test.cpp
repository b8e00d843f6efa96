// Running play backwards: each step back shows exactly the frame shown one frame earlier, at
// least a minute back, within the memory budget; and play goes on from wherever it stopped.
#include "host/shown_picture.h"
#include "host/state/history.h"
#include "host/state/state.h"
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

// The 75 seconds are kept at every frame of long play, not only at the frame a test happens to
// look at: from 75 seconds in, never fewer, and never more than one state's worth more.
TEST_F(Rewind, KeepsItsWholeReachAtEveryFrame) {
    play(75 * 60);
    for (int frame = 0; frame < 3 * static_cast<int>(host::History::KEYFRAME_EVERY) + 600;
         ++frame) {
        play(1);
        const std::uint64_t kept = history.frame() - history.oldest();
        ASSERT_GE(kept, 75u * 60) << "at frame " << history.frame();
        ASSERT_LE(kept, 75u * 60 + host::History::KEYFRAME_EVERY) << "at frame " << history.frame();
    }
}

// A face that redraws only the rows its ShownPicture says changed keeps showing exactly the
// console's picture: over play, still screens, rewinds and loads of a state from elsewhere.
TEST_F(Rewind, AFaceDrawingOnlyChangedRowsShowsEveryFrame) {
    host::ShownPicture picture;
    host::Frame face{};
    int drawn = 0;
    const auto draw = [&](const std::string &when) {
        const host::RowSpan rows = picture.update(sim::frameBuffer(), sim::pixelStores());
        for (int row = 0; row < SCREEN_HEIGHT; ++row) {
            const bool inSpan = row >= rows.first && row < rows.first + rows.count;
            ASSERT_TRUE(inSpan || !picture.changed(row)) << when << ": row " << row;
            if (picture.changed(row)) {
                std::copy_n(sim::frameBuffer() + row * SCREEN_WIDTH, SCREEN_WIDTH,
                            face.begin() + row * SCREEN_WIDTH);
            }
        }
        drawn += rows.count != 0 ? 1 : 0;
        ASSERT_TRUE(test::sameFrame(host::frame(), face, test::currentTestName() + "-" + when));
    };
    draw("power-on");
    EXPECT_EQ(drawn, 1);
    const std::string early = host::saveState();
    for (int frame = 0; frame < 900; ++frame) {
        play(1);
        draw("frame-" + std::to_string(frame));
    }
    // The start screen and most of play change few rows: the face is not drawn whole each time.
    EXPECT_LT(drawn, 900);
    for (int step = 0; step < 200; ++step) {
        ASSERT_TRUE(history.stepBack());
        picture.restored();
        draw("rewind-" + std::to_string(step));
    }
    // A state of the start screen loaded over it: same count of stores or not, it is looked at.
    std::string error;
    ASSERT_TRUE(host::restoreState(early, "early", error)) << error;
    picture.restored();
    draw("load");
    drawn = 0;
    draw("again");
    EXPECT_EQ(drawn, 0) << "nothing ran, nothing is drawn";
    // A picture put back with the very count of stores of the one shown is still looked at.
    sim::MachineState machine{};
    sim::saveMachine(machine);
    machine.frame[77 * SCREEN_WIDTH + 5] ^= 0x7FFF;
    sim::restoreMachine(machine);
    picture.restored();
    draw("same-count");
    EXPECT_EQ(drawn, 1);
    picture.forget();
    draw("forgotten");
    EXPECT_EQ(drawn, 2);
}

// What changed is what is drawn: after a frame that stored nothing, a change to one row is that
// row alone, not the whole picture.
TEST(ShownPicture, OneRowChangedAfterAStillFrameIsThatRow) {
    host::ShownPicture picture;
    std::array<u16, SCREEN_PIXELS> frame{};
    std::uint64_t stores = 100;
    host::RowSpan rows = picture.update(frame.data(), stores);
    EXPECT_EQ(rows.first, 0);
    EXPECT_EQ(rows.count, SCREEN_HEIGHT) << "the first picture is drawn whole";
    rows = picture.update(frame.data(), stores);
    EXPECT_EQ(rows.count, 0) << "no store, nothing to draw";
    frame[50 * SCREEN_WIDTH + 7] = 0x1F;
    stores += 1;
    rows = picture.update(frame.data(), stores);
    EXPECT_EQ(rows.first, 50);
    EXPECT_EQ(rows.count, 1);
    EXPECT_TRUE(picture.changed(50));
    EXPECT_FALSE(picture.changed(49));
    // Stores that put back what was there change nothing.
    stores += 240;
    rows = picture.update(frame.data(), stores);
    EXPECT_EQ(rows.count, 0);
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
