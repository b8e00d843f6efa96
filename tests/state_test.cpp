// Saved states: restored and fed the same keys, the console plays on exactly as it would have;
// a state survives its file; a state that is foreign, cut short, damaged or impossible is refused
// with one line and changes nothing.
#include "host/command_line/text.h"
#include "host/console/world.h"
#include "host/files/files.h"
#include "host/files/saved_files.h"
#include "host/state/state.h"
#include "main.h"
#include "platform/sim/simulator.h"
#include "tests/support.h"
#include "web/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

u16 keysFor(int frame) {
    const int phase = frame % 40;
    return static_cast<u16>((phase < 20 ? KEY_UP : KEY_DOWN) | (phase % 7 == 0 ? KEY_A : 0));
}

// Every global of the game, byte for byte.
std::string globals() {
    std::string bytes;
    for (const host::GameGlobal &global : host::GAME_GLOBALS) {
        bytes.append(static_cast<const char *>(global.host), global.size);
    }
    return bytes;
}

struct Moment {
    host::Frame frame;
    std::string world;
    std::uint64_t cycles;
};

std::vector<Moment> play(int from, int frames) {
    std::vector<Moment> moments;
    for (int f = from; f < from + frames; ++f) {
        sim::holdKeys(keysFor(f));
        host::runFrames(1);
        moments.push_back({host::frame(), globals(), sim::cycles()});
    }
    return moments;
}

void expectSameRun(const std::vector<Moment> &expected, const std::vector<Moment> &actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(expected[i].cycles, actual[i].cycles) << "frame " << i;
        ASSERT_EQ(expected[i].world, actual[i].world) << "frame " << i;
        ASSERT_TRUE(test::sameFrame(expected[i].frame, actual[i].frame,
                                    test::currentTestName() + "-" + std::to_string(i)));
    }
}

class States : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test::freshFolder("state");
        std::string error;
        ASSERT_TRUE(host::beginSeededGame(4321, error)) << error;
        play(0, 100);
    }
    fs::path dir;
};

// Saved in the middle of a game, run on, restored, run again with the same keys: the same
// frames, the same world and the same cycle count, frame for frame, through a game's end and the
// screens after it.
TEST_F(States, RestoredPlaysOnExactlyAsBefore) {
    const std::string saved = host::saveState();
    const auto first = play(100, 600);
    std::string error;
    ASSERT_TRUE(host::restoreState(saved, "saved", error)) << error;
    expectSameRun(first, play(100, 600));
}

// Restored after the console was powered on afresh, from a file: the same again, and the file
// read back is the state it was made from.
TEST_F(States, AStateSurvivesItsFile) {
    const std::string path = (dir / "slot.state").string();
    std::string error;
    ASSERT_TRUE(host::saveStateFile(path, error)) << error;
    const std::string saved = host::saveState();
    const auto first = play(100, 200);
    host::powerOn();
    ASSERT_TRUE(host::loadStateFile(path, error)) << error;
    EXPECT_EQ(host::saveState(), saved);
    expectSameRun(first, play(100, 200));
}

// --- the state files RetroArch writes of the game ---------------------------------------

std::string littleEndian(std::uint64_t value, int size) {
    std::string bytes;
    for (int i = 0; i < size; ++i) {
        bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    }
    return bytes;
}

// A core's bytes in RetroArch's container: its word and version, the block "MEM " padded to 8
// bytes, and "END ".
std::string rastate(const std::string &core) {
    std::string bytes = std::string("RASTATE") + '\x01';
    bytes += "MEM " + littleEndian(core.size(), 4) + core;
    bytes.append((8 - core.size() % 8) % 8, '\0');
    return bytes + "END " + littleEndian(0, 4);
}

// A file compressed as RetroArch compresses its states, in chunks of `chunk` bytes.
std::string rzip(const std::string &contents, std::size_t chunk = 128 * 1024) {
    std::string bytes = std::string("#RZIPv") + '\x01' + '#';
    bytes += littleEndian(chunk, 4) + littleEndian(contents.size(), 8);
    for (std::size_t at = 0; at < contents.size(); at += chunk) {
        const std::size_t size = std::min(chunk, contents.size() - at);
        std::string packed(compressBound(static_cast<uLong>(size)), '\0');
        uLongf made = static_cast<uLongf>(packed.size());
        compress2(reinterpret_cast<Bytef *>(packed.data()), &made,
                  reinterpret_cast<const Bytef *>(contents.data() + at), static_cast<uLong>(size),
                  6);
        bytes += littleEndian(made, 4) + packed.substr(0, made);
    }
    return bytes;
}

// A state RetroArch saved loads as the game's own: in its container, compressed (RetroArch's
// default) or not, in one chunk or many.
TEST_F(States, RetroArchsStateFilesLoadAsTheGamesOwn) {
    const std::string saved = host::saveState();
    const std::pair<const char *, std::string> files[] = {
        {"container", rastate(saved)},
        {"compressed container", rzip(rastate(saved))},
        {"compressed in small chunks", rzip(rastate(saved), 4096)},
        {"compressed, no container", rzip(saved)}};
    for (const auto &[what, bytes] : files) {
        const std::string path = (dir / "retroarch.state").string();
        std::ofstream(path, std::ios::binary) << bytes;
        host::powerOn();
        std::string error;
        ASSERT_TRUE(host::loadStateFile(path, error)) << what << ": " << error;
        EXPECT_EQ(host::saveState(), saved) << what;
    }
}

// One that is damaged is refused in one line naming the file, and the game goes on as it was.
TEST_F(States, ADamagedRetroArchStateIsRefusedInOneLine) {
    const std::string saved = host::saveState();
    std::string flipped = rzip(rastate(saved));
    flipped[40] = static_cast<char>(flipped[40] ^ 0x5A);
    std::string noMemory = rastate(saved);
    noMemory.replace(8, 4, "ACHV");
    std::string longer = rastate(saved);
    longer.replace(12, 4, littleEndian(saved.size() * 4, 4));
    const std::pair<std::string, const char *> files[] = {
        {flipped, "damaged compressed RetroArch state"},
        {rzip(rastate(saved)).substr(0, 200), "cut short"},
        {rzip(rastate(saved)).substr(0, 12), "cut short"},
        {noMemory.substr(0, 16 + ((saved.size() + 7) / 8 * 8)) + "END " + littleEndian(0, 4),
         "holds no game's state"},
        {longer, "RetroArch state cut short"},
        {rzip(std::string("RASTATE") + '\x01'), "holds no game's state"}};
    for (const auto &[bytes, said] : files) {
        const std::string path = (dir / "retroarch.state").string();
        std::ofstream(path, std::ios::binary) << bytes;
        play(100, 10);
        const std::string before = host::saveState();
        std::string error;
        EXPECT_FALSE(host::loadStateFile(path, error)) << said;
        EXPECT_NE(error.find(said), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(error.rfind(host::shownName(path), 0), 0u) << error;
        EXPECT_EQ(host::saveState(), before) << said;
    }
}

struct BadState {
    const char *what;
    std::string (*change)(const std::string &);
    const char *message;
};

// Where the payload begins: the word, the format, the identity's length and itself, the
// payload's length.
std::size_t payloadStart() {
    return 8 + 4 + 4 + host::gameBuildIdentity().size() + 4;
}

// Where a global's bytes lie in a state file: the globals close the payload, just before the
// checksum, in the order of the globals table.
std::size_t globalAt(const std::string &file, const char *name, std::size_t within) {
    std::size_t total = 0;
    std::size_t at = 0;
    for (const host::GameGlobal &global : host::GAME_GLOBALS) {
        if (std::string(global.name) == name) {
            at = total + within;
        }
        total += global.size;
    }
    return file.size() - 4 - total + at;
}

// A 32-bit value written into the state behind a good checksum.
std::string withValue(const std::string &original, std::size_t at, std::uint32_t value) {
    std::string s = original;
    for (std::size_t i = 0; i < 4; ++i) {
        s[at + i] = static_cast<char>(value >> (8 * i));
    }
    return test::withChecksum(s);
}

// Where a number of the machine lies in a state file: the machine opens the payload, field by
// field, in the order of the machine's table.
const sim::MachineField &machineField(const char *name, std::size_t &at) {
    at = payloadStart();
    for (const sim::MachineField &field : sim::MACHINE_FIELDS) {
        if (std::string(field.name) == name) {
            return field;
        }
        at += field.size;
    }
    throw std::invalid_argument(name);
}

std::uint64_t machineNumber(const std::string &file, const char *name) {
    std::size_t at = 0;
    const sim::MachineField &field = machineField(name, at);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < field.size; ++i) {
        value |= std::uint64_t{static_cast<unsigned char>(file[at + i])} << (8 * i);
    }
    return value;
}

// A number of the machine written into the state behind a good checksum.
std::string withMachine(const std::string &original, const char *name, std::uint64_t value) {
    std::string s = original;
    std::size_t at = 0;
    const sim::MachineField &field = machineField(name, at);
    for (std::size_t i = 0; i < field.size; ++i) {
        s[at + i] = static_cast<char>(value >> (8 * i));
    }
    return test::withChecksum(s);
}

// The same console `frames` frames further on in time, as if it had been running that much
// longer before the game got here: the clock, the blanks and the polling run's line moved alike.
std::string laterBy(const std::string &state, std::uint64_t frames) {
    const std::uint64_t shift = frames * CYCLES_PER_FRAME;
    std::string s = withMachine(state, "clock", machineNumber(state, "clock") + shift);
    s = withMachine(s, "vblanks", machineNumber(state, "vblanks") + frames);
    return withMachine(s, "pollLineEnd", machineNumber(state, "pollLineEnd") + shift);
}

// Offsets in an Entity: row, col, oldRow, oldCol, velocity, height, width, color, active.
constexpr std::size_t ROW = 0;
constexpr std::size_t COL = 4;
constexpr std::size_t OLD_ROW = 8;
constexpr std::size_t VELOCITY = 16;
constexpr std::size_t ACTIVE = 32;
constexpr std::size_t ENTITY = sizeof(Entity);

const BadState BAD_STATES[] = {
    {"empty", [](const std::string &) { return std::string(); }, "not a Bubble Fish saved state"},
    {"a PNG", [](const std::string &) { return std::string("\x89PNG\r\n\x1a\n...."); },
     "not a Bubble Fish saved state"},
    {"cut after the word", [](const std::string &s) { return s.substr(0, 10); }, "cut short"},
    {"cut in half", [](const std::string &s) { return s.substr(0, s.size() / 2); }, "cut short"},
    {"one byte short", [](const std::string &s) { return s.substr(0, s.size() - 1); }, "cut short"},
    {"one byte more", [](const std::string &s) { return s + "x"; }, "more bytes than"},
    {"a pixel flipped",
     [](const std::string &original) {
         std::string s = original;
         s[s.size() / 2] = static_cast<char>(s[s.size() / 2] ^ 0x20);
         return s;
     },
     "damaged (its checksum does not match)"},
    {"format 2",
     [](const std::string &original) {
         std::string s = original;
         s[8] = 2;
         return test::withChecksum(s);
     },
     "a saved state of format 2; this build reads format 1"},
    {"another build",
     [](const std::string &original) {
         std::string s = original;
         s[s.find('/') + 1] ^= 1; // the build's digest, of this release
         return test::withChecksum(s);
     },
     "from another build of the game"},
    // Release 0.9.0's state, as the page words it: from another release, named.
    {"another release",
     [](const std::string &original) {
         std::string s = original;
         s.replace(16, 5, "0.9.0"); // the release, of the same length as this one's
         return test::withChecksum(s);
     },
     "from another release (0.9.0), not "},
    {"an impossible clock",
     [](const std::string &original) {
         std::string s = original;
         const std::size_t at = payloadStart();
         s[at + 7] = 0x7F; // the clock, far past the frames begun
         return test::withChecksum(s);
     },
     "holds a console that could not be"},
    // A fish in play far below the screen: drawing it would count rows up to 2^31 for ever.
    {"a big fish in play at row 2^31 - 9",
     [](const std::string &s) {
         const std::string active = withValue(s, globalAt(s, "bfishes", ACTIVE), 1);
         return withValue(active, globalAt(s, "bfishes", ROW), 2147483639);
     },
     "holds a console that could not be: bfishes[0] row 2147483639"},
    {"a small fish's last row at 2^31 - 1",
     [](const std::string &s) {
         return withValue(s, globalAt(s, "sfishes", ENTITY + OLD_ROW), 2147483647);
     },
     "holds a console that could not be: sfishes[1] last row 2147483647"},
    {"lives 200", [](const std::string &s) { return withValue(s, globalAt(s, "lives", 0), 200); },
     "holds a console that could not be: lives in play 200"},
    {"lives -2^31",
     [](const std::string &s) { return withValue(s, globalAt(s, "lives", 0), 0x80000000u); },
     "holds a console that could not be: lives in play -2147483648"},
    {"screen state 7",
     [](const std::string &s) { return withValue(s, globalAt(s, "state", 0), 7); },
     "holds a console that could not be: state 7"},
    {"the player at row 2^31 - 1",
     [](const std::string &s) { return withValue(s, globalAt(s, "player", 0), 2147483647); },
     "holds a console that could not be: player row 2147483647"},
    {"a bubble rising 2^31 - 1 rows a frame",
     [](const std::string &s) {
         return withValue(s, globalAt(s, "bubbles", 2 * ENTITY + VELOCITY), 2147483647);
     },
     "holds a console that could not be: bubbles[2] velocity 2147483647"},
    {"a colour the game never draws",
     [](const std::string &original) {
         std::string s = original;
         const std::size_t firstPixel = payloadStart() + 7 * 8 + 4 + 3 * 2;
         s[firstPixel] = 0x34;
         s[firstPixel + 1] = 0x12;
         return test::withChecksum(s);
     },
     "holds a console that could not be: pixel 0 has colour 0x1234"},
    {"a polling run on a line the beam has not reached",
     [](const std::string &original) {
         std::string s = original;
         s[payloadStart() + 5 * 8 + 7] = 0x10; // the end of the polling run's line, far ahead
         return test::withChecksum(s);
     },
     "holds a console that could not be: a VCOUNT polling run"},
    {"oversized", [](const std::string &s) { return s + std::string(host::MAX_STATE_BYTES, '\0'); },
     "too large"},
    {"a polling run of 3", [](const std::string &s) { return withMachine(s, "pollRun", 3); },
     "holds a console that could not be: a VCOUNT polling run of 3"},
    {"key bit 10 set", [](const std::string &s) { return withMachine(s, "keys", 0x07FF); },
     "holds a console that could not be: keys 2047"},
    {"key bit 15 set", [](const std::string &s) { return withMachine(s, "keys", 0x83FF); },
     "holds a console that could not be: keys 33791"},
    {"a colour the game never draws in the last pixel",
     [](const std::string &original) {
         std::string s = original;
         std::size_t at = 0;
         machineField("frame", at);
         at += 2 * (SCREEN_PIXELS - 1);
         s[at] = 0x34;
         s[at + 1] = 0x12;
         return test::withChecksum(s);
     },
     "holds a console that could not be: pixel 38399 has colour 0x1234"},
    {"a clock at the limit",
     [](const std::string &s) { return laterBy(s, (std::uint64_t{1} << 56) / CYCLES_PER_FRAME); },
     "holds a console that could not be: a clock of"},
    {"a big fish in play at column 210",
     [](const std::string &s) {
         const std::string active = withValue(s, globalAt(s, "bfishes", ACTIVE), 1);
         return withValue(active, globalAt(s, "bfishes", COL), 210);
     },
     "holds a console that could not be: bfishes[0] column in play 210"},
    {"a small fish in play at column 220",
     [](const std::string &s) {
         const std::string active = withValue(s, globalAt(s, "sfishes", ACTIVE), 1);
         return withValue(active, globalAt(s, "sfishes", COL), 220);
     },
     "holds a console that could not be: sfishes[0] column in play 220"},
    // In play the count is 1 to 4, or 5 once both small fish are eaten in the START press's pass.
    {"lives 0 in play",
     [](const std::string &s) { return withValue(s, globalAt(s, "lives", 0), 0); },
     "holds a console that could not be: lives in play 0"},
    {"lives 6 in play",
     [](const std::string &s) { return withValue(s, globalAt(s, "lives", 0), 6); },
     "holds a console that could not be: lives in play 6"},
    {"lives 5 in play beside a small fish",
     [](const std::string &s) {
         const std::string active = withValue(s, globalAt(s, "sfishes", ENTITY + ACTIVE), 1);
         return withValue(active, globalAt(s, "lives", 0), 5);
     },
     "holds a console that could not be: lives in play 5 with a small fish in play"},
    {"lives 4 on the win screen",
     [](const std::string &s) {
         return withValue(withValue(s, globalAt(s, "state", 0), WIN), globalAt(s, "lives", 0), 4);
     },
     "holds a console that could not be: lives on the win screen 4"},
    {"lives 7 on the win screen",
     [](const std::string &s) {
         return withValue(withValue(s, globalAt(s, "state", 0), WIN), globalAt(s, "lives", 0), 7);
     },
     "holds a console that could not be: lives on the win screen 7"},
    {"lives 7 on the lose screen",
     [](const std::string &s) {
         return withValue(withValue(s, globalAt(s, "state", 0), LOSE), globalAt(s, "lives", 0), 7);
     },
     "holds a console that could not be: lives 7"},
    {"lives -2 on the start screen",
     [](const std::string &s) {
         return withValue(withValue(s, globalAt(s, "state", 0), START), globalAt(s, "lives", 0),
                          static_cast<std::uint32_t>(-2));
     },
     "holds a console that could not be: lives -2"},
};

class RefusedState : public States, public ::testing::WithParamInterface<BadState> {};

TEST_P(RefusedState, GetsOneLineAndChangesNothing) {
    const std::string good = host::saveState();
    const std::string path = (dir / "bad.state").string();
    std::ofstream(path, std::ios::binary) << GetParam().change(good);
    std::string error;
    EXPECT_FALSE(host::loadStateFile(path, error));
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(host::saveState(), good);
}

void PrintTo(const BadState &state, std::ostream *out) {
    *out << state.what;
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedState, ::testing::ValuesIn(BAD_STATES),
                         test::namedBy<BadState>([](const BadState &c) { return c.what; }));

// Whatever the loader takes, the game can play on from and save again: the counts of lives at the
// ends of what play can hold, with the small fish that could change them right in front of the
// player's mouth and A held (or a big fish there), each played a few frames, saved and loaded.
TEST_F(States, EveryCountOfLivesTakenCanBeSavedAgain) {
    const std::string good = host::saveState();
    std::string error;
    struct Counted {
        s32 screen;
        s32 lives;
        bool smallFish; // both small fish on the player, or else both big fish
    };
    for (const Counted c :
         {Counted{GAME, 1, false}, Counted{GAME, 4, true}, Counted{GAME, 5, false},
          Counted{WIN, 6, true}, Counted{LOSE, -1, false}, Counted{START, 6, true}}) {
        SCOPED_TRACE("screen " + std::to_string(c.screen) + ", lives " + std::to_string(c.lives));
        ASSERT_TRUE(host::restoreState(good, "good", error)) << error;
        state = c.screen;
        lives = c.lives;
        for (Entity &fish : sfishes) {
            fish.active = c.smallFish ? 1 : 0;
            fish.col = player.col + 2;
            fish.row = player.row + 2;
        }
        for (Entity &fish : bfishes) {
            fish.active = c.smallFish ? 0 : 1;
            fish.col = player.col + 2;
            fish.row = player.row;
        }
        if (c.screen == GAME && c.lives == 5) {
            for (Entity &fish : sfishes) {
                fish.active = 0;
            }
        }
        const std::string edited = host::saveState();
        ASSERT_TRUE(host::restoreState(edited, "edited", error)) << error;
        for (const u16 keys : {KEY_A, KEY_A, u16{0}, KEY_START, u16{0}}) {
            sim::holdKeys(keys);
            host::runFrames(1);
            ASSERT_TRUE(host::restoreState(host::saveState(), "played on", error)) << error;
        }
    }
}

// Polling runs in a state whose clock has run past 2^52, which the loader moves back a whole
// number of frames: the reads of VCOUNT that follow are those of the same console near power-on,
// and the next save loads. A run left three frames back on line 220 is over; a run of two reads
// with a pixel store after them is over too, and the next read is one read's cycles later.
TEST_F(States, PollingRunsInAFarOnStateReadAsNearPowerOn) {
    const std::string good = host::saveState();
    const std::uint64_t stores = machineNumber(good, "pixelStores");
    const std::uint64_t time = machineNumber(good, "clock") + sim::PIXEL_STORE_CYCLES * stores;
    const std::uint64_t frameStart = time / CYCLES_PER_FRAME * CYCLES_PER_FRAME;
    ASSERT_GE(time - frameStart, std::uint64_t{VBLANK_FIRST_LINE} * CYCLES_PER_LINE);
    std::string oldRun = withMachine(good, "pollLine", 220);
    oldRun = withMachine(oldRun, "pollLineEnd",
                         frameStart - 3 * CYCLES_PER_FRAME + 221 * CYCLES_PER_LINE);
    oldRun = withMachine(oldRun, "pollRun", 2);
    oldRun = withMachine(oldRun, "pollStores", stores);
    // On line 161 with 209 cycles left on it, after a run of two reads there and a store.
    const std::uint64_t at = frameStart + 162 * CYCLES_PER_LINE - 209;
    std::string stored = withMachine(good, "clock", at - sim::PIXEL_STORE_CYCLES * stores);
    stored = withMachine(stored, "pollLine", 161);
    stored = withMachine(stored, "pollLineEnd", frameStart + 162 * CYCLES_PER_LINE);
    stored = withMachine(stored, "pollRun", 2);
    stored = withMachine(stored, "pollStores", stores - 1);
    // Far enough on that the clock itself, and not only the time it and the stores make, is past.
    const std::uint64_t far = ((std::uint64_t{1} << 52) - time) / CYCLES_PER_FRAME + 100;
    ASSERT_GE(machineNumber(laterBy(good, far), "clock"), std::uint64_t{1} << 52);
    for (const std::string &near : {oldRun, stored}) {
        std::vector<std::vector<std::uint64_t>> seen;
        for (const std::string &state : {near, laterBy(near, far)}) {
            std::string error;
            ASSERT_TRUE(host::restoreState(state, "polling", error)) << error;
            std::vector<std::uint64_t> reads;
            for (int read = 0; read < 3; ++read) {
                const std::uint64_t before = sim::cycles();
                reads.push_back(sim::readScanline());
                reads.push_back(sim::cycles() - before);
            }
            ASSERT_TRUE(host::restoreState(host::saveState(), "saved after", error)) << error;
            seen.push_back(reads);
        }
        EXPECT_EQ(seen[0], seen[1]) << "far on, the reads are not those near power-on";
        EXPECT_NE(seen[1][0], 220u) << "the run of three frames back went on";
    }
    std::string error;
    ASSERT_TRUE(host::restoreState(laterBy(stored, far), "stored", error)) << error;
    const std::uint64_t before = sim::cycles();
    EXPECT_EQ(sim::readScanline(), 161);
    EXPECT_EQ(sim::cycles() - before, sim::SCANLINE_READ_CYCLES);
}

// A console that has been running for ages, within a few frames of the clock's limit or the
// store count's, loads, plays on exactly as the same game would, and every state it saves on the
// way loads again (the rewind keeps such states too).
TEST_F(States, AClockNearItsLimitPlaysOnAndSavesAgain) {
    const std::string good = host::saveState();
    const auto expected = play(100, 60);
    const std::uint64_t nearTheLimit = ((std::uint64_t{1} << 56) - 1000000) / CYCLES_PER_FRAME -
                                       machineNumber(good, "clock") / CYCLES_PER_FRAME;
    // The same moment with the stores counted near their limit instead: the time the clock and
    // the stores make stays what it was.
    const std::uint64_t stores = (std::uint64_t{1} << 56) - 1000;
    const std::uint64_t added = stores - machineNumber(good, "pixelStores");
    std::string manyStores = withMachine(good, "pixelStores", stores);
    manyStores = withMachine(manyStores, "pollStores", machineNumber(good, "pollStores") + added);
    const std::uint64_t frames = (sim::PIXEL_STORE_CYCLES * added) / CYCLES_PER_FRAME + 1;
    manyStores = withMachine(manyStores, "clock",
                             machineNumber(good, "clock") + frames * CYCLES_PER_FRAME -
                                 sim::PIXEL_STORE_CYCLES * added);
    manyStores = withMachine(manyStores, "vblanks", machineNumber(good, "vblanks") + frames);
    manyStores = withMachine(manyStores, "pollLineEnd",
                             machineNumber(good, "pollLineEnd") + frames * CYCLES_PER_FRAME);
    for (const std::string &far : {laterBy(good, nearTheLimit), manyStores}) {
        std::string error;
        ASSERT_TRUE(host::restoreState(far, "far on", error)) << error;
        std::vector<Moment> actual;
        for (int f = 100; f < 160; f += 10) {
            auto part = play(f, 10);
            actual.insert(actual.end(), part.begin(), part.end());
            ASSERT_TRUE(host::restoreState(host::saveState(), "saved far on", error)) << error;
        }
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            ASSERT_EQ(actual[i].world, expected[i].world) << "frame " << i;
            ASSERT_TRUE(test::sameFrame(expected[i].frame, actual[i].frame,
                                        test::currentTestName() + "-" + std::to_string(i)));
            ASSERT_EQ((actual[i].cycles - actual[0].cycles) % CYCLES_PER_FRAME,
                      (expected[i].cycles - expected[0].cycles) % CYCLES_PER_FRAME);
        }
    }
}

// The runner: a run saved at its end and loaded by a second run with the rest of the keys ends
// on the same picture as one run with all of them.
TEST_F(States, TheRunnerSavesAndLoadsStates) {
    const auto at = [&](const std::string &name) { return (dir / name).string(); };
    std::ofstream(at("first.txt")) << "30 .\n1 S\n80 U\n";
    std::ofstream(at("rest.txt")) << "60 D\n1 A\n40 U\n";
    std::ofstream(at("all.txt")) << "30 .\n1 S\n80 U\n60 D\n1 A\n40 U\n";
    ASSERT_EQ(test::runChild(
                  {RUNNER_PATH, "--keys", at("first.txt"), "--save-state", at("middle.state")}),
              0);
    ASSERT_EQ(test::runChild({RUNNER_PATH, "--load-state", at("middle.state"), "--keys",
                              at("rest.txt"), "--png", at("split.png")}),
              0);
    ASSERT_EQ(test::runChild({RUNNER_PATH, "--keys", at("all.txt"), "--png", at("whole.png")}), 0);
    std::ifstream split(at("split.png"), std::ios::binary);
    std::ifstream whole(at("whole.png"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(split), {}),
              std::string(std::istreambuf_iterator<char>(whole), {}));

    std::ofstream(at("junk.state")) << "junk";
    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{"--load-state", at("junk.state"), "--frames", "5", "--png",
                                   at("out.png")},
          {"--load-state", at("missing.state"), "--frames", "5", "--png", at("out.png")},
          {"--load-state", at("middle.state"), "--seed", "9", "--frames", "5"},
          {"--frames", "5", "--save-state", at("first.txt"), "--keys", at("first.txt")},
          {"--frames", "5", "--save-state", dir.string()}}) {
        std::vector<std::string> arguments{RUNNER_PATH};
        arguments.insert(arguments.end(), bad.begin(), bad.end());
        std::string errors;
        EXPECT_EQ(test::runChild(arguments, &errors), 1) << bad[0] << " " << bad[1];
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_FALSE(fs::exists(at("out.png")));
    }
}

// A state saved by the first build of release 1.0.0 is this build's own: it loads, and it is the
// very console this build reaches from power-on with the keys it was saved after, every field
// byte for byte, so it plays on as that console does.
TEST(StatesOfThisRelease, TheFirstBuildsStateIsThisBuildsOwn) {
    const std::string folder = STATES_DIR;
    std::string old;
    gzFile file = gzopen((folder + "/release-1.0.0.state.gz").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[4096];
    for (int got = 0; (got = gzread(file, buffer, sizeof buffer)) > 0;) {
        old.append(buffer, static_cast<std::size_t>(got));
    }
    gzclose(file);
    ASSERT_GT(old.size(), 1000U);
    ASSERT_NE(old.find("1.0.0/5a39cae8420f6761"), std::string::npos);

    host::KeyScript keys;
    std::string error;
    ASSERT_TRUE(host::readKeyScript(folder + "/release-1.0.0-keys.txt", keys, error)) << error;
    host::powerOn();
    host::KeyCursor cursor(keys);
    for (std::uint64_t f = 0; f < keys.frames(); ++f) {
        sim::holdKeys(cursor.next());
        host::runFrames(1);
    }
    const std::string reached = host::saveState();

    host::powerOn();
    ASSERT_TRUE(host::restoreState(old, "release-1.0.0.state", error)) << error;
    EXPECT_TRUE(host::saveState() == reached)
        << "the 1.0.0 state is not the console its keys reach";
}

// Every earlier build of release 1.0.0 saved states that are this build's own (their game is this
// one): a state under each of their identities loads. The list is the players' states, written
// here again so that one dropped from the loader's list is caught.
TEST(StatesOfThisRelease, EveryEarlierBuildsStateLoads) {
    host::powerOn();
    host::runFrames(30);
    const std::string mine = host::saveState();
    const std::string identity = host::gameBuildIdentity();
    const std::size_t at = mine.find(identity);
    ASSERT_NE(at, std::string::npos);
    if (identity != "1.0.0/89e3ca2cbb48e138") {
        GTEST_SKIP() << "the game is no longer the one release 1.0.0's builds saved";
    }
    for (const char *earlier :
         {"1.0.0/5a39cae8420f6761", "1.0.0/c89a347b86a67db7", "1.0.0/5cfad0a84dbd328a",
          "1.0.0/eb93980657b85702", "1.0.0/9a9b91b8bc028d76", "1.0.0/2617d9d0a5b03684",
          "1.0.0/58c41e990b6d0f30", "1.0.0/adfbee43893e17f5", "1.0.0/b36db5ebf2cf0084"}) {
        std::string theirs = mine;
        theirs.replace(at, identity.size(), earlier);
        std::string error;
        EXPECT_TRUE(host::restoreState(test::withChecksum(theirs), earlier, error)) << error;
    }
}

// The web build's CRC-32 is zlib's: on nothing, on the classic check string, and on states.
TEST(Checksum, TheWebBuildsSumIsZlibs) {
    const auto zlibSum = [](std::string_view bytes) {
        return crc32(0, reinterpret_cast<const Bytef *>(bytes.data()),
                     static_cast<uInt>(bytes.size()));
    };
    EXPECT_EQ(web::crc32(""), 0u);
    EXPECT_EQ(web::crc32("123456789"), 0xCBF43926u);
    host::powerOn();
    const std::string state = host::saveState();
    EXPECT_EQ(web::crc32(state), zlibSum(state));
    EXPECT_EQ(web::crc32(state.substr(0, 1001)), zlibSum(state.substr(0, 1001)));
}

} // namespace
