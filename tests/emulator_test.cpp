// The console build's images, run in the mGBA emulator core, against the host build: the
// cartridge and the multiboot image are each proven to boot and to play the same game, frame for
// frame (the host charging each image's own costs on its still screens).
#include "emulator/costs.h"
#include "emulator/lockstep.h"
#include "host/console/cartridge_costs.h"
#include "main.h"
#include "platform/sim/simulator.h"
#include "tests/support.h"
#include "world/game.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// A console taken from power-on into its first game: `wait` frames on the start screen, START,
// and the frames until the game is on. True once it is.
bool beginPlay(emulator::Console &console, int wait) {
    for (int i = 0; i < wait; ++i) {
        console.runFrame();
    }
    console.holdKeys(KEY_START);
    console.runFrame();
    console.holdKeys(0);
    for (int i = 0; i < 10 && console.global("state") != GAME; ++i) {
        console.runFrame();
    }
    return console.global("state") == GAME;
}

// The images the console build makes, each with what its still screens cost.
struct Image {
    const char *name;
    const char *rom;
    const char *elf;
    const host::CartridgeCosts *costs;
};
const Image IMAGES[] = {{"Cartridge", ROM_PATH, ELF_PATH, &host::CARTRIDGE_COSTS},
                        {"Multiboot", MULTIBOOT_PATH, MULTIBOOT_ELF_PATH, &host::MULTIBOOT_COSTS}};
std::string imageName(const ::testing::TestParamInfo<Image> &info) {
    return info.param.name;
}

// The host charges the image's costs for the test's length, and the cartridge's again after.
class ImageTest : public ::testing::TestWithParam<Image> {
  protected:
    ImageTest() { host::chargeAs(*GetParam().costs); }
    ~ImageTest() override { host::chargeAs(host::CARTRIDGE_COSTS); }
};

struct KeyRun {
    int frames;
    u16 held;
};

class Cartridge : public ImageTest {
  protected:
    void SetUp() override {
        lockstep.writePicturesTo(std::string(TEST_OUTPUT_DIR) + "/" + test::currentTestName());
        ASSERT_TRUE(lockstep.ok()) << lockstep.error();
    }

    // Plays runs of frames until the script ends or the game does.
    ::testing::AssertionResult play(const std::vector<KeyRun> &script) {
        for (const KeyRun &run : script) {
            for (int i = 0; i < run.frames && lockstep.hostState() == GAME; ++i) {
                if (!lockstep.playFrame(run.held)) {
                    return ::testing::AssertionFailure() << lockstep.failure();
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult check(bool ok) {
        if (ok) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << lockstep.failure();
    }

    emulator::Lockstep lockstep{GetParam().rom, GetParam().elf};
};

TEST_P(Cartridge, BootsToTheSameStartScreen) {
    ASSERT_TRUE(check(lockstep.bootToStartScreen()));
    EXPECT_EQ(lockstep.console().read16(DISPCNT_ADDRESS), 0x0403);
    EXPECT_TRUE(test::sameFrame(test::startScreen(), lockstep.console().videoMemory(),
                                test::currentTestName()));
}

// A game played from a key script on the host, as the desktop player records one, replays on the
// cartridge frame for frame: same seed, same keys, same pictures.
TEST_P(Cartridge, ReplaysAKeyScriptRecordedOnTheHost) {
    host::KeyScript script;
    std::string error;
    ASSERT_TRUE(
        host::parseKeyScript("40 .\n1 S\n20 .\n30 U\n1 UA\n1 U\n1 A\n80 D\n1 DA\n40 .\n1 B\n10 .\n",
                             "recorded.txt", script, error))
        << error;
    emulator::GameRecording game;
    ASSERT_TRUE(emulator::recordGame(script, game, error)) << error;
    ASSERT_GT(game.passKeys.size(), 100u);
    const host::Frame recordedEnd = host::frame();
    ASSERT_TRUE(check(lockstep.bootToStartScreen()));
    ASSERT_TRUE(check(lockstep.replay(game)));
    EXPECT_EQ(lockstep.consoleSeed(), game.seed);
    EXPECT_EQ(lockstep.hostState(), LOSE);
    EXPECT_TRUE(
        test::sameFrame(recordedEnd, lockstep.console().videoMemory(), test::currentTestName()));
}

// The console soak counts the core's error reports; an access to unmapped memory is one.
TEST(EmulatorCore, ReportsAccessesToUnmappedMemory) {
    emulator::Console console;
    std::string error;
    ASSERT_TRUE(console.load(ROM_PATH, ELF_PATH, error)) << error;
    console.runFrame();
    const auto before = console.errorsLogged();
    console.write32(0x01000000, 5);
    EXPECT_EQ(console.errorsLogged(), before + 1);
}

// After srand(61941) the first rand() % 100 on the console's C library is 11.
TEST(HostRandom, IsTheConsolesGenerator) {
    std::srand(61941);
    EXPECT_EQ(std::rand() % 100, 11);
}

TEST_P(Cartridge, PlaysTheSameGameAndGivesUp) {
    ASSERT_TRUE(check(lockstep.bootToStartScreen()));
    ASSERT_TRUE(check(lockstep.beginGame()));
    EXPECT_GE(lockstep.consoleSeed(), 2u);
    ASSERT_TRUE(play({{30, 0},
                      {60, KEY_UP},
                      {5, KEY_UP | KEY_DOWN},
                      {100, KEY_DOWN},
                      {1, KEY_A},
                      {1, 0},
                      {1, KEY_A | KEY_DOWN},
                      {40, KEY_DOWN},
                      {90, KEY_UP},
                      {3, KEY_START},
                      {1, 0},
                      {1, KEY_B}}));
    EXPECT_EQ(lockstep.hostState(), LOSE);
    ASSERT_TRUE(check(lockstep.compareEndScreen()));
    ASSERT_TRUE(check(lockstep.returnToStart()));
}

// Two whole games in a row, to their natural end: the seed count and the bubbles' erased flags
// carry over from the first into the second.
TEST_P(Cartridge, PlaysTwoWholeGamesInARow) {
    ASSERT_TRUE(check(lockstep.bootToStartScreen()));
    for (int game = 0; game < 2; ++game) {
        ASSERT_TRUE(check(lockstep.beginGame())) << "game " << game;
        // Bob up and down through the middle, snapping at whatever passes.
        std::vector<KeyRun> script;
        for (int i = 0; i < 60; ++i) {
            script.push_back({25, KEY_UP});
            script.push_back({1, KEY_A});
            script.push_back({25, KEY_DOWN});
            script.push_back({1, static_cast<u16>(KEY_A | KEY_DOWN)});
        }
        ASSERT_TRUE(play(script)) << "game " << game;
        // Each image counts its own seed, and not every game ends under the bobbing: a careless
        // player ends it.
        for (int frame = 0; frame < 20000 && lockstep.hostState() == GAME; ++frame) {
            ASSERT_TRUE(check(lockstep.playFrame(test::carelessHands(frame)))) << "game " << game;
        }
        ASSERT_NE(lockstep.hostState(), GAME) << "game " << game << " did not end";
        ASSERT_TRUE(check(lockstep.compareEndScreen())) << "game " << game;
        ASSERT_TRUE(check(lockstep.returnToStart())) << "game " << game;
    }
}

// A game played to a win, the keys decided each frame from the world as it stands.
TEST_P(Cartridge, PlaysTheSameGameToAWin) {
    ASSERT_TRUE(check(lockstep.bootToStartScreen()));
    ASSERT_TRUE(check(lockstep.beginGame()));
    for (int frame = 0; frame < 20000 && lockstep.hostState() == GAME; ++frame) {
        ASSERT_TRUE(check(lockstep.playFrame(test::hungryHands(frame))));
    }
    EXPECT_EQ(lockstep.hostState(), WIN);
    ASSERT_TRUE(check(lockstep.compareEndScreen()));
    EXPECT_TRUE(test::sameFrame(test::winScreen(), lockstep.console().videoMemory(),
                                test::currentTestName()));
}

// The picture never tears: on every frame of a game (bobbing and eating until it ends, or for two
// thousand frames and then given up), each image's drawing pass begins and ends inside the vertical
// blank (lines 160 to 227), where the display reads nothing.
class Drawing : public ImageTest {};
TEST_P(Drawing, EndsInsideTheBlankOnEveryFrameOfAWholeGame) {
    emulator::Console console;
    std::string error;
    ASSERT_TRUE(console.load(GetParam().rom, GetParam().elf, error)) << error;
    ASSERT_TRUE(beginPlay(console, 20));
    const std::uint32_t drawEntry = console.symbol("drawGame").address;
    int frames = 0;
    for (; frames < 2001 && console.global("state") == GAME; ++frames) {
        const u16 bob = frames % 50 < 25 ? KEY_UP : KEY_DOWN;
        console.holdKeys(frames == 2000 ? KEY_B : frames % 7 == 0 ? bob | KEY_A : bob);
        if (!console.stepTo(drawEntry, 2000000)) {
            ASSERT_NE(console.global("state"), GAME) << "frame " << frames << " drew nothing";
            break; // the game ended on its own
        }
        const u16 beginLine = console.read16(VCOUNT_ADDRESS);
        emulator::Call call{};
        ASSERT_TRUE(emulator::measureNextCall(console, drawEntry, call)) << "frame " << frames;
        ASSERT_TRUE(beginLine >= VBLANK_FIRST_LINE && call.endLine >= VBLANK_FIRST_LINE &&
                    call.endLine < LINES_PER_FRAME)
            << "frame " << frames << ": drawGame from line " << beginLine << " to line "
            << call.endLine;
    }
    EXPECT_GT(frames, 300) << "a game of some length";
    for (int i = 0; i < 2 && console.global("state") == GAME; ++i) {
        console.runFrame();
    }
    EXPECT_NE(console.global("state"), GAME) << "the game did not end";
}
INSTANTIATE_TEST_SUITE_P(Images, Drawing, ::testing::ValuesIn(IMAGES), imageName);

// What the host charges on the way to the start screen and back is what the cartridge spends
// there; when the cartridge's code changes, the entry that no longer matches is named.
class Costs : public ImageTest {};
TEST_P(Costs, AreWhatTheImageSpends) {
    emulator::Console console;
    host::CartridgeCosts measured{};
    std::string error;
    ASSERT_TRUE(console.load(GetParam().rom, GetParam().elf, error)) << error;
    ASSERT_TRUE(emulator::measureCartridgeCosts(console, measured, error)) << error;
    for (const host::CartridgeCost &entry : host::CARTRIDGE_COST_FIELDS) {
        EXPECT_EQ(GetParam().costs->*entry.field, measured.*entry.field)
            << entry.name << ": host/console/cartridge_costs.h has "
            << GetParam().costs->*entry.field << " cycles, the " << GetParam().name
            << " image spends " << measured.*entry.field
            << " (cycle_benchmark ROM ELF --costs prints the table)";
    }
}
INSTANTIATE_TEST_SUITE_P(Images, Costs, ::testing::ValuesIn(IMAGES), imageName);

// A key script played from power-on, with no seed, on both consoles at once.
class FromPowerOn : public Cartridge {
  protected:
    ::testing::AssertionResult playScript(const std::string &text) {
        host::KeyScript script;
        std::string error;
        if (!host::parseKeyScript(text, "script.txt", script, error)) {
            return ::testing::AssertionFailure() << error;
        }
        lockstep.powerOnBoth();
        host::KeyCursor cursor(script);
        for (std::uint64_t frame = 0; frame < script.frames(); ++frame) {
            if (!lockstep.scriptFrame(cursor.next())) {
                return ::testing::AssertionFailure() << lockstep.failure();
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Frames until the game ends, the keys chosen each frame from the world, then the end
    // screen for a second.
    ::testing::AssertionResult playToTheEnd(u16 (*player)(int)) {
        for (int frame = 0; frame < 20000 && state == GAME; ++frame) {
            if (!lockstep.scriptFrame(player(frame))) {
                return ::testing::AssertionFailure() << lockstep.failure();
            }
        }
        for (int frame = 0; frame < 60; ++frame) {
            if (!lockstep.scriptFrame(0)) {
                return ::testing::AssertionFailure() << lockstep.failure();
            }
        }
        return ::testing::AssertionSuccess();
    }
};

// START pressed on each of frames 2 to 40 (the first frame's pass cannot see a press) covers the
// start screen's 2,229/2,230-pass frames in every phase of their three-frame pattern, 13 times
// each; a few later frames and START held at power-on or into the press come after. Each game
// is compared frame for frame for a second of play.
TEST_P(FromPowerOn, TheStartScreenCountsTheSameSeedForEveryPressFrame) {
    std::vector<std::string> scripts;
    for (int frame = 2; frame <= 40; ++frame) {
        scripts.push_back(std::to_string(frame - 1) + " .\n1 S\n60 U\n");
    }
    for (const char *script :
         {"1000 .\n1 S\n60 D\n", "4321 .\n1 S\n60 A\n", "1 S\n1 .\n1 S\n60 .\n",
          "30 S\n30 .\n1 S\n60 .\n", "2 .\n20 S\n1 .\n1 AS\n60 U\n", "7 .\n1 AUS\n60 .\n"}) {
        scripts.push_back(script);
    }
    for (const std::string &script : scripts) {
        ASSERT_TRUE(playScript(script)) << script;
        EXPECT_EQ(state, GAME) << script;
        EXPECT_EQ(lockstep.consoleSeed(), seed) << script;
    }
}

// The first game after power-on, to each of its ends: given up, lost and won.
TEST_P(FromPowerOn, EachEndOfTheFirstGameIsTheSame) {
    ASSERT_TRUE(playScript("50 .\n1 S\n200 U\n1 B\n60 .\n"));
    EXPECT_EQ(state, LOSE);
    ASSERT_TRUE(playScript("77 .\n1 S\n"));
    ASSERT_TRUE(playToTheEnd(test::carelessHands));
    EXPECT_EQ(state, LOSE);
    ASSERT_TRUE(playScript("123 .\n1 S\n"));
    ASSERT_TRUE(playToTheEnd(test::hungryHands));
    EXPECT_EQ(state, WIN);
}

// A key script from power-on, as the desktop player and the runner record them, is a movie of the
// cartridge: played there it ends on the runner's very picture. Here a game given up, a game at
// its start, and a game given up and the start screen again.
class Movie : public ImageTest {};
TEST_P(Movie, AKeyScriptEndsOnTheRunnersPicture) {
    emulator::Console console;
    std::string error;
    ASSERT_TRUE(console.load(GetParam().rom, GetParam().elf, error)) << error;
    for (const char *text : {"36 .\n1 S\n90 U\n1 UA\n60 D\n1 B\n30 .\n", "2 .\n1 S\n300 A\n",
                             "100 .\n1 S\n40 .\n1 B\n20 .\n1 S\n10 .\n"}) {
        host::KeyScript script;
        ASSERT_TRUE(host::parseKeyScript(text, "recorded.txt", script, error)) << error;
        host::powerOn();
        host::KeyCursor cursor(script);
        for (std::uint64_t frame = 0; frame < script.frames(); ++frame) {
            sim::holdKeys(cursor.next());
            host::runFrames(1);
        }
        EXPECT_TRUE(test::sameFrame(host::frame(), emulator::playOnCartridge(console, script),
                                    test::currentTestName()))
            << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, Movie, ::testing::ValuesIn(IMAGES), imageName);
INSTANTIATE_TEST_SUITE_P(Images, Cartridge, ::testing::ValuesIn(IMAGES), imageName);
INSTANTIATE_TEST_SUITE_P(Images, FromPowerOn, ::testing::ValuesIn(IMAGES), imageName);

} // namespace

namespace {

// The host charges a pixel store what one costs the cartridge in a drawing pass, with its share
// of the code that makes it: the cycles of drawGame on the cartridge over the stores the host's
// drawGame makes for the very same world, over a few hundred frames of play, come to the host's
// figure. (The host's other tests reckon with the figure by its name, so only the cartridge can
// say it is wrong.)
TEST(CartridgeCosts, APixelStoreCostsWhatItCostsTheCartridgesDrawingPass) {
    emulator::Console console;
    std::string error;
    ASSERT_TRUE(console.load(ROM_PATH, ELF_PATH, error)) << error;
    host::powerOn();
    ASSERT_TRUE(beginPlay(console, 10));
    const std::uint32_t drawEntry = console.symbol("drawGame").address;
    std::uint64_t cartridgeCycles = 0;
    std::uint64_t hostStores = 0;
    for (int frame = 0; frame < 300 && console.global("state") == GAME; ++frame) {
        console.holdKeys(frame % 60 < 30 ? KEY_UP : KEY_DOWN);
        ASSERT_TRUE(console.stepTo(drawEntry, 2000000));
        const host::WorldState world = emulator::consoleWorld(console);
        emulator::Call call{};
        ASSERT_TRUE(emulator::measureNextCall(console, drawEntry, call));
        cartridgeCycles += call.cycles;
        for (const host::GameGlobal &global : host::GAME_GLOBALS) {
            std::memcpy(global.host, reinterpret_cast<const char *>(&world) + global.offset,
                        global.size);
        }
        const std::uint64_t before = sim::pixelStores();
        drawGame();
        hostStores += sim::pixelStores() - before;
    }
    ASSERT_GT(hostStores, 100000u);
    const double perStore = static_cast<double>(cartridgeCycles) / static_cast<double>(hostStores);
    EXPECT_EQ(std::llround(perStore), static_cast<long long>(sim::PIXEL_STORE_CYCLES))
        << cartridgeCycles << " cycles on the cartridge for " << hostStores << " stores";
}

} // namespace
