// The cartridge in the mGBA emulator core: load the ROM and its symbols, hold keys, run frames,
// and read the game's globals and the frame buffer out of the emulated console.
#pragma once

#include "emulator/symbols.h"
#include "host/frame.h"
#include "platform/hardware.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct mCore;

namespace emulator {

using host::Frame;

class Console {
  public:
    Console();
    ~Console();
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    // Loads rom (the .gba) and the symbols of elf (the .elf built with it), and resets.
    bool load(const std::string &rom, const std::string &elf, std::string &error);

    // The cartridge started again, as at power-on.
    void reset();
    // Keys held from now on, as KEY_ bits (1 = held).
    void holdKeys(u16 held);
    // Runs until the next vertical blank begins.
    void runFrame();
    // Runs one instruction.
    void step();

    // What the CPU would read there.
    std::uint32_t read32(std::uint32_t address) const;
    u16 read16(std::uint32_t address) const;
    std::uint8_t read8(std::uint32_t address) const;
    void write32(std::uint32_t address, std::uint32_t value);
    // A global of the game by name, e.g. "lives"; sizes of 1, 2 or 4 bytes.
    std::int64_t global(const std::string &name, std::uint32_t offset = 0,
                        std::uint32_t size = 0) const;
    const Symbol &symbol(const std::string &name) const;
    // The game's functions that run from IWRAM (copied there by the start-up), by the names the
    // game gives them, in order.
    std::vector<std::string> functionsInIwram() const;

    // The mode-3 frame buffer as it is in video memory now.
    Frame videoMemory() const;

    std::uint64_t cycles() const;
    std::uint32_t programCounter() const; // the instruction about to run
    std::uint32_t linkRegister() const;
    void setRegister(int index, std::uint32_t value);
    std::uint32_t registerValue(int index) const;
    // Whether the instruction about to run is a halfword load from `address` (the Thumb forms
    // the game's code uses to read a register).
    bool loadsHalfwordFrom(std::uint32_t address) const;
    // Steps until the instruction at `address` is next, at most `limit` instructions.
    bool stepTo(std::uint32_t address, std::uint64_t limit);

    // Messages the core logged at error level or worse, such as accesses to unmapped memory.
    std::uint64_t errorsLogged() const;

  private:
    mCore *core_ = nullptr;
    std::vector<std::uint32_t> picture_;
    std::map<std::string, Symbol> symbols_;
};

} // namespace emulator
