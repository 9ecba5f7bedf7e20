#include "identity.h"

#ifndef IMAGE_SIZE
#error "IMAGE_SIZE must be given by the build (firmware/build-image.sh)"
#endif

/* End of code and initialised data in flash, placed by the linker script. */
extern const uint8_t __fill_start[];

__attribute__((section(".identity"), used)) const struct image_identity image_identity = {
    .magic = IDENTITY_MAGIC,
    .layout_version = IDENTITY_LAYOUT_VERSION,
    .firmware_version = FIRMWARE_VERSION,
    .chip_ids = {0x3300u, 0x3301u},
    .image_size = IMAGE_SIZE,
    .code_end = __fill_start,
    .reserved = {0xFFu, 0xFFu, 0xFFu, 0xFFu, 0xFFu, 0xFFu, 0xFFu, 0xFFu},
};
