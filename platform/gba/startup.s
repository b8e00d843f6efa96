@ The start-up both images share, from the entry's branch on: the console set up for C++
@ (interrupts off, a stack for each mode in use, globals zeroed or copied from the image, the hot
@ code copied into IWRAM), then main, which never returns. Where the image is (the cartridge's ROM,
@ or EWRAM for a multiboot image) is the linker script's: the copies read from the addresses it
@ gives.

reset:
    @ Mask IRQ and FIQ in every mode we enter; nothing ever unmasks them.
    @ The stacks' tops come from the linker script, which lays out the memory.
    mov     r0, #0xD2               @ IRQ mode
    msr     cpsr_c, r0
    ldr     sp, =__stack_irq
    mov     r0, #0xD3               @ supervisor mode
    msr     cpsr_c, r0
    ldr     sp, =__stack_supervisor
    mov     r0, #0xDF               @ system mode, where the game runs
    msr     cpsr_c, r0
    ldr     sp, =__stack_system

    ldr     r0, =__bss_start
    ldr     r1, =__bss_end
    mov     r2, #0
1:  cmp     r0, r1
    strlo   r2, [r0], #4
    blo     1b

    ldr     r0, =__data_start
    ldr     r1, =__data_end
    ldr     r2, =__data_load
    bl      copy_words

    ldr     r0, =__iwram_start
    ldr     r1, =__iwram_end
    ldr     r2, =__iwram_load
    bl      copy_words

    ldr     r0, =main
    mov     lr, pc
    bx      r0
2:  b       2b

@ Copies words from r2 to [r0, r1).
copy_words:
    cmp     r0, r1
    ldrlo   r3, [r2], #4
    strlo   r3, [r0], #4
    blo     copy_words
    bx      lr

    .pool
