@ The beginning both images share: the entry branch at 0x00, which the console's BIOS (and an
@ emulator) takes first, and the room for the cartridge header after it, which the romheader
@ tool fills with the logo, title, codes and checks (0x04-0xBF).

    .section .crt0, "ax"
    .arm
    .global _start
_start:
    b       reset
    .space  0xC0 - 4
