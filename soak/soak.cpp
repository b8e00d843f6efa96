// bubblefish-soak: plays the host build for millions of frames of random input, across thousands
// of games, checking the game's invariants after every pass of the main loop. Built with
// AddressSanitizer and UndefinedBehaviorSanitizer; the host frame buffer traps any store outside
// the screen. The input is seeded, so a failure replays.
//   bubblefish-soak [--frames N] [--seed S]
#include "host/command_line/command_line.h"
#include "host/command_line/text.h"
#include "host/console/console.h"
#include "host/console/world.h"
#include "host/state/state.h"
#include "main.h"
#include "soak/random_play.h"
#include "tests/hands.h"
#include "world/game.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

namespace {

struct Soak {
    std::uint64_t frames = 0;
    std::uint64_t passes = 0;
    std::uint64_t games = 0;
    std::uint64_t wins = 0;
    std::uint64_t losses = 0;
    std::string failure;
};

bool allowedStep(s32 from, s32 to) {
    switch (from) {
    case START:
        return to == START || to == GAME;
    case GAME:
        return to == GAME || to == WIN || to == LOSE;
    case WIN:
    case LOSE:
        return to == from || to == START;
    default:
        return false;
    }
}

// Everything the rules keep in range, after a pass: what holds at any moment, and that a game
// still going on after its end tests has 1 to 4 lives. The pass of the START press runs the
// game's first update but no end tests, so it may leave 0 or 5 lives (a fish touching or eaten
// in that update) for the next pass to end the game on.
//
// Between passes is where states are saved: the world then also lies within what the state
// loader takes, and now and then the whole console is saved and must load again.
std::string invariantProblem(bool gameSeen, bool endTestsRan, bool wholeState) {
    std::string problem = host::worldProblem(host::hostWorld(), gameSeen);
    if (problem.empty()) {
        problem = host::savedWorldProblem(host::hostWorld());
    }
    std::string error;
    if (problem.empty() && wholeState && !host::restoreState(host::saveState(), "soak", error)) {
        problem = error;
    }
    if (problem.empty() && endTestsRan && state == GAME && (lives < 1 || lives > 4)) {
        return "a game going on with " + std::to_string(lives) + " lives";
    }
    return problem;
}

// Half the games are played by a hand that chases small fish and snaps at them, now and then
// swimming off at random, so that games are won as well as lost.
u16 chasingKeys(std::mt19937_64 &random, std::uint64_t frame) {
    if (state != GAME || random() % 8 == 0) {
        return random_play::randomKeys(random);
    }
    return host::hungryHands(static_cast<int>(frame % 2));
}

Soak soak(std::uint64_t frames, std::uint64_t inputSeed) {
    Soak result;
    std::mt19937_64 random(inputSeed);
    host::powerOn();
    bool gameSeen = false;
    std::uint64_t gameFrames = 0;
    bool chasing = false;
    while (result.frames < frames) {
        const random_play::RandomRun run = random_play::randomRun(random);
        for (std::uint64_t f = 0; f < run.frames && result.frames < frames; ++f, ++result.frames) {
            sim::holdKeys(chasing ? chasingKeys(random, result.frames) : run.keysOn(f));
            std::uint64_t vblanksBefore = sim::vblanks();
            std::uint64_t cyclesBefore = sim::cycles();
            const bool going = host::runFrame([&](s32 before) {
                ++result.passes;
                if (before == START && state == GAME) {
                    ++result.games;
                    chasing = random() % 2 == 0;
                    gameSeen = true;
                    gameFrames = 0;
                }
                result.wins += before == GAME && state == WIN;
                result.losses += before == GAME && state == LOSE;
                std::string problem;
                if (!allowedStep(before, state)) {
                    problem = "screen state " + std::to_string(before) + " went to " +
                              std::to_string(state);
                } else if (before == GAME && state == GAME && sim::vblanks() != vblanksBefore + 1) {
                    problem = "a frame of play took " +
                              std::to_string(sim::vblanks() - vblanksBefore) + " vertical blanks";
                } else if (sim::cycles() - cyclesBefore > 4 * CYCLES_PER_FRAME) {
                    // The longest pass there is: a wait of up to a frame, the drawing, and both end
                    // screens drawn in turn (a win and a B press in the same frame).
                    problem =
                        "one pass took " + std::to_string(sim::cycles() - cyclesBefore) + " cycles";
                } else if (before == GAME || state == GAME || state < START || state > LOSE) {
                    // The world only changes in play; on the screens around it a pass only counts.
                    problem = invariantProblem(gameSeen, before == GAME, result.passes % 1009 == 0);
                }
                if (state == GAME && ++gameFrames > 50000000) {
                    problem = "a game never ends";
                }
                if (!problem.empty()) {
                    result.failure = "frame " + std::to_string(result.frames) + ", pass " +
                                     std::to_string(result.passes) + ": " + problem;
                    return false;
                }
                vblanksBefore = sim::vblanks();
                cyclesBefore = sim::cycles();
                return true;
            });
            if (!going) {
                return result;
            }
        }
    }
    return result;
}

} // namespace

int programMain(int argc, char **argv) {
    host::CommandLine line("bubblefish-soak",
                           "Plays the game for millions of frames of random input, checking "
                           "every rule after every pass.");
    std::uint64_t frames = 1000000;
    std::uint64_t inputSeed = 1;
    line.number("--frames", frames, 1, 10000000000ull, "frames to play (default 1000000)", "N");
    line.number("--seed", inputSeed, 0, ~0ull >> 1, "the random input's seed (default 1)", "S");
    int exitCode = 0;
    if (!line.parseMain(argc, argv, exitCode)) {
        return exitCode;
    }
    const auto began = std::chrono::steady_clock::now();
    const Soak result = soak(frames, inputSeed);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf(
        "soak with input seed %llu: %llu frames, %llu passes, %llu games (%llu won, %llu lost), "
        "%.0f frames a second\n",
        static_cast<unsigned long long>(inputSeed), static_cast<unsigned long long>(result.frames),
        static_cast<unsigned long long>(result.passes),
        static_cast<unsigned long long>(result.games), static_cast<unsigned long long>(result.wins),
        static_cast<unsigned long long>(result.losses),
        static_cast<double>(result.frames) / seconds);
    if (!result.failure.empty()) {
        std::fprintf(stderr, "bubblefish-soak: %s (replay: --seed %llu --frames %llu)\n",
                     result.failure.c_str(), static_cast<unsigned long long>(inputSeed),
                     static_cast<unsigned long long>(result.frames + 1));
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    return host::CommandLine::guarded("bubblefish-soak", [&] { return programMain(argc, argv); });
}
