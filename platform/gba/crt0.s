@ Cartridge start-up: the entry branch and room for the header (header.s), then the start-up both
@ images share (startup.s), right after the header at 0xC0.

    .include "header.s"
    .include "startup.s"
