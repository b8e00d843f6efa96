// bubblefish-console-soak: the cartridge in the emulator for many frames of random input. It
// counts what the emulator core reports as errors (accesses to unmapped or invalid memory among
// them) and checks the game's invariants, read from the console's RAM, after every frame.
//   bubblefish-console-soak ROM ELF [--frames N] [--seed S]
#include "emulator/lockstep.h"
#include "host/command_line/command_line.h"
#include "host/command_line/text.h"
#include "main.h"

#include <chrono>
#include <cstdio>
#include <random>

namespace {

// Plays a cartridge in an emulated console with seeded random keys and stops at the first frame
// that breaks a rule. programMain loads the ROM and ELF, then holds the keys from randomKeys for a
// run of frames, steps the console one frame, reads the game's world back and has it checked. The
// generator is the only source of chance, so the same seed and ROM get the same input. The screen
// state of the frame before is carried along to notice where a game begins.
u16 randomKeys(std::mt19937_64 &random) {
    const auto roll = random() % 100;
    if (roll < 2) {
        return KEY_B;
    }
    // Rolls 2 to 9, so START comes 8 times in 100 and B twice. The other 90 rolls draw the three
    // play keys independently, each held one time in three, so UP and DOWN can be held together.
    if (roll < 10) {
        return KEY_START;
    }
    return static_cast<u16>((random() % 3 == 0 ? KEY_UP : 0) | (random() % 3 == 0 ? KEY_DOWN : 0) |
                            (random() % 3 == 0 ? KEY_A : 0));
}

} // namespace

int programMain(int argc, char **argv) {
    host::CommandLine line("bubblefish-console-soak",
                           "Plays the cartridge in the mGBA core for frames of random input, "
                           "checking the game's rules at every frame's end.");
    std::string rom;
    std::string elf;
    std::uint64_t frames = 100000;
    std::uint64_t inputSeed = 1;
    line.positional("ROM", rom, "the cartridge image");
    line.positional("ELF", elf, "the cartridge's .elf, for its symbols");
    line.number("--frames", frames, 1, 100000000, "frames to play (default 100000)", "N");
    line.number("--seed", inputSeed, 0, ~0ull >> 1, "the random input's seed (default 1)", "S");
    int exitCode = 0;
    if (!line.parseMain(argc, argv, exitCode)) {
        return exitCode;
    }
    emulator::Console console;
    std::string error;
    if (!console.load(rom, elf, error)) {
        std::fprintf(stderr, "bubblefish-console-soak: %s\n", error.c_str());
        return 1;
    }
    std::mt19937_64 random(inputSeed);
    const auto began = std::chrono::steady_clock::now();
    std::uint64_t games = 0;
    s32 previous = START;
    u16 keys = 0;
    // runLeft starts at 0 so that the first frame draws keys. A run then lasts 1 to 60 frames: a
    // draw of 59 gives 60, the drawing frame included.
    for (std::uint64_t frame = 0, runLeft = 0; frame < frames; ++frame) {
        if (runLeft == 0) {
            keys = randomKeys(random);
            runLeft = 1 + random() % 60;
        }
        --runLeft;
        // Runs of A snapping: pressed anew every other frame.
        console.holdKeys(keys & KEY_A && frame % 2 == 1 ? static_cast<u16>(keys & ~KEY_A) : keys);
        console.runFrame();
        const emulator::WorldState world = emulator::consoleWorld(console);
        // Counted before the check below, so the frame that enters GAME is already judged as one
        // with a game seen. Staying in GAME adds nothing.
        games += previous != GAME && world.state == GAME;
        previous = world.state;
        std::string problem = host::worldProblem(world, games > 0);
        // The core's errors are looked at only when the world is in order, so a broken rule is the
        // one reported. A single logged error ends the run.
        if (problem.empty() && console.errorsLogged() != 0) {
            problem =
                std::to_string(console.errorsLogged()) + " errors reported by the emulator core";
        }
        if (!problem.empty()) {
            std::fprintf(
                stderr,
                "bubblefish-console-soak: frame %llu: %s (run with MGBA_LOG=1 to see them)\n",
                static_cast<unsigned long long>(frame + 1), problem.c_str());
            return 1;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf(
        "console soak with input seed %llu: %llu frames, %llu games, %llu errors from the core, "
        "%.0f frames a second\n",
        static_cast<unsigned long long>(inputSeed), static_cast<unsigned long long>(frames),
        static_cast<unsigned long long>(games),
        static_cast<unsigned long long>(console.errorsLogged()),
        static_cast<double>(frames) / seconds);
    return 0;
}

int main(int argc, char **argv) {
    return host::CommandLine::guarded("bubblefish-console-soak",
                                      [&] { return programMain(argc, argv); });
}
