// The console's C library generator, so that a seed gives the same game on the host as on the
// cartridge: a 64-bit linear congruential state; srand sets it, rand steps it and returns bits
// 32-62. These definitions take the place of the host C library's own. <cstdlib> stays out of
// this file: C libraries disagree on whether the pair is declared noexcept.
#include "platform/sim/random.h"

#include <cstdint>

namespace sim {
// The generator's state, which saved states hold (see MACHINE_FIELDS).
std::uint64_t randomGenerator = RANDOM_AT_POWER_ON;
} // namespace sim

extern "C" {

void srand(unsigned int seed) {
    sim::randomGenerator = seed;
}

int rand() {
    sim::randomGenerator = sim::randomGenerator * 6364136223846793005ULL + 1;
    return static_cast<int>((sim::randomGenerator >> 32) & 0x7FFFFFFF);
}
}
