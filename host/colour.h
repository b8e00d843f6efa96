// The console's 15-bit colours as 8-bit red, green and blue for pictures on the host: each
// channel's 5 bits repeated into the low bits, so 31 becomes 255.
#pragma once

#include "platform/hardware.h"

namespace host {

inline void toRgb(u16 color, unsigned char rgb[3]) {
    for (int channel = 0; channel < 3; ++channel) {
        const unsigned level = (color >> (5 * channel)) & 0x1F;
        rgb[channel] = static_cast<unsigned char>(level << 3 | level >> 2);
    }
}

inline u16 fromRgb(const unsigned char rgb[3]) {
    return static_cast<u16>((rgb[0] >> 3) | (rgb[1] >> 3) << 5 | (rgb[2] >> 3) << 10);
}

} // namespace host
