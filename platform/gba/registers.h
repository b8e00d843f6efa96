// The real registers: single volatile 16-bit accesses at their addresses.
#pragma once

#include <cstdint>

template <std::uintptr_t Address> struct WriteOnlyRegister {
    [[gnu::always_inline]] void operator=(u16 value) const {
        *reinterpret_cast<volatile u16 *>(Address) = value;
    }
};

template <std::uintptr_t Address> struct ReadOnlyRegister {
    [[gnu::always_inline]] operator u16() const {
        return *reinterpret_cast<const volatile u16 *>(Address);
    }
};

// Display control: mode and layers.
inline constexpr WriteOnlyRegister<DISPCNT_ADDRESS> DISPCNT{};
// The line the display is producing, 0-227.
inline constexpr ReadOnlyRegister<VCOUNT_ADDRESS> VCOUNT{};
// One bit per key, 0 while held.
inline constexpr ReadOnlyRegister<KEYINPUT_ADDRESS> KEYINPUT{};

// Video memory; the mode-3 frame buffer is its first 76,800 bytes.
using VideoPointer = volatile u16 *;
#define VIDEO_MEMORY (reinterpret_cast<VideoPointer>(std::uintptr_t{VRAM_ADDRESS}))

// The console's loop never ends.
constexpr bool keepRunning() {
    return true;
}
