// Speed benchmark: plays the same key scripts from power-on on the host build and on the
// cartridge in the mGBA core, in turn in the same run, and prints the frames a second of each and
// their ratio. The scripts: an idle start screen, active play (a new game begun as soon as one
// ends), whole games with waits on the screens between them, and the soak's random play. Each is
// played in five pairs, the host then the cartridge, and each figure is the median over the pairs
// (the ratio the median of the pairs' own ratios): a moment of load on a shared machine falls on
// both sides of a pair, and the best run of each side would flatter whichever the noise favoured.
//   speed_benchmark ROM ELF [FRAMES]
#include "benchmarks/figures.h"
#include "emulator/emulator.h"
#include "host/command_line/command_line.h"
#include "host/command_line/text.h"
#include "host/console/console.h"
#include "host/keyscript.h"
#include "main.h"
#include "soak/random_play.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

struct Script {
    const char *name;
    const char *readmeName; // its row in the table in docs/performance.md
    host::KeyScript keys;
};

// A small fixed generator, so that the scripts are the same on every machine.
struct Dice {
    std::uint32_t state;
    std::uint32_t roll(std::uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    }
};

void hold(host::KeyScript &script, std::uint32_t frames, u16 keys) {
    script.runs.push_back({frames, keys});
}

// Swimming up and down with a snap at the turns, 52 frames a round.
void swim(host::KeyScript &script, Dice &dice) {
    const u16 first = dice.roll(2) == 0 ? KEY_UP : KEY_DOWN;
    const u16 second = first == KEY_UP ? KEY_DOWN : KEY_UP;
    hold(script, 25, first);
    hold(script, 1, static_cast<u16>(first | KEY_A));
    hold(script, 25, second);
    hold(script, 1, static_cast<u16>(second | KEY_A));
}

host::KeyScript idleScript(std::uint64_t frames) {
    host::KeyScript script;
    hold(script, static_cast<std::uint32_t>(frames), 0);
    return script;
}

// START every ten frames does nothing in play, and begins a new game within twenty frames of the
// last one's end.
host::KeyScript activeScript(std::uint64_t frames) {
    host::KeyScript script;
    Dice dice{7};
    hold(script, 30, 0);
    while (script.frames() < frames) {
        const u16 swimKey = dice.roll(2) == 0 ? KEY_UP : KEY_DOWN;
        hold(script, 1, KEY_START);
        hold(script, 8, swimKey);
        hold(script, 1, static_cast<u16>(swimKey | KEY_A));
    }
    return script;
}

// Whole games: a wait on the start screen, START, some play, B or not, a wait on the end screen
// and START back to the start screen.
host::KeyScript mixedScript(std::uint64_t frames) {
    host::KeyScript script;
    Dice dice{11};
    while (script.frames() < frames) {
        hold(script, 60 + dice.roll(540), 0);
        hold(script, 1, KEY_START);
        for (std::uint32_t rounds = 12 + dice.roll(36); rounds > 0; --rounds) {
            swim(script, dice);
        }
        if (dice.roll(2) == 0) {
            hold(script, 1, KEY_B);
        }
        hold(script, 60 + dice.roll(240), 0);
        hold(script, 1, KEY_START);
    }
    return script;
}

struct Result {
    double framesPerSecond;
    std::uint64_t framesInPlay;
    double playSeconds; // spent on the frames that began in play
};

using Clock = std::chrono::steady_clock;

// Times a whole script, and apart the stretches of frames that begin in play, so that the clock
// is read only where play begins or ends.
class Timing {
  public:
    void frame(bool playing) {
        if (playing != playing_) {
            const auto now = Clock::now();
            if (playing_) {
                playSeconds_ += std::chrono::duration<double>(now - since_).count();
            }
            since_ = now;
            playing_ = playing;
        }
        inPlay_ += playing ? 1 : 0;
    }
    Result finish(std::uint64_t frames) {
        frame(false);
        const double seconds = std::chrono::duration<double>(Clock::now() - began_).count();
        return {static_cast<double>(frames) / seconds, inPlay_, playSeconds_};
    }

  private:
    Clock::time_point began_ = Clock::now();
    Clock::time_point since_ = began_;
    bool playing_ = false;
    std::uint64_t inPlay_ = 0;
    double playSeconds_ = 0;
};

Result runHost(const host::KeyScript &script, std::uint64_t frames) {
    Timing timing;
    host::powerOn();
    host::KeyCursor keys(script);
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        sim::holdKeys(keys.next());
        timing.frame(state == GAME);
        host::runFrames(1);
    }
    return timing.finish(frames);
}

Result runCartridge(emulator::Console &console, const host::KeyScript &script,
                    std::uint64_t frames) {
    const std::uint32_t stateAddress = console.symbol("state").address;
    Timing timing;
    host::KeyCursor keys(script);
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        console.holdKeys(keys.next());
        timing.frame(console.read32(stateAddress) == GAME);
        console.runFrame();
    }
    return timing.finish(frames);
}

// Frames in play a second, or 0 where there were none.
double playRate(const Result &result) {
    return result.playSeconds > 0 ? static_cast<double>(result.framesInPlay) / result.playSeconds
                                  : 0;
}

constexpr int PAIRS = 5;

double median(std::array<double, PAIRS> values) {
    std::sort(values.begin(), values.end());
    return values[PAIRS / 2];
}

} // namespace

int programMain(int argc, char **argv) {
    host::CommandLine line("speed_benchmark",
                           "The host build's speed against the mGBA core's, on the same key "
                           "scripts.");
    std::string rom;
    std::string elf;
    std::uint64_t frames = 36000;
    line.positional("ROM", rom, "the cartridge image");
    line.positional("ELF", elf, "the cartridge's .elf, for its symbols");
    line.optionalNumber("FRAMES", frames, 1000, 10000000,
                        "frames a script (1000 to 10000000, default 36000)");
    int exitCode = 0;
    if (!line.parseMain(argc, argv, exitCode)) {
        return exitCode;
    }
    const Script scripts[] = {
        {"idle start screen", "idle start screen", idleScript(frames)},
        {"active play", "active play", activeScript(frames)},
        {"whole games", "whole games, with waits between", mixedScript(frames)},
        {"random play", "the soak's random play", random_play::randomPlay(1, frames)}};
    // Each script's row as the table in docs/performance.md has it, printed once every script has
    // run.
    std::string readme = "| script | host build | mGBA core | host / mGBA | in play |\n"
                         "|---|---|---|---|---|\n";

    std::printf("%llu frames a script, from power-on; medians of %d interleaved pairs\n",
                static_cast<unsigned long long>(frames), PAIRS);
    std::printf("%-18s %14s %14s %8s %16s %14s\n", "script", "host frames/s", "mGBA frames/s",
                "ratio", "in play (h / m)", "ratio in play");
    for (const Script &script : scripts) {
        std::array<double, PAIRS> hostRates{};
        std::array<double, PAIRS> cartridgeRates{};
        std::array<double, PAIRS> ratios{};
        std::array<double, PAIRS> playRatios{};
        Result host{0, 0, 0};
        Result cartridge{0, 0, 0};
        for (int pair = 0; pair < PAIRS; ++pair) {
            emulator::Console console;
            std::string error;
            if (!console.load(rom, elf, error)) {
                std::fprintf(stderr, "speed_benchmark: %s\n", error.c_str());
                return 1;
            }
            host = runHost(script.keys, frames);
            cartridge = runCartridge(console, script.keys, frames);
            hostRates[pair] = host.framesPerSecond;
            cartridgeRates[pair] = cartridge.framesPerSecond;
            ratios[pair] = host.framesPerSecond / cartridge.framesPerSecond;
            playRatios[pair] = playRate(cartridge) > 0 ? playRate(host) / playRate(cartridge) : 0;
        }
        char inPlay[32] = "-";
        if (median(playRatios) > 0) {
            std::snprintf(inPlay, sizeof inPlay, "%.1fx", median(playRatios));
        }
        std::printf("%-18s %14.0f %14.0f %7.1fx %7llu / %-7llu %13s\n", script.name,
                    median(hostRates), median(cartridgeRates), median(ratios),
                    static_cast<unsigned long long>(host.framesInPlay),
                    static_cast<unsigned long long>(cartridge.framesInPlay), inPlay);
        // The first row names the unit for the column.
        readme += figures::row({script.readmeName,
                                figures::rounded(median(hostRates), 4) +
                                    (&script == &scripts[0] ? " frames a second" : ""),
                                figures::rounded(median(cartridgeRates), 3),
                                figures::rounded(median(ratios), 3) + " times",
                                median(playRatios) > 0
                                    ? figures::rounded(median(playRatios), 3) + " times"
                                    : std::string()});
    }
    std::printf("As docs/performance.md gives it:\n%s", readme.c_str());
    return 0;
}

int main(int argc, char **argv) {
    return host::CommandLine::guarded("speed_benchmark", [&] { return programMain(argc, argv); });
}
