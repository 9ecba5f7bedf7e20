/* Start-up of the mouse application: the vector table at flash address 0, and the reset handler
 * that copies .data from flash to SRAM, clears .bss and calls main.
 */
    .syntax unified
    .cpu cortex-m0
    .thumb

    .equ EXTERNAL_IRQ_COUNT, 32

/* Vector table: initial stack pointer, then the Cortex-M0 exceptions, then the device interrupts.
 * Slots that the architecture reserves hold 0; every other slot names a handler (Thumb bit set). */
    .section .vectors, "a", %progbits
    .align 2
    .globl vector_table
    .type vector_table, %object
vector_table:
    .word __stack_top
    .word Reset_Handler
    .word NMI_Handler
    .word HardFault_Handler
    .word 0, 0, 0, 0, 0, 0, 0
    .word SVC_Handler
    .word 0, 0
    .word PendSV_Handler
    .word SysTick_Handler
    .rept EXTERNAL_IRQ_COUNT
    .word Default_Handler
    .endr
    .size vector_table, . - vector_table

    .text
    .align 1
    .globl Reset_Handler
    .type Reset_Handler, %function
    .thumb_func
Reset_Handler:
    /* Copy initialised data: r0 = source in flash, r1 = destination, r2 = end. */
    ldr r0, =__data_load
    ldr r1, =__data_start
    ldr r2, =__data_end
1:  cmp r1, r2
    bhs 2f
    ldm r0!, {r3}
    stm r1!, {r3}
    b 1b
    /* Clear .bss: r1 = start, r2 = end. */
2:  ldr r1, =__bss_start
    ldr r2, =__bss_end
    movs r3, #0
3:  cmp r1, r2
    bhs 4f
    stm r1!, {r3}
    b 3b
4:  bl main
    /* main does not return; if it ever did, wait here for the watchdog. */
5:  wfi
    b 5b
    .size Reset_Handler, . - Reset_Handler
    .pool

/* Faults and interrupts without a handler of their own stop here; the watchdog then resets. */
    .align 1
    .globl Default_Handler
    .type Default_Handler, %function
    .thumb_func
Default_Handler:
    b Default_Handler
    .size Default_Handler, . - Default_Handler

    .macro weak_handler name
    .weak \name
    .thumb_set \name, Default_Handler
    .endm

    weak_handler NMI_Handler
    weak_handler HardFault_Handler
    weak_handler SVC_Handler
    weak_handler PendSV_Handler
    weak_handler SysTick_Handler

    .section .note.GNU-stack, "", %progbits
