/* The identity block: the last 32 bytes of the image, at IMAGE_SIZE - 32.
 *
 * It names the image ("OSTRELFW"), its layout and firmware version, the chip ids it runs on, the
 * image size and where the code and initialised data end (the fill starts there). The application
 * reads it at start: the chip must be one of the listed ids, and the firmware version is what the
 * USB block reports to the host.
 */
#ifndef OSTREL_FW_IDENTITY_H
#define OSTREL_FW_IDENTITY_H

#include <stdint.h>

#define IDENTITY_MAGIC "OSTRELFW"
#define IDENTITY_MAGIC_LENGTH 8u
#define IDENTITY_LAYOUT_VERSION 1u
#define IDENTITY_SIZE 32u
#define IDENTITY_CHIP_COUNT 2u
#define FIRMWARE_VERSION 0x0110u /* 1.10 */

struct image_identity {
    char magic[IDENTITY_MAGIC_LENGTH];
    uint16_t layout_version;
    uint16_t firmware_version;
    uint16_t chip_ids[IDENTITY_CHIP_COUNT];
    uint32_t image_size;
    const uint8_t* code_end;
    uint8_t reserved[8];
};

_Static_assert(sizeof(struct image_identity) == IDENTITY_SIZE, "identity block is 32 bytes");

extern const struct image_identity image_identity;

#endif
