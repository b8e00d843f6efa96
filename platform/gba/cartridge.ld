/* Memory layout of the cartridge, stated here alone: code and constants stay in ROM; globals and
   the hot pixel loops live in the first 28 KB of IWRAM's 32, copied there by the start-up; the
   last 4 KB hold the stacks, which the start-up loads from the symbols below. The console's own
   firmware keeps the last 32 bytes of IWRAM. */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(_start)

MEMORY {
    rom    (rx)  : ORIGIN = 0x08000000, LENGTH = 32M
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
    } > rom

    .rodata : ALIGN(4) {
        *(.rodata .rodata.*)
    } > rom

    .ARM.extab : { *(.ARM.extab* .gnu.linkonce.armextab.*) } > rom
    .ARM.exidx : { *(.ARM.exidx* .gnu.linkonce.armexidx.*) } > rom

    /* Nothing may need running before main: the start-up calls no constructors. */
    .init_array : { __init_array_start = .; KEEP(*(.preinit_array .init_array .init_array.*)) __init_array_end = .; } > rom
    .fini_array : { KEEP(*(.fini_array .fini_array.*)) } > rom
    ASSERT(__init_array_end == __init_array_start, "a global needs a constructor at start-up")

    .iwram : ALIGN(4) {
        __iwram_start = .;
        *(.iwram .iwram.*)
        . = ALIGN(4);
        __iwram_end = .;
    } > iwram AT> rom
    __iwram_load = LOADADDR(.iwram);

    .data : ALIGN(4) {
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_end = .;
    } > iwram AT> rom
    __data_load = LOADADDR(.data);

    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > iwram
    end = .;
}
