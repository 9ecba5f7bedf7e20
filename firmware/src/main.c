/* Mouse application: every millisecond it debounces the buttons, decodes the wheel, reads the
 * optical sensor, scales the motion to the selected resolution and hands a 4-byte report
 * (buttons, X, Y, wheel) to USB endpoint 1 whenever the endpoint is free.
 */
#include <stdint.h>

#include "board.h"
#include "identity.h"

#define BUTTON_COUNT 5u
#define DEBOUNCE_MS 4u
#define REPORT_LIMIT 127
#define SCALE_SHIFT 8u
#define SPI_TIMEOUT_POLLS 1000u

/* Resolution stages, in counts per inch, as scale factors of the sensor's native resolution in
 * 1/256 units; the DPI button steps through them. */
#define STAGE_SCALE(cpi) (((cpi) << SCALE_SHIFT) / SENSOR_NATIVE_CPI)
static const uint16_t dpi_scales[] = {STAGE_SCALE(400u), STAGE_SCALE(800u), STAGE_SCALE(1600u),
                                      STAGE_SCALE(3200u)};
#define DPI_STAGE_COUNT (sizeof(dpi_scales) / sizeof(dpi_scales[0]))

/* Wheel quadrature decoding: index (previous A,B << 2 | current A,B) gives the step. */
static const int8_t wheel_steps[16] = {0, -1, 1, 0, 1, 0, 0, -1, -1, 0, 0, 1, 0, 1, -1, 0};

struct debouncer {
    uint8_t count;
    uint8_t stable;
};

struct motion {
    int32_t x; /* in 1/256 counts, kept between reports */
    int32_t y;
    int32_t wheel;
};

/* Initialised data: the stage the mouse starts with (800 cpi). */
static uint32_t dpi_stage = 1u;
static uint8_t pressed_mask = 0u;

static volatile uint32_t tick_count;
static struct debouncer buttons[BUTTON_COUNT + 1u];
static struct motion motion;
static uint32_t wheel_state;

void SysTick_Handler(void) {
    tick_count++;
}

static void wait_for_tick(void) {
    uint32_t seen = tick_count;
    while (tick_count == seen) {
        __asm volatile("wfi");
    }
}

static uint32_t pin_level(uint32_t port, uint32_t pin) {
    return ((port >> pin) & 1u) ^ 1u;
}

/* True when the button has just settled in the pressed state. */
static int debounce(struct debouncer* b, uint32_t level) {
    if (level == b->stable) {
        b->count = 0u;
        return 0;
    }
    if (++b->count < DEBOUNCE_MS) {
        return 0;
    }
    b->count = 0u;
    b->stable = (uint8_t)level;
    return level != 0u;
}

static void scan_buttons(uint32_t port) {
    uint8_t mask = 0u;
    for (uint32_t i = 0u; i < BUTTON_COUNT; i++) {
        debounce(&buttons[i], pin_level(port, PIN_LEFT + i));
        mask |= (uint8_t)(buttons[i].stable << i);
    }
    pressed_mask = mask;
    if (debounce(&buttons[BUTTON_COUNT], pin_level(port, PIN_DPI))) {
        dpi_stage = (dpi_stage + 1u) % DPI_STAGE_COUNT;
    }
}

static void scan_wheel(uint32_t port) {
    uint32_t now = (pin_level(port, PIN_WHEEL_A) << 1) | pin_level(port, PIN_WHEEL_B);
    motion.wheel += wheel_steps[(wheel_state << 2) | now];
    wheel_state = now;
}

/* One byte exchange with the sensor; 0 when the link does not answer. */
static uint8_t spi_exchange(uint8_t out) {
    SPI_DATA = out;
    for (uint32_t polls = 0u; polls < SPI_TIMEOUT_POLLS; polls++) {
        if (SPI_STATUS & SPI_STATUS_RX_READY) {
            return (uint8_t)SPI_DATA;
        }
    }
    return 0u;
}

static uint8_t sensor_read(uint8_t reg) {
    SPI_SELECT = 1u;
    spi_exchange(reg);
    uint8_t value = spi_exchange(0u);
    SPI_SELECT = 0u;
    return value;
}

static int16_t sensor_delta(uint8_t low_reg, uint8_t high_reg) {
    uint32_t low = sensor_read(low_reg);
    uint32_t high = sensor_read(high_reg);
    return (int16_t)(uint16_t)((high << 8) | low);
}

static void read_sensor(void) {
    if ((sensor_read(SENSOR_REG_MOTION) & SENSOR_MOTION_READY) == 0u) {
        return;
    }
    int32_t dx = sensor_delta(SENSOR_REG_DELTA_X_LOW, SENSOR_REG_DELTA_X_HIGH);
    int32_t dy = sensor_delta(SENSOR_REG_DELTA_Y_LOW, SENSOR_REG_DELTA_Y_HIGH);
    /* The fraction of a count that scaling leaves stays in the accumulator for the next report. */
    int32_t scale = dpi_scales[dpi_stage];
    motion.x += dx * scale;
    motion.y += dy * scale;
}

/* Takes at most one report's worth of whole counts (units of 1 << shift) out of an accumulator,
 * rounding toward zero so that the sign of what remains never flips. */
static int8_t take_counts(int32_t* accumulator, uint32_t shift) {
    int32_t magnitude = *accumulator < 0 ? -*accumulator : *accumulator;
    int32_t whole = magnitude >> shift;
    if (whole > REPORT_LIMIT) {
        whole = REPORT_LIMIT;
    }
    if (*accumulator < 0) {
        whole = -whole;
    }
    *accumulator -= whole * (1 << shift);
    return (int8_t)whole;
}

static void send_report(void) {
    if (USB_EP1_STATUS & USB_EP1_BUSY) {
        return;
    }
    uint32_t x = (uint8_t)take_counts(&motion.x, SCALE_SHIFT);
    uint32_t y = (uint8_t)take_counts(&motion.y, SCALE_SHIFT);
    uint32_t wheel = (uint8_t)take_counts(&motion.wheel, 0u);
    USB_EP1_DATA = pressed_mask | (x << 8) | (y << 16) | (wheel << 24);
    USB_EP1_STATUS = USB_EP1_SEND;
}

static int chip_supported(uint32_t chip_id) {
    for (uint32_t i = 0u; i < IDENTITY_CHIP_COUNT; i++) {
        if (image_identity.chip_ids[i] == chip_id) {
            return 1;
        }
    }
    return 0;
}

static void board_init(void) {
    PORT_PULLUP = PORT_USED_PINS;
    SPI_CONFIG = SPI_CONFIG_MODE3_2MHZ;
    SYSTICK_RVR = CORE_CLOCK_HZ / TICK_HZ - 1u;
    SYSTICK_CVR = 0u;
    SYSTICK_CSR = SYSTICK_CSR_ENABLE | SYSTICK_CSR_TICKINT | SYSTICK_CSR_CORECLK;
}

int main(void) {
    uint32_t chip_id = SYS_CHIP_ID & 0xFFFFu;
    if (!chip_supported(chip_id)) {
        /* Not a chip this image was built for: stay off the USB bus and drive nothing. */
        for (;;) {
            __asm volatile("wfi");
        }
    }
    board_init();
    USB_DEVICE_RELEASE = chip_id;
    USB_FIRMWARE_VERSION = image_identity.firmware_version;
    USB_CONTROL = USB_CONTROL_CONNECT;

    for (;;) {
        wait_for_tick();
        WDT_RELOAD = WDT_RELOAD_KEY;
        uint32_t port = PORT_IN;
        scan_buttons(port);
        scan_wheel(port);
        read_sensor();
        send_report();
    }
}
