/* Memory layout of the multiboot image, which the BIOS receives over the link cable into EWRAM:
   code and constants stay in EWRAM (256 KB, the most an image may be); globals and the hot pixel
   loops live in the first 28 KB of IWRAM's 32, copied there from EWRAM by the start-up, as the
   cartridge copies them from ROM (cartridge.ld); the last 4 KB hold the stacks. Nothing reads the
   cartridge's addresses: there is no cartridge. */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(_start)

MEMORY {
    ewram  (rwx) : ORIGIN = 0x02000000, LENGTH = 256K
    iwram  (rwx) : ORIGIN = 0x03000000, LENGTH = 28K
    stacks (rw)  : ORIGIN = 0x03007000, LENGTH = 4K
}

/* Each stack grows down from its top: the game's (system mode) below the interrupt stack, which
   is below the supervisor stack, which ends where the firmware's 32 bytes begin. */
__stack_supervisor = ORIGIN(stacks) + LENGTH(stacks) - 0x20;
__stack_irq = __stack_supervisor - 0x40;
__stack_system = __stack_irq - 0xA0;

SECTIONS {
    .text : {
        KEEP(*(.crt0))
        *(.text .text.*)
        *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
    } > ewram

    .rodata : ALIGN(4) {
        *(.rodata .rodata.*)
    } > ewram

    .ARM.extab : { *(.ARM.extab* .gnu.linkonce.armextab.*) } > ewram
    .ARM.exidx : { *(.ARM.exidx* .gnu.linkonce.armexidx.*) } > ewram

    /* Nothing may need running before main: the start-up calls no constructors. */
    .init_array : { __init_array_start = .; KEEP(*(.preinit_array .init_array .init_array.*)) __init_array_end = .; } > ewram
    .fini_array : { KEEP(*(.fini_array .fini_array.*)) } > ewram
    ASSERT(__init_array_end == __init_array_start, "a global needs a constructor at start-up")

    .iwram : ALIGN(4) {
        __iwram_start = .;
        *(.iwram .iwram.*)
        . = ALIGN(4);
        __iwram_end = .;
    } > iwram AT> ewram
    __iwram_load = LOADADDR(.iwram);

    .data : ALIGN(4) {
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_end = .;
    } > iwram AT> ewram
    __data_load = LOADADDR(.data);

    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > iwram
    end = .;
}
