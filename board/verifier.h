// A run's keys replayed from power-on by the runner (bubblefish-run --verify) in a child process
// of its own, held to a processor time, a memory size and a wall-clock time.
#pragma once

#include "board/rules.h"

#include <chrono>
#include <functional>
#include <string>

namespace board {

struct Limits {
    int cpuSeconds = 20;
    std::size_t memoryBytes = 512u * 1024 * 1024;
    std::chrono::milliseconds wall{30000};
    // How often `waiting` is called while the replay runs: well inside the job's lease.
    std::chrono::milliseconds every{1000};
};

// The runner beside this program (installed together, or in the build's headless folder).
std::string runnerBeside(const std::string &program);

// How a replay went, and whose doing that was.
enum class Replayed {
    Ended,   // to an end screen, or out of keys before one: `ending` says which
    Refused, // the keys broke a limit of the runner's (its processor time), or the runner
             // refused them: final, in `why`
    Fault,   // the board's: the runner was killed from outside, could not start, or was given no
             // time (a machine too loaded to finish it): the job is tried again
    Crashed, // the runner itself failed on these keys: held for the board's operator
};

// The keys' first `frames` frames at most. `waiting` is called every `limits.every` while the
// replay runs (the worker renews its job's lease there).
Replayed replay(const std::string &runner, const std::string &keys, std::uint64_t frames,
                const Limits &limits, const std::function<void()> &waiting, Ending &ending,
                std::string &why);

// The runner's release, from its --version; empty if it does not answer.
std::string runnerRelease(const std::string &runner);

} // namespace board
