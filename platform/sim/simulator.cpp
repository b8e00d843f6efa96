// The simulated console behind the host's registers.
#include "platform/sim/simulator.h"
#include "platform/sim/random.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>

namespace sim {

Core core;

namespace {

constexpr std::uint64_t FIRST_VBLANK_CYCLE = std::uint64_t{VBLANK_FIRST_LINE} * CYCLES_PER_LINE;

// What the game's accesses touch less often than the clock.
struct Machine {
    std::uint64_t vblanks;
    std::uint64_t scanlineReads;
    std::uint64_t pollStores;    // the pixel stores made before the VCOUNT reads of core.pollRun
    std::uint64_t chargedStores; // pixel stores made in charged stretches, which the clock skips
    u16 pollLine;                // what they saw
    std::uint64_t pollLineEnd;   // the cycle on which the beam leaves that line
    u16 displayControl;
    bool stopRequested;
};

Machine machine;
std::deque<u16> scriptedScanlines;
std::vector<std::int32_t> stores;
VBlankHandler vblankHandler = nullptr;
void *vblankContext = nullptr;

// Vertical blanks begun by cycle c: the first begins at line 160 of frame 0.
std::uint64_t vblanksBy(std::uint64_t c) {
    return (c + CYCLES_PER_FRAME - FIRST_VBLANK_CYCLE) / CYCLES_PER_FRAME;
}

u16 lineAt(std::uint64_t cycle) {
    return static_cast<u16>((cycle / CYCLES_PER_LINE) % LINES_PER_FRAME);
}

} // namespace

void settle() {
    if (core.charged) {
        core.storeLimit =
            core.recording ? core.pixelStores + 1 : std::numeric_limits<std::uint64_t>::max();
        return;
    }
    while (now() >= core.nextVBlank) {
        ++machine.vblanks;
        core.nextVBlank += CYCLES_PER_FRAME;
        if (vblankHandler != nullptr) {
            vblankHandler(vblankContext);
        }
    }
    const std::uint64_t storesToVBlank =
        (core.nextVBlank - now() + PIXEL_STORE_CYCLES - 1) / PIXEL_STORE_CYCLES;
    core.storeLimit = core.pixelStores + (core.recording ? 1 : storesToVBlank);
}

void lookAtStore(std::int64_t index) {
    if (core.recording) {
        stores.push_back(static_cast<std::int32_t>(index));
    }
    settle();
}

void storeOutside(std::int64_t index) {
    std::fprintf(stderr, "frame buffer: pixel store outside the screen, at element %lld\n",
                 static_cast<long long>(index));
    std::abort();
}

void reset() {
    core = Core{};
    core.nextVBlank = FIRST_VBLANK_CYCLE;
    core.keyReadCycles = KEY_READ_CYCLES;
    core.keys = KEYS_ALL;
    machine = Machine{};
    // The C library's generator too: its state is the start-up code's copy of its data, so a
    // power-on after a game is the console as the first power-on left it.
    randomGenerator = RANDOM_AT_POWER_ON;
    scriptedScanlines.clear();
    stores.clear();
    settle();
}

const u16 *frameBuffer() {
    return core.frame;
}
std::uint64_t cycles() {
    return now();
}
std::uint64_t vblanks() {
    return machine.vblanks;
}
u16 displayControl() {
    return machine.displayControl;
}

u16 currentLine() {
    return lineAt(now());
}

void skipToLine(u16 line) {
    const std::uint64_t target = std::uint64_t{line} * CYCLES_PER_LINE;
    const std::uint64_t inFrame = now() % CYCLES_PER_FRAME;
    advance((target + CYCLES_PER_FRAME - inFrame) % CYCLES_PER_FRAME);
}

void setKeys(u16 keyinput) {
    core.keys = keyinput;
}
void holdKeys(u16 held) {
    core.keys = static_cast<u16>(KEYS_ALL & ~held);
}

namespace {
std::uint64_t storesBeforeCharge;
std::uint64_t readCyclesBeforeCharge;
} // namespace

void beginCharged() {
    storesBeforeCharge = core.pixelStores;
    readCyclesBeforeCharge = core.keyReadCycles;
    core.keyReadCycles = 0;
    core.charged = true;
    settle();
}

// The stores made since beginCharged come off the count that the clock charges, and are kept
// apart; nothing else has moved the clock meanwhile.
void endCharged(std::uint64_t cycles) {
    machine.chargedStores += core.pixelStores - storesBeforeCharge;
    core.pixelStores = storesBeforeCharge;
    core.keyReadCycles = readCyclesBeforeCharge;
    core.charged = false;
    core.clock += cycles;
    settle();
}

void scriptScanlines(std::vector<u16> values) {
    scriptedScanlines.assign(values.begin(), values.end());
}
std::uint64_t scanlineReads() {
    return machine.scanlineReads;
}

void recordStores(bool on) {
    core.recording = on;
    stores.clear();
    settle();
}
const std::vector<std::int32_t> &recordedStores() {
    return stores;
}
std::uint64_t pixelStores() {
    return core.pixelStores + machine.chargedStores;
}

void setVBlankHandler(VBlankHandler handler, void *context) {
    vblankHandler = handler;
    vblankContext = context;
}

void requestStop() {
    machine.stopRequested = true;
}

#define MACHINE_FIELD(field, variable)                                                             \
    MachineField {                                                                                 \
#field, offsetof(MachineState, field), sizeof(MachineState::field),                        \
            sizeof(MachineState::field) / sizeof((variable)[0]), &(variable)                       \
    }
#define MACHINE_NUMBER(field, variable)                                                            \
    MachineField {                                                                                 \
#field, offsetof(MachineState, field), sizeof(MachineState::field), 1, &(variable)         \
    }

const MachineField MACHINE_FIELDS[12] = {MACHINE_NUMBER(clock, core.clock),
                                         MACHINE_NUMBER(pixelStores, core.pixelStores),
                                         MACHINE_NUMBER(vblanks, machine.vblanks),
                                         MACHINE_NUMBER(scanlineReads, machine.scanlineReads),
                                         MACHINE_NUMBER(pollStores, machine.pollStores),
                                         MACHINE_NUMBER(pollLineEnd, machine.pollLineEnd),
                                         MACHINE_NUMBER(random, randomGenerator),
                                         MACHINE_NUMBER(pollRun, core.pollRun),
                                         MACHINE_NUMBER(pollLine, machine.pollLine),
                                         MACHINE_NUMBER(keys, core.keys),
                                         MACHINE_NUMBER(displayControl, machine.displayControl),
                                         MACHINE_FIELD(frame, core.frame)};

#undef MACHINE_FIELD
#undef MACHINE_NUMBER

// Every field has the size of the variable it comes from.
static_assert(sizeof(MachineState::frame) == sizeof(Core::frame) &&
              sizeof(MachineState::pollRun) == sizeof(Core::pollRun) &&
              sizeof(MachineState::pollLine) == sizeof(u16) &&
              sizeof(MachineState::keys) == sizeof(Core::keys));

void saveMachine(MachineState &state) {
    for (const MachineField &field : MACHINE_FIELDS) {
        std::memcpy(reinterpret_cast<char *>(&state) + field.offset, field.live, field.size);
    }
}

std::string machineProblem(const MachineState &state) {
    constexpr std::uint64_t LIMIT = std::uint64_t{1} << 56;
    if (state.clock >= LIMIT || state.pixelStores >= LIMIT) {
        return "a clock of " + std::to_string(state.clock) + " cycles and " +
               std::to_string(state.pixelStores) + " stores";
    }
    const std::uint64_t time = state.clock + PIXEL_STORE_CYCLES * state.pixelStores;
    if (state.vblanks != vblanksBy(time)) {
        return std::to_string(state.vblanks) + " vertical blanks at cycle " + std::to_string(time);
    }
    // The polling run's line is one the beam has been on, and ends where that line ends; before
    // the first read there is none.
    const bool noLineYet = state.pollLineEnd == 0 && state.pollLine == 0 && state.pollRun == 0;
    const bool lineSeen = state.pollLineEnd != 0 && state.pollLineEnd % CYCLES_PER_LINE == 0 &&
                          state.pollLineEnd <= (time / CYCLES_PER_LINE + 1) * CYCLES_PER_LINE &&
                          state.pollLine == lineAt(state.pollLineEnd - 1);
    if ((!noLineYet && !lineSeen) || state.pollRun > 2 || state.pollStores > state.pixelStores) {
        return "a VCOUNT polling run of " + std::to_string(state.pollRun) + " on line " +
               std::to_string(state.pollLine);
    }
    if ((state.keys & ~KEYS_ALL) != 0) {
        return "keys " + std::to_string(state.keys);
    }
    if (state.displayControl != (MODE_3 | BG2_ENABLE)) {
        return "display control " + std::to_string(state.displayControl);
    }
    return "";
}

namespace {

// A clock or a store count past this has run for years of play: more than any run reaches, but
// well short of the limit the loader holds them to.
constexpr std::uint64_t REBASE_FROM = std::uint64_t{1} << 52;

// The same console a whole number of frames earlier, for a state whose clock or store count has
// run far on (a state made by hand, or years of play): the beam, the next blank and the polling
// run stand where they stood, so the game plays on exactly as it would have, and the states it
// saves later, after any run, stay within the limit. What the polling run needs of the stores
// is only whether one came after its reads.
MachineState rebased(MachineState s) {
    if (s.clock < REBASE_FROM && s.pixelStores < REBASE_FROM) {
        return s;
    }
    const std::uint64_t time = s.clock + PIXEL_STORE_CYCLES * s.pixelStores;
    // Two frames are kept, so that the line of a polling run that ended long ago can be kept too.
    const std::uint64_t frames = time / CYCLES_PER_FRAME - 2;
    const std::uint64_t shift = frames * CYCLES_PER_FRAME;
    const std::uint64_t stores = s.pollStores == s.pixelStores ? 0 : 1;
    s.pixelStores = stores;
    s.pollStores = 0;
    s.clock = time - shift - PIXEL_STORE_CYCLES * stores;
    s.vblanks -= frames;
    if (s.pollLineEnd > shift) {
        s.pollLineEnd -= shift;
    } else if (s.pollLineEnd != 0) {
        s.pollLineEnd = s.pollLineEnd % CYCLES_PER_FRAME + CYCLES_PER_FRAME;
    }
    return s;
}

} // namespace

// The next vertical blank follows from the count of those begun; the store limit is worked out
// again from the clock. What belongs to whoever is watching (scripted scanlines, a stop asked
// for) starts afresh.
void restoreMachine(const MachineState &saved) {
    const MachineState state = rebased(saved);
    for (const MachineField &field : MACHINE_FIELDS) {
        std::memcpy(field.live, reinterpret_cast<const char *>(&state) + field.offset, field.size);
    }
    core.nextVBlank = FIRST_VBLANK_CYCLE + machine.vblanks * CYCLES_PER_FRAME;
    machine.stopRequested = false;
    scriptedScanlines.clear();
    settle();
}

void writeDisplayControl(u16 value) {
    core.pollRun = 0;
    machine.displayControl = value;
}

namespace {

// The first cycle after `time` on which the beam begins line `line`.
std::uint64_t nextStartOf(u16 line, std::uint64_t time) {
    const std::uint64_t start =
        time / CYCLES_PER_FRAME * CYCLES_PER_FRAME + std::uint64_t{line} * CYCLES_PER_LINE;
    return start > time ? start : start + CYCLES_PER_FRAME;
}

// What a read knows of the loop that makes it: nothing, or the test it makes (VCOUNT < line, or
// VCOUNT > line) and so the line its spin stops on.
enum class Test { None, Below, Above };

// The line a loop spinning on `test` of `line` stops on, seen on `current`; LINES_PER_FRAME where
// the test does not hold there, so the loop is not spinning on it.
u16 stopLineOf(Test test, u16 line, u16 current) {
    if (test == Test::Below && current < line) {
        return line;
    }
    if (test == Test::Above && current > line) {
        return 0; // the lines above it run to the end of the frame
    }
    return LINES_PER_FRAME;
}

// The game reads VCOUNT only in its polling loops, which read it again and again until the line
// is one they want. Once two reads in a row have seen the same line, with nothing else between,
// the loop is spinning on that line: every further read sees it too until the beam moves on. So
// the reads that would see it again are made at once, as one jump of their cycles, and this read
// is the first to see the next line, on the very cycle it would have been made; a read that is
// the loop's test and knows the line it stops on (readScanlineWhileBelow and ...Above) jumps over
// every line of the spin, to the first read that ends it. The count of reads still counts every
// one.
//
// Two reads, not one: a loop can end on a line that the next loop also reads first, and the next
// loop may end there too (the wait for the blank, entered on line 160, reads 160 twice).
u16 scanlineRead(Test test, u16 line) {
    advance(SCANLINE_READ_CYCLES);
    ++machine.scanlineReads;
    if (!scriptedScanlines.empty()) {
        const u16 value = scriptedScanlines.front();
        scriptedScanlines.pop_front();
        core.pollRun = 0;
        return value;
    }
    if (core.pixelStores != machine.pollStores) {
        core.pollRun = 0;
        machine.pollStores = core.pixelStores;
    }
    const std::uint64_t time = now();
    if (core.pollRun == 0 || time >= machine.pollLineEnd) {
        machine.pollLine = lineAt(time);
        machine.pollLineEnd = (time / CYCLES_PER_LINE + 1) * CYCLES_PER_LINE;
        core.pollRun = 1;
    } else if (core.pollRun == 1) {
        core.pollRun = 2;
    } else {
        // The loop goes on to the line after, or, told the line it stops on, through every line
        // before that one: the first read to see it is made on the very cycle it would have been.
        const u16 stopLine = stopLineOf(test, line, machine.pollLine);
        const bool toStop = stopLine < LINES_PER_FRAME;
        const std::uint64_t until = toStop ? nextStartOf(stopLine, time) : machine.pollLineEnd;
        const std::uint64_t reads =
            (until - time + SCANLINE_READ_CYCLES - 1) / SCANLINE_READ_CYCLES;
        advance(reads * SCANLINE_READ_CYCLES);
        machine.scanlineReads += reads;
        machine.pollLine =
            toStop ? stopLine : static_cast<u16>((machine.pollLine + 1) % LINES_PER_FRAME);
        machine.pollLineEnd = until + CYCLES_PER_LINE;
        core.pollRun = 1;
    }
    return machine.pollLine;
}

} // namespace

u16 readScanline() {
    return scanlineRead(Test::None, 0);
}

u16 readScanlineWhileBelow(u16 line) {
    return scanlineRead(Test::Below, line);
}

u16 readScanlineWhileAbove(u16 line) {
    return scanlineRead(Test::Above, line);
}

} // namespace sim

bool keepRunning() {
    return !sim::machine.stopRequested;
}
