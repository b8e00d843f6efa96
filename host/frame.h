// A picture of the console's screen: the 240 x 160 pixels of the mode-3 frame buffer, row by
// row, whichever console it was taken from (the host's or the cartridge's in the emulator).
#pragma once

#include "platform/hardware.h"

#include <array>

namespace host {

using Frame = std::array<u16, SCREEN_PIXELS>;

} // namespace host
