// Where a function of the game lives on the console. Most of the game is Thumb code in the
// cartridge. The drawing pass and the pixel loops under it are placed in IWRAM, which has a 32-bit
// bus and no wait states, where Thumb code from the cartridge waits on every fetch (the start-up
// copies the section there), and are compiled as ARM code, which the 32-bit bus fetches at full
// speed. The two go together on every function placed there.
#pragma once

#define IN_IWRAM [[gnu::section(".iwram")]]
#define ARM_CODE [[gnu::target("arm")]]
