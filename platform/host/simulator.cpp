// The simulated console behind the host's registers.
#include "platform/host/simulator.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace sim {
namespace {

constexpr std::uint64_t FIRST_VBLANK_CYCLE = std::uint64_t{VBLANK_FIRST_LINE} * CYCLES_PER_LINE;

// Static storage starts this at zero, and zero keys read as every key held, until powerOn sets
// them released.
struct Machine {
    u16 frame[SCREEN_PIXELS];
    std::uint64_t cycles;
    std::uint64_t vblanks;
    std::uint64_t pixelStores;
    std::uint64_t scanlineReads;
    u16 keys;
    u16 displayControl;
    bool stopRequested;
    bool recording;
};

Machine machine;
std::deque<u16> scriptedScanlines;
std::vector<std::int32_t> stores;
VBlankHandler vblankHandler = nullptr;
void *vblankContext = nullptr;

// Vertical blanks begun by cycle c: the first begins at line 160 of frame 0.
std::uint64_t vblanksBy(std::uint64_t c) {
    // The frame is added before the subtraction so the unsigned sum can't wrap at small c: cycle
    // 197,119 gives 0, and 197,120 (160 * 1,232) gives 1.
    return (c + CYCLES_PER_FRAME - FIRST_VBLANK_CYCLE) / CYCLES_PER_FRAME;
}

} // namespace

// The clock takes the whole step first, then the handler runs once per blank the step crossed, so
// after a long step it sees a time later than the blank's start.
void advance(std::uint64_t cycleCount) {
    machine.cycles += cycleCount;
    while (machine.vblanks < vblanksBy(machine.cycles)) {
        ++machine.vblanks;
        if (vblankHandler != nullptr) {
            vblankHandler(vblankContext);
        }
    }
}

// The vertical blank handler and its context stay set; recording and a requested stop are cleared
// with the machine.
void powerOn() {
    machine = Machine{};
    machine.keys = KEYS_ALL;
    scriptedScanlines.clear();
    stores.clear();
}

const u16 *frameBuffer() {
    return machine.frame;
}
std::uint64_t cycles() {
    return machine.cycles;
}
std::uint64_t vblanks() {
    return machine.vblanks;
}
u16 displayControl() {
    return machine.displayControl;
}

u16 currentLine() {
    return static_cast<u16>((machine.cycles / CYCLES_PER_LINE) % LINES_PER_FRAME);
}

void skipToLine(u16 line) {
    const std::uint64_t target = std::uint64_t{line} * CYCLES_PER_LINE;
    const std::uint64_t inFrame = machine.cycles % CYCLES_PER_FRAME;
    advance((target + CYCLES_PER_FRAME - inFrame) % CYCLES_PER_FRAME);
}

void setKeys(u16 keyinput) {
    machine.keys = keyinput;
}
void holdKeys(u16 held) {
    // Turns a mask of held keys into the register's form: KEY_START gives 0x03F7.
    machine.keys = static_cast<u16>(KEYS_ALL & ~held);
}

void scriptScanlines(std::vector<u16> values) {
    scriptedScanlines.assign(values.begin(), values.end());
}
std::uint64_t scanlineReads() {
    return machine.scanlineReads;
}

void recordStores(bool on) {
    machine.recording = on;
    // Cleared on stopping too, so the list must be read before recording is turned off.
    stores.clear();
}
const std::vector<std::int32_t> &recordedStores() {
    return stores;
}
std::uint64_t pixelStores() {
    return machine.pixelStores;
}

void setVBlankHandler(VBlankHandler handler, void *context) {
    vblankHandler = handler;
    vblankContext = context;
}

void requestStop() {
    machine.stopRequested = true;
}

void writeDisplayControl(u16 value) {
    machine.displayControl = value;
}

u16 readScanline() {
    advance(SCANLINE_READ_CYCLES);
    ++machine.scanlineReads;
    // A scripted value replaces only the answer; the read has still cost its cycles and been
    // counted. Once the script runs out, reads follow the beam again.
    if (!scriptedScanlines.empty()) {
        const u16 value = scriptedScanlines.front();
        scriptedScanlines.pop_front();
        return value;
    }
    return currentLine();
}

u16 readKeys() {
    // Time passes before the keys are sampled, so keys set by a blank handler that runs here are
    // seen by this same read.
    advance(KEY_READ_CYCLES);
    return machine.keys;
}

void storePixel(std::int64_t index, u16 color) {
    if (index < 0 || index >= SCREEN_PIXELS) {
        std::fprintf(stderr, "frame buffer: pixel store outside the screen, at element %lld\n",
                     static_cast<long long>(index));
        std::abort();
    }
    machine.frame[index] = color;
    ++machine.pixelStores;
    if (machine.recording) {
        stores.push_back(static_cast<std::int32_t>(index));
    }
    // Comes last, so a blank that begins on this store finds the pixel already in the frame and
    // counted.
    advance(PIXEL_STORE_CYCLES);
}

} // namespace sim

bool keepRunning() {
    return !sim::machine.stopRequested;
}
