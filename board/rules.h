// What the board takes and how it tells runs apart: the keys of a run made canonical, and
// how a replay ended, all without a database or a network.
#pragma once

#include "board/names.h"

#include "host/digest.h"
#include "host/verification.h"
#include "platform/hardware.h"

#include "host/keyscript.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace board {

// The category a request that names none asks for (the board's first), and the most entries a
// page of the board holds, which a page without a limit gets.
inline constexpr const char *DEFAULT_CATEGORY = "fastest-win";
inline constexpr std::uint64_t PAGE_ENTRIES = 100;

// The most a link may be, and its script once inflated.
constexpr std::size_t MOST_LINK_BYTES = 64 * 1024;
constexpr std::size_t MOST_SCRIPT_BYTES = 1024 * 1024;
// The keys the game reads: A, B, START, UP and DOWN. The others change nothing and are dropped
// from a run's keys, so that a copy with an extra key held is the same run.
constexpr u16 KEYS_READ = KEY_A | KEY_B | KEY_START | KEY_UP | KEY_DOWN;

// A submitted link, read: its script with only the keys the game reads, with its digest.
// Refused in one line, before anything is replayed. However long the script, only its frames up
// to a category's most are replayed.
struct Submission {
    host::KeyScript keys;
    std::string digest; // SHA-256 of the keys' lines, in hex
};
bool readSubmission(std::string_view link, std::string_view release, Submission &submission,
                    std::string &error);

host::KeyScript keysTheGameReads(const host::KeyScript &script);
// SHA-256 in hex of a script's lines (host::sha256Hex for any bytes).
std::string digestOf(const host::KeyScript &script);

// How a replay from power-on ended, as the runner's --verify says it.
using Ending = host::Verification;
bool readEnding(std::string_view line, Ending &ending);
// Why a replay that did not end on the category's screen is not ranked; `mostFrames` is how far
// the category replays.
std::string notAWin(const Ending &ending, std::uint64_t mostFrames);

// The console's frames a second: 2^24 cycles a second, 280,896 a frame (about 59.73).
constexpr double FRAMES_PER_SECOND = static_cast<double>(CPU_CLOCK_HZ) / CYCLES_PER_FRAME;
// "30 minutes of play", "12 seconds of play": frames as the time they play for, rounded.
std::string playTime(std::uint64_t frames);

} // namespace board
