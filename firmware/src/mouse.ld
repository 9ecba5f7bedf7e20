/* Link map of the mouse application.
 *
 * Flash image, from address 0: vector table, code and read-only data, the load copy of .data,
 * then an explicit fill of 0xFF (the value of erased flash) up to the 32-byte identity block that
 * ends the image at IMAGE_SIZE. IMAGE_SIZE comes from firmware/build-image.sh (--defsym).
 * SRAM: .data, .bss, and the stack, which grows down from the top of the 16 KiB.
 */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 0x6000
    SRAM (rwx) : ORIGIN = 0x20000000, LENGTH = 16K
}

ENTRY(Reset_Handler)

IDENTITY_SIZE = 32;
MIN_STACK_SIZE = 1K;
__stack_top = ORIGIN(SRAM) + LENGTH(SRAM);
__identity_start = IMAGE_SIZE - IDENTITY_SIZE;

SECTIONS
{
    .vectors 0x00000000 :
    {
        KEEP(*(.vectors))
    } > FLASH

    .text :
    {
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > FLASH

    .data :
    {
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_end = .;
    } > SRAM AT > FLASH
    __data_load = LOADADDR(.data);

    .bss (NOLOAD) :
    {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > SRAM

    __fill_start = LOADADDR(.data) + SIZEOF(.data);
    .fill __fill_start :
    {
        FILL(0xFF)
        BYTE(0xFF)
        . += __identity_start - __fill_start - 1;
    } > FLASH

    .identity __identity_start :
    {
        KEEP(*(.identity))
    } > FLASH

    /DISCARD/ :
    {
        *(.ARM.exidx* .ARM.extab* .comment .note*)
    }
}

ASSERT(__fill_start < __identity_start, "code and data do not fit before the identity block")
ASSERT(SIZEOF(.identity) == IDENTITY_SIZE, "the identity block must be 32 bytes")
ASSERT(__identity_start + IDENTITY_SIZE == IMAGE_SIZE, "the image must end with the identity block")
ASSERT(__bss_end + MIN_STACK_SIZE <= __stack_top, "SRAM too small for data, bss and the stack")
ASSERT(__stack_top % 8 == 0, "the initial stack pointer must be 8-byte aligned")
