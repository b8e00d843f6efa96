@ Multiboot start-up: the console's BIOS receives the image over the link cable into EWRAM and
@ jumps to its RAM entry at 0xC0 (an emulator may start it at 0x00 instead: both lead to the same
@ start-up). The header's multiboot part follows the cartridge's 192 bytes: the RAM entry, the
@ boot mode and the slave's number (the BIOS writes both), and the joybus entry.

    .include "header.s"
    @ 0xC0: the RAM entry point.
    b       reset
    @ 0xC4: the boot mode, 0xC5: the slave's number (1-3); the BIOS writes them.
    .byte   0, 0
    .space  0xE0 - 0xC6
    @ 0xE0: the joybus entry point; this game is not started that way, but it leads to the start-up.
    b       reset
    @ A word of nothing, so that no entry branches to 0xE4: emulators take a branch from 0xC0 to
    @ 0xE4 for an old toolchain's idle loop and boot such an image as a cartridge.
    .word   0
    .include "startup.s"
