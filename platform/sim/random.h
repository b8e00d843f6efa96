// The console C library generator's state at power-on, as the start-up code's copy of the
// library's data leaves it (kept apart from <cstdlib>, which random.cpp stays out of).
#pragma once

#include <cstdint>

namespace sim {
constexpr std::uint64_t RANDOM_AT_POWER_ON = 1;
} // namespace sim
