// The registers on the host: a simulated display beam and key register, and a frame buffer in
// memory. The beam moves with what the game does: each register read and each pixel store costs
// simulated cycles, so waiting for the vertical blank and the start screen's spin behave as they
// do on the console. The host programs drive and read all of this through "simulator.h".
#pragma once

#include <cstdint>

namespace sim {
void writeDisplayControl(u16 value);
u16 readScanline();
u16 readKeys();
void storePixel(std::int64_t index, u16 color);
} // namespace sim

struct SimulatedDisplayControl {
    void operator=(u16 value) const { sim::writeDisplayControl(value); }
};

struct SimulatedScanline {
    operator u16() const { return sim::readScanline(); }
};

struct SimulatedKeys {
    operator u16() const { return sim::readKeys(); }
};

inline constexpr SimulatedDisplayControl DISPCNT{};
inline constexpr SimulatedScanline VCOUNT{};
inline constexpr SimulatedKeys KEYINPUT{};

// One element of the frame buffer; a store through it is one pixel store of the console.
class PixelReference {
  public:
    constexpr explicit PixelReference(std::int64_t index) : index_(index) {}
    void operator=(u16 color) const { sim::storePixel(index_, color); }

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

#define IWRAM_CODE
