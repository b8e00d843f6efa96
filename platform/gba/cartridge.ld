/* Memory layout of the cartridge: code and constants stay in ROM; globals and the hot pixel loops
   live in IWRAM, copied there by the start-up. The top of IWRAM holds the stacks. */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(_start)

MEMORY {
    rom   (rx)  : ORIGIN = 0x08000000, LENGTH = 32M
    iwram (rwx) : ORIGIN = 0x03000000, LENGTH = 0x7000
}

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
