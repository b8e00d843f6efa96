// The host's stand-in for the console: frame buffer, beam, keys and the clock that drives them.
// Tests, the desktop player and the headless tools use this to power the console on, set the keys,
// watch the beam and read the picture; the game itself only sees "hardware.h".
#pragma once

#include "platform/hardware.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// What a turn of the VCOUNT polling loop costs on the simulated clock: three Thumb instructions
// fetched from the cartridge. The costs of a key read and a pixel store are in "registers.h".
constexpr std::uint64_t SCANLINE_READ_CYCLES = 19;

// The simulated hardware back as it is at power-on: black frame buffer, beam at the top of frame
// 0, no key held. The game's globals are host::powerOn's to clear.
void reset();

// The picture as it is right now.
const u16 *frameBuffer();

// Cycles since power-on, and how many vertical blanks have begun.
std::uint64_t cycles();
std::uint64_t vblanks();
u16 currentLine();
u16 displayControl();

// advance(cycles), which spends cycles doing nothing the game can see, is in "registers.h".
// Move the beam forward to the start of `line` (at once if it is there already).
void skipToLine(u16 line);

// The key register: a 0 bit is a held key.
void setKeys(u16 keyinput);
// Convenience for the held keys as a mask of KEY_ bits.
void holdKeys(u16 held);

// setKeyReadCycles and polledSinceKeyRead are in "registers.h".
// A stretch of the game whose cost is known as a whole, such as a screen drawn: from
// beginCharged to endCharged its key reads and pixel stores cost nothing and no vertical blank
// begins, and endCharged then spends `cycles` at once (beginning the blanks that fall in them).
void beginCharged();
void endCharged(std::uint64_t cycles);

// Give exact values to the next VCOUNT reads; the beam takes over when they run out.
void scriptScanlines(std::vector<u16> values);
std::uint64_t scanlineReads();

// Every pixel store, in order, while recording is on.
void recordStores(bool on);
const std::vector<std::int32_t> &recordedStores();
std::uint64_t pixelStores();

// Called at the start of every vertical blank.
using VBlankHandler = void (*)(void *context);
void setVBlankHandler(VBlankHandler handler, void *context);

// Makes keepRunning() false, so the game's main returns.
void requestStop();

// Everything of the simulated console that decides what happens next, for a saved state: the
// clock, the beam and the polling run, the keys, the display mode, the frame buffer, and the
// random generator's state. (Scripted scanlines, recorded stores and the vertical-blank handler
// belong to whoever is watching, not to the console.)
struct MachineState {
    std::uint64_t clock;
    std::uint64_t pixelStores;
    std::uint64_t vblanks;
    std::uint64_t scanlineReads;
    std::uint64_t pollStores;
    std::uint64_t pollLineEnd;
    std::uint64_t random;
    std::uint32_t pollRun;
    u16 pollLine;
    u16 keys;
    u16 displayControl;
    u16 frame[SCREEN_PIXELS];
};

// Each field of a MachineState once: its name, its place and size in the record, how many numbers
// it holds (the frame buffer one a pixel, each of size / count bytes), and the simulator's own
// variable it is saved from and restored to. Saving, restoring, a state file's writing and reading
// all walk this, in this order.
struct MachineField {
    const char *name;
    std::size_t offset;
    std::size_t size;
    std::size_t count;
    void *live;
};
extern const MachineField MACHINE_FIELDS[12];

void saveMachine(MachineState &state);
// Why a state could not have come about, or "": the clock within reach, the count of vertical
// blanks the one its time gives, the polling run on a line the beam has reached, only keys the
// register has, the display mode the game sets. Restoring any other could keep the simulator
// busy for ever.
std::string machineProblem(const MachineState &state);
// A state whose clock has run on for years is restored a whole number of frames earlier, with
// the beam where it stood.
void restoreMachine(const MachineState &state);

// The console C library generator's state, which srand sets and rand steps.
extern std::uint64_t randomGenerator;

} // namespace sim
