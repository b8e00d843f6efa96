@ Cartridge start-up: the entry branch and room for the header, then the start-up both images
@ share (startup.s), right after the header at 0xC0.

    .section .crt0, "ax"
    .arm
    .global _start
_start:
    b       reset
    @ 0x04-0xBF: logo, title, codes and checks, written into the image by the romheader tool.
    .space  0xC0 - 4

    .include "startup.s"
