// The cartridge real-time clock, a serial chip on GPIO pins 0 (clock), 1
// (data) and 2 (chip select) keeping a BCD date and time, a status register
// (bit 6: 24-hour mode) and a reset command. It does not tick by itself: a
// read computes the time from the host's local time (or TOVISH_RTC_EPOCH)
// plus the offset the game set by writing the clock. Off unless the ROM
// carries the clock library's marker; TOVISH_RTC_OFF keeps it off and
// TOVISH_TRACE_RTC logs its commands. Its state travels in the bus payload.
#pragma once

#include <cstdint>
#include <vector>

#include "gba/cart/gpio_device.hpp"

namespace gba {

struct SnapshotReader;

class GbaRtc final : public GpioDevice {
public:
    static constexpr std::uint32_t kPayloadSize = 42;

    GbaRtc();

    // Enables the clock when the ROM carries "SIIRTC_V" and starts it.
    void detect(const std::uint8_t* rom, std::uint64_t size);
    // Seconds since 1970 of the clock's civil time.
    std::int64_t current_seconds() const;
    // Cycle-driven time at 2^24 cycles per second.
    void set_deterministic(std::int64_t base_seconds, std::uint64_t cycles);
    void advance_cycles(std::uint32_t cycles);

    bool enabled() const override { return on != 0; }
    void write_pins(std::uint8_t pins) override;
    std::int32_t read_pin(std::int32_t pin) override { return pin == 1 ? out_bit : -1; }

    void save_state(std::vector<std::uint8_t>& out) const;
    // The clock then runs on from the saved time.
    void load_state(SnapshotReader& in);

    void clock_bit(std::uint8_t bit);
    void take_command();
    void apply_write();
    void set_clock(std::int64_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                   std::uint32_t minute, std::uint32_t second);
    void fill_datetime(std::uint8_t out[7]) const;
    void fill_time(std::uint8_t out[3]) const;
    void start_clock();
    void reset_registers();
    std::uint8_t bit_position() const;

    std::uint8_t deterministic = 0;
    std::uint64_t det_cycles = 0;
    std::uint8_t on = 0; // the ROM carries the clock and it is running
    std::uint8_t last_sck = 0;
    std::uint8_t prev_cs = 0;
    std::uint8_t out_bit = 0;
    std::uint32_t phase = 0; // 0 idle, 1 command, 2 sending, 3 receiving
    std::uint8_t command = 0;
    std::uint8_t bit_index = 0;
    std::uint64_t byte_index = 0;
    std::uint64_t length = 0;
    std::uint8_t buffer[7] = {};
    std::uint8_t reg = 0;
    std::uint8_t msb_order = 0;
    std::uint8_t status = 0;
    std::int64_t offset = 0;
    std::uint8_t started = 0;
    std::int64_t base = 0;
    std::int64_t host_start = 0;
    std::uint8_t fixed_epoch = 0;
    std::int64_t epoch = 0;
    std::uint8_t trace = 0;

private:
    // The clock source's reading: current_seconds() without the offset.
    std::int64_t source_seconds() const;
    std::uint8_t hour_byte(std::uint32_t hour) const;
    std::uint32_t decode_hour(std::uint8_t byte) const;
};

} // namespace gba
