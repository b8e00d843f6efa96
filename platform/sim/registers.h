// The registers on the host: a simulated display beam and key register, and a frame buffer in
// memory. The beam moves with what the game does: each register read and each pixel store costs
// simulated cycles, so waiting for the vertical blank and the start screen's spin behave as they
// do on the console. The host programs drive and read all of this through "simulator.h".
#pragma once

#include <cstdint>

namespace sim {

// What a key read or a pixel store costs on the simulated clock: a key read with the rest of a
// start-screen pass (the cartridge makes about 2,230 of those a frame), a pixel store with its
// share of the code that makes it (a drawing pass of about 1,800 pixels takes some 7,000 cycles
// there).
constexpr std::uint64_t KEY_READ_CYCLES = 126;
constexpr std::uint64_t PIXEL_STORE_CYCLES = 4;

// The part of the simulated console that every access touches, here so that the game's key reads
// and pixel stores compile to a few instructions each. The clock counts pixel stores apart from
// everything else, so that a store is only a count: the cycles since power-on are
// clock + PIXEL_STORE_CYCLES * pixelStores, and a store needs a closer look only when the count
// reaches storeLimit (the store on which the next vertical blank begins, or every store while
// they are recorded).
struct Core {
    std::uint64_t clock; // cycles spent on everything but pixel stores
    std::uint64_t pixelStores;
    std::uint64_t storeLimit;
    std::uint64_t nextVBlank;    // the cycle on which the next vertical blank begins
    std::uint32_t pollRun;       // VCOUNT reads in a row, with nothing between, that saw one line
    std::uint64_t keyReadCycles; // what the next key read costs (KEY_READ_CYCLES unless set)
    bool recording;
    bool charged; // in a stretch whose cycles are spent as a whole (beginCharged)
    u16 keys;
    u16 frame[SCREEN_PIXELS];
};
extern Core core;

// Begins the vertical blanks that are due and works out storeLimit again; records a store.
void settle();
void lookAtStore(std::int64_t index);
[[noreturn]] void storeOutside(std::int64_t index);

[[gnu::always_inline]] inline std::uint64_t now() {
    return core.clock + PIXEL_STORE_CYCLES * core.pixelStores;
}

// Spends cycles doing nothing the game can see.
[[gnu::always_inline]] inline void advance(std::uint64_t cycleCount) {
    core.clock += cycleCount;
    const std::uint64_t time = now();
    if (time >= core.nextVBlank || core.recording) {
        settle();
        return;
    }
    core.storeLimit =
        core.pixelStores + (core.nextVBlank - time + PIXEL_STORE_CYCLES - 1) / PIXEL_STORE_CYCLES;
}

// What the key reads cost from now on: the host's own model charges KEY_READ_CYCLES, and the
// host's passes of the still screens charge what the cartridge spends on each.
[[gnu::always_inline]] inline void setKeyReadCycles(std::uint64_t cycles) {
    core.keyReadCycles = cycles;
}

// Whether the beam has been read since the last key read.
[[gnu::always_inline]] inline bool polledSinceKeyRead() {
    return core.pollRun != 0;
}

[[gnu::always_inline]] inline u16 readKeys() {
    core.pollRun = 0;
    advance(core.keyReadCycles);
    return core.keys;
}

[[gnu::always_inline]] inline void storePixel(std::int64_t index, u16 color) {
    if (index < 0 || index >= SCREEN_PIXELS) {
        storeOutside(index);
    }
    core.frame[index] = color;
    if (++core.pixelStores == core.storeLimit) {
        lookAtStore(index);
    }
}

void writeDisplayControl(u16 value);
u16 readScanline();
// A read of VCOUNT made by a polling loop's test, `VCOUNT < line` or `VCOUNT > line`: once the loop
// is seen spinning, its whole spin is made as one jump, to the first read that ends it.
u16 readScanlineWhileBelow(u16 line);
u16 readScanlineWhileAbove(u16 line);

} // namespace sim

struct SimulatedDisplayControl {
    void operator=(u16 value) const { sim::writeDisplayControl(value); }
};

struct SimulatedScanline {
    operator u16() const { return sim::readScanline(); }
};

struct SimulatedKeys {
    [[gnu::always_inline]] operator u16() const { return sim::readKeys(); }
};

// The tests the game's polling loops make of VCOUNT, each one read, as on the console.
inline bool operator<(SimulatedScanline, u16 line) {
    return sim::readScanlineWhileBelow(line) < line;
}
inline bool operator>(SimulatedScanline, u16 line) {
    return sim::readScanlineWhileAbove(line) > line;
}

inline constexpr SimulatedDisplayControl DISPCNT{};
inline constexpr SimulatedScanline VCOUNT{};
inline constexpr SimulatedKeys KEYINPUT{};

// One element of the frame buffer; a store through it is one pixel store of the console.
class PixelReference {
  public:
    constexpr explicit PixelReference(std::int64_t index) : index_(index) {}
    [[gnu::always_inline]] void operator=(u16 color) const { sim::storePixel(index_, color); }

  private:
    std::int64_t index_;
};

// Stands in for the console's pointer into video memory. It only ever stores: the game never
// reads the frame buffer back. A store outside the 38,400 pixels traps.
class VideoPointer {
  public:
    constexpr VideoPointer() = default;
    constexpr explicit VideoPointer(std::int64_t index) : index_(index) {}
    constexpr PixelReference operator[](std::int64_t offset) const {
        return PixelReference(index_ + offset);
    }
    constexpr PixelReference operator*() const { return PixelReference(index_); }
    constexpr VideoPointer operator+(std::int64_t offset) const {
        return VideoPointer(index_ + offset);
    }
    constexpr VideoPointer &operator++() {
        ++index_;
        return *this;
    }
    constexpr VideoPointer operator++(int) {
        VideoPointer before = *this;
        ++index_;
        return before;
    }

  private:
    std::int64_t index_ = 0;
};

#define VIDEO_MEMORY (VideoPointer(0))

// The host's loop runs until the program that hosts it asks it to stop.
bool keepRunning();
