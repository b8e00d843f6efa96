// The cartridge's costs on the way to the start screen and back, measured in the mGBA core by
// stepping it an instruction at a time: the figures of host/console/cartridge_costs.h.
#pragma once

#include "emulator/emulator.h"
#include "host/console/cartridge_costs.h"

#include <cstdint>
#include <string>

namespace emulator {

// One call of a function: its cycles from its first instruction until it is back in its caller,
// and the line the beam is on then.
struct Call {
    std::uint64_t cycles;
    u16 endLine;
};

// Steps until the function at `entry` is entered (at most `limit` instructions), then until it
// returns. False when it was not entered.
bool measureNextCall(Console &console, std::uint32_t entry, Call &call,
                     std::uint64_t limit = 2000000);

// Steps until the next instruction is the key read of a pass of the main loop (at most `limit`
// instructions) and gives the cycle it starts on. False when there was none.
bool stepToKeyRead(Console &console, std::uint64_t &cycle, std::uint64_t limit = 2000000);

// Powers the loaded cartridge on (again) and measures every entry; the console is left wherever
// the measurement ends. False, with the reason, when the cartridge does not behave as the
// measurement expects.
bool measureCartridgeCosts(Console &console, host::CartridgeCosts &costs, std::string &error);

// The entries as C++ initialisers, one a line, as host/console/cartridge_costs.h holds them.
std::string costTable(const host::CartridgeCosts &costs);

} // namespace emulator
