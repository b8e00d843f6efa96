// How a replay from power-on ended, as the runner's --verify says it in one line of JSON and the
// board reads it: one record, written and read here alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

struct Verification {
    std::string end;   // "win", "lose" or "none"
    std::string state; // the screen it ended on: "win screen", "playing", …
    std::uint64_t frames = 0;
    std::uint32_t seed = 0;
    std::int32_t lives = 0;
    std::uint32_t eaten = 0;
    std::string play; // SHA-256 of what the game did, frame by frame, in hex
};

// {"end":"win","frames":318,"state":"win screen","seed":87647,"lives":5,"eaten":2,"play":"…"}
std::string verificationLine(const Verification &verification);
// The record of a line verificationLine wrote, byte for byte; false for any other line.
bool readVerificationLine(std::string_view line, Verification &verification);

} // namespace host
