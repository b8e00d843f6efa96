// Cycle benchmark: plays scripted games on the cartridge in the emulator and measures, for every
// frame of play, the emulated cycles of updateGame and drawGame and the line on which drawing
// ends, the cycles of one fillScreen, and how many start-screen passes the cartridge makes a
// frame. A function is measured by stepping the emulated CPU from its first instruction until it
// returns to its caller.
//   cycle_benchmark ROM ELF [GAMES]
#include "benchmarks/figures.h"
#include "emulator/costs.h"
#include "host/command_line/command_line.h"
#include "host/command_line/text.h"
#include "host/files/files.h"
#include "main.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t VBLANK_CYCLES =
    std::uint64_t{LINES_PER_FRAME - VBLANK_FIRST_LINE} * CYCLES_PER_LINE;

// Keeps every value instead of running totals, because the median needs them all. An empty list
// gives 0 from each method, so the report can still be printed when no frame was measured.
struct Stats {
    std::vector<std::uint64_t> values;
    std::uint64_t worst() const {
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    }
    std::uint64_t best() const {
        return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
    }
    std::uint64_t median() const {
        if (values.empty()) {
            return 0;
        }
        // nth_element reorders what it works on, so it gets a copy and values stays in the order
        // of play.
        std::vector<std::uint64_t> sorted = values;
        // Only the middle element has to be in its place, which spares a full sort. An even count
        // gives the upper of the two middle values: for 4, 8, 6, 2 the index is 2 and the median
        // 6.
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                         sorted.end());
        return sorted[sorted.size() / 2];
    }
};

// Up for phases 0 to 25, down for 26 to 51, with A added on the last frame of each half: frame 77
// is phase 25, so it holds up and A. The keys depend on the frame number alone, so each game gets
// the same script from its first measured frame.
u16 scriptedKeys(std::uint64_t frame) {
    const std::uint64_t phase = frame % 52;
    const u16 swim = phase < 26 ? KEY_UP : KEY_DOWN;
    return phase == 25 || phase == 51 ? static_cast<u16>(swim | KEY_A) : swim;
}

} // namespace

int programMain(int argc, char **argv) {
    host::CommandLine line("cycle_benchmark",
                           "Times the game's own functions on the cartridge in the mGBA core.");
    std::string rom;
    std::string elf;
    std::uint64_t gameCount = 3;
    line.positional("ROM", rom, "the cartridge image");
    line.positional("ELF", elf, "the cartridge's .elf, for its symbols");
    line.optionalNumber("GAMES", gameCount, 1, 100, "seeded games to play (1 to 100, default 3)");
    bool costsOnly = false;
    line.flag("--costs", costsOnly,
              "print only the cartridge's costs to the start screen and back, as "
              "host/console/cartridge_costs.h holds them");
    int exitCode = 0;
    if (!line.parseMain(argc, argv, exitCode)) {
        return exitCode;
    }
    const int games = static_cast<int>(gameCount);
    std::string error;
    emulator::Console console;
    host::CartridgeCosts costs{};
    // The costs are measured only once the load has succeeded, and either failure leaves its
    // reason in the same error string.
    if (!console.load(rom, elf, error) || !emulator::measureCartridgeCosts(console, costs, error)) {
        std::fprintf(stderr, "cycle_benchmark: %s\n", error.c_str());
        return 1;
    }
    if (costsOnly) {
        std::printf("%s", emulator::costTable(costs).c_str());
        return 0;
    }
    // The games below from power-on again, with no key held.
    console.reset();
    console.holdKeys(0);
    const std::uint32_t drawGame = console.symbol("drawGame").address;
    const std::uint32_t updateGame = console.symbol("updateGame").address;
    const std::uint32_t fillScreen = console.symbol("fillScreen").address;

    // This comes straight after the reset because the call is caught as the start screen is first
    // drawn; stepping any further beforehand could pass it by.
    emulator::Call fill{};
    if (!emulator::measureNextCall(console, fillScreen, fill)) {
        std::fprintf(stderr, "cycle_benchmark: the start screen was never filled\n");
        return 1;
    }
    // The measurement stops partway through a frame. Running on to frame boundaries first makes
    // the count below cover one whole frame and not a remainder.
    for (int i = 0; i < 4; ++i) {
        console.runFrame();
    }
    const auto before = static_cast<std::uint32_t>(console.global("seed"));
    console.runFrame();
    // The start screen adds to seed on its passes, so the difference across one frame is the
    // number of passes. Both readings are 32-bit unsigned, so the difference holds even if seed
    // wraps between them.
    const auto passesPerFrame = static_cast<std::uint32_t>(console.global("seed")) - before;

    Stats update, draw, endLine;
    std::uint64_t frames = 0;
    for (int game = 0; game < games; ++game) {
        // The same seeds whatever the build: how many passes the start screen makes depends on
        // the build, so the seed handed to srand is set at its call.
        console.holdKeys(KEY_START);
        // Stops at the entry of srand, before its first instruction has used the argument, which
        // is the one moment at which the seed can still be exchanged.
        if (!console.stepTo(console.symbol("srand").address, 10000000)) {
            std::fprintf(stderr, "cycle_benchmark: START began no game\n");
            return 1;
        }
        // Game 0 gets 1000, game 1 gets 2000, and so on, the seeds that the report names.
        const std::uint32_t gameSeed = 1000u * static_cast<unsigned>(game + 1);
        // The first argument of an ARM call travels in register 0. The global is written as well,
        // so that the variable and the argument agree.
        console.setRegister(0, gameSeed);
        console.write32(console.symbol("seed").address, gameSeed);
        console.runFrame();
        console.holdKeys(0);
        while (console.global("state") != GAME) {
            console.runFrame();
        }
        for (int i = 0; i < 4; ++i) {
            console.runFrame();
        }
        // Play lasts until the game leaves GAME, with a cap of 30,000 frames for a game that does
        // not end by itself.
        for (std::uint64_t frame = 0; console.global("state") == GAME && frame < 30000; ++frame) {
            // Each frame ends as the blank begins: the drawing pass is next, then the next
            // pass's update.
            console.holdKeys(scriptedKeys(frame));
            emulator::Call d{}, u{};
            // Each call steps the console forward, so the two must be asked for in the order the
            // cartridge makes them: waiting for updateGame first would step past this frame's
            // drawGame. If either is not reached within its limit the game's measuring ends, and
            // nothing is recorded for that frame, which keeps the three lists the same length.
            if (!emulator::measureNextCall(console, drawGame, d, 20000) ||
                !emulator::measureNextCall(console, updateGame, u, 20000)) {
                break;
            }
            draw.values.push_back(d.cycles);
            endLine.values.push_back(d.endLine);
            update.values.push_back(u.cycles);
            ++frames;
            console.runFrame();
        }
        // Five frames without keys on either side keep this START, which leaves the end screen,
        // apart from the play before it and from the START that begins the next game.
        console.holdKeys(0);
        for (int i = 0; i < 5; ++i) {
            console.runFrame();
        }
        console.holdKeys(KEY_START);
        console.runFrame();
        console.holdKeys(0);
        for (int i = 0; i < 5; ++i) {
            console.runFrame();
        }
    }

    std::printf("frames of play measured: %llu in %d games (seeds 1000, 2000, ...)\n",
                static_cast<unsigned long long>(frames), games);
    std::printf(
        "drawGame:   worst %6llu cycles, median %6llu  (%.1f%% / %.1f%% of the vertical blank, %llu)\n",
        static_cast<unsigned long long>(draw.worst()),
        static_cast<unsigned long long>(draw.median()),
        100.0 * static_cast<double>(draw.worst()) / VBLANK_CYCLES,
        100.0 * static_cast<double>(draw.median()) / VBLANK_CYCLES,
        static_cast<unsigned long long>(VBLANK_CYCLES));
    std::printf(
        "drawGame:   least %6llu cycles (a frame of play must outlast line 160, %u cycles)\n",
        static_cast<unsigned long long>(draw.best()), CYCLES_PER_LINE);
    std::printf("updateGame: worst %6llu cycles, median %6llu\n",
                static_cast<unsigned long long>(update.worst()),
                static_cast<unsigned long long>(update.median()));
    std::printf("drawing ends on line: latest %llu, median %llu (the blank runs to line 227)\n",
                static_cast<unsigned long long>(endLine.worst()),
                static_cast<unsigned long long>(endLine.median()));
    std::printf("fillScreen: %llu cycles (%.2f a pixel)\n",
                static_cast<unsigned long long>(fill.cycles),
                static_cast<double>(fill.cycles) / SCREEN_PIXELS);
    std::printf("start-screen passes a frame: %u\n", passesPerFrame);
    std::string iwram;
    // Backticks and commas make the list ready for the Markdown table below; only the first name
    // goes without a comma before it.
    for (const std::string &name : console.functionsInIwram()) {
        iwram += (iwram.empty() ? "`" : ", `") + name + "`";
    }
    std::printf("runs from IWRAM: %s\n", iwram.c_str());
    std::printf("the way to the start screen and back (host/console/cartridge_costs.h):\n%s",
                emulator::costTable(costs).c_str());
    // A part of the blank as text, to one decimal: 41,888 cycles of 83,776 give 50.0%. A pass
    // longer than the blank gives more than 100%.
    const auto share = [](std::uint64_t cycles) {
        char figure[16];
        std::snprintf(figure, sizeof figure, "%.1f%%",
                      100.0 * static_cast<double>(cycles) / VBLANK_CYCLES);
        return std::string(figure);
    };
    char perPixel[16];
    std::snprintf(perPixel, sizeof perPixel, "%.2f",
                  static_cast<double>(fill.cycles) / SCREEN_PIXELS);
    using figures::withCommas;
    // The text goes in through %s because it holds percent signs of its own, which printf would
    // otherwise take for conversions. The joined string is a temporary that lives until the whole
    // statement ends, so c_str() stays valid while printf reads it.
    std::printf(
        "As docs/performance.md gives it:\n%s",
        ("| `" + host::nameOf(rom) + "` | cycles |\n|---|---|\n" +
         figures::row({"`drawGame`, worst frame",
                       withCommas(draw.worst()) + " (" + share(draw.worst()) + " of the blank)"}) +
         figures::row({"`drawGame`, median frame",
                       withCommas(draw.median()) + " (" + share(draw.median()) + ")"}) +
         figures::row({"drawing ends on line, latest", withCommas(endLine.worst())}) +
         figures::row({"`fillScreen`", withCommas(fill.cycles) + " (" + perPixel + " a pixel)"}) +
         figures::row({"`updateGame`, worst / median",
                       withCommas(update.worst()) + " / " + withCommas(update.median())}) +
         figures::row({"start-screen passes a frame", withCommas(passesPerFrame)}) +
         figures::row({"runs from IWRAM", iwram}) + "The least drawing pass takes " +
         withCommas(draw.best()) + " cycles, more than the " + withCommas(CYCLES_PER_LINE) +
         " of line 160\n")
            .c_str());
    return 0;
}

int main(int argc, char **argv) {
    return host::CommandLine::guarded("cycle_benchmark", [&] { return programMain(argc, argv); });
}
