// The joypad as a libretro frontend answers a core's questions about it: the state of one
// button of port 0 while the console's `keys` (KEY_ bits) are held.
#pragma once

#include "platform/hardware.h"

#include <libretro.h>
#include <utility>

namespace test {

inline int16_t joypadState(u16 keys, unsigned port, unsigned device, unsigned id) {
    constexpr std::pair<unsigned, u16> JOYPAD[] = {
        {RETRO_DEVICE_ID_JOYPAD_UP, KEY_UP},       {RETRO_DEVICE_ID_JOYPAD_DOWN, KEY_DOWN},
        {RETRO_DEVICE_ID_JOYPAD_A, KEY_A},         {RETRO_DEVICE_ID_JOYPAD_B, KEY_B},
        {RETRO_DEVICE_ID_JOYPAD_START, KEY_START}, {RETRO_DEVICE_ID_JOYPAD_SELECT, KEY_SELECT}};
    for (const auto &[button, key] : JOYPAD) {
        if (port == 0 && device == RETRO_DEVICE_JOYPAD && button == id) {
            return (keys & key) != 0 ? 1 : 0;
        }
    }
    return 0;
}

} // namespace test
