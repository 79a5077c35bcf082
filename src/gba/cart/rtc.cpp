// The clock's serial protocol: chip select frames a transfer, rising clock
// edges move one bit each, the first eight bits are the command.
#include "gba/cart/rtc.hpp"

#include "gba/cart/civil_time.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gba {
namespace {

// Data bytes per register: one for status, seven for date and time, three for time alone. A zero
// length makes clock_bit ignore the data phase.
constexpr std::uint8_t kLengths[8] = {0, 1, 7, 3, 0, 0, 0, 0};

std::uint8_t reverse_bits(std::uint8_t v) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<std::uint8_t>((r << 1) | ((v >> i) & 1));
    return r;
}

// Digits are not checked: 0x59 gives 59, but 0xFF gives 165, so apply_write limits every field
// except the year.
std::uint32_t from_bcd(std::uint8_t v) {
    return (v >> 4) * 10u + (v & 0xFu);
}

std::uint32_t at_most(std::uint32_t v, std::uint32_t limit) {
    return v > limit ? limit : v;
}

} // namespace

GbaRtc::GbaRtc() {
    if (const char* text = std::getenv("TOVISH_RTC_EPOCH")) {
        char* end = nullptr;
        const long long v = std::strtoll(text, &end, 10);
        // Text without a number leaves the epoch unfixed.
        if (end != text) {
            fixed_epoch = 1;
            epoch = v;
        }
    }
    trace = std::getenv("TOVISH_TRACE_RTC") != nullptr;
}

void GbaRtc::detect(const std::uint8_t* rom, std::uint64_t size) {
    on = 0;
    if (std::getenv("TOVISH_RTC_OFF") != nullptr || rom == nullptr || size < 8)
        return;
    static constexpr char kMarker[] = "SIIRTC_V";
    if (memmem(rom, size, kMarker, 8) == nullptr)
        return;
    on = 1;
    start_clock();
}

void GbaRtc::write_pins(std::uint8_t pins) {
    const std::uint8_t sck = pins & 1;
    const std::uint8_t sio = (pins >> 1) & 1;
    const std::uint8_t cs = (pins >> 2) & 1;
    // Chip select is handled before the clock, so a write that raises both already delivers the
    // first command bit. Dropping it returns to idle, and a write cut short is not applied.
    if (cs && prev_cs == 0) {
        phase = 1;
        command = 0;
        bit_index = 0;
    } else if (!cs && prev_cs == 1) {
        phase = 0;
    }
    if (cs && last_sck != 1 && sck)
        clock_bit(sio);
    // Recorded even while the chip is not selected, so a clock that was already high does not
    // count as an edge when chip select rises.
    last_sck = sck;
    prev_cs = cs;
}

// "msb" transfers take bit 0 of each byte first, "lsb" ones bit 7.
std::uint8_t GbaRtc::bit_position() const {
    const std::uint8_t i = bit_index & 7;
    return msb_order ? i : static_cast<std::uint8_t>(7 - i);
}

void GbaRtc::clock_bit(std::uint8_t bit) {
    bit &= 1;
    // A loaded state may hold any length; the buffer has seven bytes.
    const std::uint64_t len = length < sizeof buffer ? length : sizeof buffer;
    switch (phase) {
    case 1:
        command = static_cast<std::uint8_t>((command << 1) | bit);
        // Runs from 1 to 8 within a byte; the value 8 marks the byte as complete and is then set
        // back to 0.
        bit_index = static_cast<std::uint8_t>((bit_index & 7) + 1);
        if (bit_index == 8)
            take_command();
        break;
    case 2:
        // Once the data is used up, further clocks leave `out_bit` at the last bit sent.
        if (byte_index >= len)
            break;
        out_bit = (buffer[byte_index] >> bit_position()) & 1;
        bit_index = static_cast<std::uint8_t>((bit_index & 7) + 1);
        if (bit_index == 8) {
            bit_index = 0;
            ++byte_index;
        }
        break;
    case 3: {
        if (byte_index >= len)
            break;
        const auto mask = static_cast<std::uint8_t>(1u << bit_position());
        buffer[byte_index] =
            static_cast<std::uint8_t>(bit ? buffer[byte_index] | mask : buffer[byte_index] & ~mask);
        bit_index = static_cast<std::uint8_t>((bit_index & 7) + 1);
        if (bit_index == 8) {
            bit_index = 0;
            // The registers change only after the last byte is complete: after 8 bits for status,
            // 24 for the time and 56 for date and time.
            if (++byte_index == len)
                apply_write();
        }
        break;
    }
    default: // idle, or a phase no transfer has
        break;
    }
}

void GbaRtc::take_command() {
    // A high nibble of 6 means the command arrived in normal bit order; anything else is reversed
    // first. 0x65 and 0xA6 both decode to a read of register 2, but the first moves its data from
    // bit 0 up and the second from bit 7 down.
    msb_order = (command >> 4) == 0x6;
    const std::uint8_t cmd = msb_order ? command : reverse_bits(command);
    reg = (cmd >> 1) & 7;
    const bool read = cmd & 1;
    std::memset(buffer, 0, sizeof buffer);
    bit_index = 0;
    byte_index = 0;
    length = kLengths[reg];
    // Reset takes effect on the command itself, with either value of the read bit, since it has no
    // data bytes.
    if (reg == 0)
        reset_registers();
    // The reply is built once, here, so a time that moves on during the transfer cannot mix two
    // moments.
    if (read) {
        switch (reg) {
        case 1:
            buffer[0] = status;
            break;
        case 2:
            fill_datetime(buffer);
            break;
        case 3:
            fill_time(buffer);
            break;
        default:
            break;
        }
        phase = 2;
    } else {
        phase = 3;
    }
    if (trace)
        std::fprintf(stderr, "rtc: cmd reg=%u %s len=%zu %s\n", static_cast<unsigned>(reg),
                     read ? "read" : "write", static_cast<std::size_t>(length),
                     msb_order ? "msb" : "lsb");
}

// Clearing status also selects 12-hour mode, and a zero offset puts the clock back on its source's
// reading.
void GbaRtc::reset_registers() {
    status = 0;
    offset = 0;
}

std::uint32_t GbaRtc::decode_hour(std::uint8_t byte) const {
    const std::uint32_t h = ((byte >> 4) & 3) * 10u + (byte & 0xFu);
    if (status & 0x40)
        return at_most(h, 23);
    // In 12-hour mode bit 7 means afternoon, and the remainder turns 12 into 0: 0x12 is midnight
    // and 0x92 is noon.
    return h % 12 + ((byte & 0x80) ? 12 : 0);
}

void GbaRtc::apply_write() {
    switch (reg & 7) {
    case 1:
        status = buffer[0];
        break;
    case 2: {
        // Month and day are forced into 1-12 and 1-31, with zero raised to 1. buffer[3] is not
        // used.
        std::uint32_t month = from_bcd(buffer[1]);
        std::uint32_t day = from_bcd(buffer[2]);
        month = month == 0 ? 1 : at_most(month, 12);
        day = day == 0 ? 1 : at_most(day, 31);
        set_clock(2000 + from_bcd(buffer[0]), month, day, decode_hour(buffer[4]),
                  at_most(from_bcd(buffer[5]), 59), at_most(from_bcd(buffer[6]), 59));
        break;
    }
    case 3: {
        // A time-only write keeps the date the clock shows now, game offset included.
        const CivilTime today = civil_from_seconds(current_seconds());
        set_clock(today.year, today.month, today.day, decode_hour(buffer[0]),
                  at_most(from_bcd(buffer[1]), 59), at_most(from_bcd(buffer[2]), 59));
        break;
    }
    default:
        break;
    }
}

} // namespace gba
