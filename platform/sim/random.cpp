// The console's C library generator, so that a seed gives the same game on the host as on the
// cartridge: a 64-bit linear congruential state; srand sets it, rand steps it and returns bits
// 32-62. These definitions take the place of the host C library's own. <cstdlib> stays out of
// this file: C libraries disagree on whether the pair is declared noexcept.
#include <cstdint>

namespace {
std::uint64_t randomState = 1;
} // namespace

extern "C" {

void srand(unsigned int seed) {
    randomState = seed;
}

int rand() {
    randomState = randomState * 6364136223846793005ULL + 1;
    return static_cast<int>((randomState >> 32) & 0x7FFFFFFF);
}
}

namespace sim {

std::uint64_t randomState() {
    return ::randomState;
}

void setRandomState(std::uint64_t state) {
    ::randomState = state;
}

} // namespace sim
