/* Register map of the Ostrel mouse controller (ARM Cortex-M0, 48 MHz core clock).
 *
 * Flash holds the application at 0x00000000; SRAM is 16 KiB at 0x20000000. The peripherals below
 * are the controller's own: button and wheel port, the SPI link to the optical sensor, the USB
 * device block that sends the mouse reports, the system block with the chip id, and the watchdog.
 * SysTick is the core's standard timer.
 */
#ifndef OSTREL_FW_BOARD_H
#define OSTREL_FW_BOARD_H

#include <stdint.h>

#define REG32(addr) (*(volatile uint32_t*)(addr))

#define CORE_CLOCK_HZ 48000000u
#define TICK_HZ 1000u

/* SysTick, the Cortex-M core timer. */
#define SYSTICK_BASE 0xE000E010u
#define SYSTICK_CSR REG32(SYSTICK_BASE + 0x0u)
#define SYSTICK_RVR REG32(SYSTICK_BASE + 0x4u)
#define SYSTICK_CVR REG32(SYSTICK_BASE + 0x8u)
#define SYSTICK_CSR_ENABLE (1u << 0)
#define SYSTICK_CSR_TICKINT (1u << 1)
#define SYSTICK_CSR_CORECLK (1u << 2)

/* Button and wheel port: inputs are active low. */
#define PORT_BASE 0x40000000u
#define PORT_IN REG32(PORT_BASE + 0x0u)
#define PORT_PULLUP REG32(PORT_BASE + 0x4u)
#define PIN_LEFT 0u
#define PIN_RIGHT 1u
#define PIN_MIDDLE 2u
#define PIN_BACK 3u
#define PIN_FORWARD 4u
#define PIN_DPI 5u
#define PIN_WHEEL_A 6u
#define PIN_WHEEL_B 7u
#define PORT_USED_PINS 0xFFu

/* SPI link to the optical sensor. */
#define SPI_BASE 0x40001000u
#define SPI_DATA REG32(SPI_BASE + 0x0u)
#define SPI_STATUS REG32(SPI_BASE + 0x4u)
#define SPI_SELECT REG32(SPI_BASE + 0x8u)
#define SPI_CONFIG REG32(SPI_BASE + 0xCu)
#define SPI_STATUS_RX_READY (1u << 0)
#define SPI_CONFIG_MODE3_2MHZ 0x0317u

/* Optical sensor registers (read with the address byte, bit 7 clear). */
#define SENSOR_REG_MOTION 0x02u
#define SENSOR_REG_DELTA_X_LOW 0x03u
#define SENSOR_REG_DELTA_X_HIGH 0x04u
#define SENSOR_REG_DELTA_Y_LOW 0x05u
#define SENSOR_REG_DELTA_Y_HIGH 0x06u
#define SENSOR_MOTION_READY 0x80u
#define SENSOR_NATIVE_CPI 3200u

/* USB device block: endpoint 1 carries the 4-byte mouse report. */
#define USB_BASE 0x40002000u
#define USB_EP1_DATA REG32(USB_BASE + 0x0u)
#define USB_EP1_STATUS REG32(USB_BASE + 0x4u)
#define USB_DEVICE_RELEASE REG32(USB_BASE + 0x8u)
#define USB_FIRMWARE_VERSION REG32(USB_BASE + 0xCu)
#define USB_CONTROL REG32(USB_BASE + 0x10u)
#define USB_EP1_BUSY (1u << 0)
#define USB_EP1_SEND (1u << 1)
#define USB_CONTROL_CONNECT (1u << 0)

/* System block. */
#define SYS_BASE 0x40003000u
#define SYS_CHIP_ID REG32(SYS_BASE + 0x0u)

/* Watchdog: writing the key reloads it; the controller resets when it runs out. */
#define WDT_BASE 0x40004000u
#define WDT_RELOAD REG32(WDT_BASE + 0x0u)
#define WDT_RELOAD_KEY 0x0000AAAAu

#endif
