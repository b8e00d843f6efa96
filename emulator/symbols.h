// The game's globals and functions in the cartridge's .elf: where each lies and how big it is.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace emulator {

struct Symbol {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    bool function = false; // code, not data
};

// Reads the symbol table of an ELF file. C++ names are kept as the compiler wrote them, and are
// also entered demangled without their argument list ("drawRect"), so callers can use the game's
// own names. Returns false and says why in `error` when the file cannot be read.
bool readSymbols(const std::string &path, std::map<std::string, Symbol> &symbols,
                 std::string &error);

} // namespace emulator
