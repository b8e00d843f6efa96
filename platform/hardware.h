// The console as the game sees it: the screen, the keys and the three registers it touches.
// The registers themselves come from the target's own "registers.h" (console or host), picked by
// the build, so the game reads the same names on both; so does "placement.h", which says where a
// function lives on the console.
#pragma once

#include <cstdint>

using u16 = std::uint16_t;
using u32 = std::uint32_t;
using s32 = std::int32_t;

// The CPU's clock: 2^24 cycles a second.
constexpr u32 CPU_CLOCK_HZ = 16777216;

// Where the registers the game touches, and video memory, sit in the console's address space.
constexpr u32 DISPCNT_ADDRESS = 0x04000000;
constexpr u32 VCOUNT_ADDRESS = 0x04000006;
constexpr u32 KEYINPUT_ADDRESS = 0x04000130;
constexpr u32 VRAM_ADDRESS = 0x06000000;

// Mode 3: one 240 x 160 bitmap of 15-bit colours at the start of video memory.
constexpr s32 SCREEN_WIDTH = 240;
constexpr s32 SCREEN_HEIGHT = 160;
constexpr s32 SCREEN_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;

// DISPCNT bits.
constexpr u16 MODE_3 = 0x0003;
constexpr u16 BG2_ENABLE = 0x0400;

// VCOUNT: lines 0-159 are drawn, 160-227 are the vertical blank.
constexpr u16 VBLANK_FIRST_LINE = 160;
constexpr u16 LINES_PER_FRAME = 228;
constexpr u32 CYCLES_PER_LINE = 1232;
constexpr u32 CYCLES_PER_FRAME = CYCLES_PER_LINE * LINES_PER_FRAME;

// KEYINPUT bits; a bit reads 0 while its key is held.
constexpr u16 KEY_A = 0x0001;
constexpr u16 KEY_B = 0x0002;
constexpr u16 KEY_SELECT = 0x0004;
constexpr u16 KEY_START = 0x0008;
constexpr u16 KEY_RIGHT = 0x0010;
constexpr u16 KEY_LEFT = 0x0020;
constexpr u16 KEY_UP = 0x0040;
constexpr u16 KEY_DOWN = 0x0080;
constexpr u16 KEY_R = 0x0100;
constexpr u16 KEY_L = 0x0200;
constexpr u16 KEYS_ALL = 0x03FF;

#include "placement.h"
#include "registers.h"
