// The clock's 42 bytes inside the bus payload. The time travels as absolute
// seconds, so a state loaded later reads the saved time and runs on from it.
#include "gba/cart/rtc.hpp"

#include "gba/snapshot.hpp"
#include "platform/clock.hpp"

namespace gba {

void GbaRtc::save_state(std::vector<std::uint8_t>& out) const {
    put_u8(out, on);
    put_u8(out, last_sck);
    put_u8(out, prev_cs);
    put_u8(out, out_bit);
    put_u8(out, static_cast<std::uint8_t>(phase));
    put_u8(out, command);
    put_u8(out, bit_index);
    put_u64(out, byte_index);
    put_u64(out, length);
    put_bytes(out, buffer, sizeof buffer);
    put_u8(out, reg);
    put_u8(out, msb_order);
    put_u8(out, status);
    put_u64(out, static_cast<std::uint64_t>(current_seconds()));
    put_u8(out, started);
}

// Pin levels and flags are bits; register, bit and byte positions are
// limited to what the protocol can reach, so no loaded value indexes past
// the buffer or shifts by more than 7.
void GbaRtc::load_state(SnapshotReader& in) {
    on = get_u8(in) != 0;
    last_sck = get_u8(in) != 0;
    prev_cs = get_u8(in) != 0;
    out_bit = get_u8(in) != 0;
    phase = get_u8(in);
    command = get_u8(in);
    bit_index = get_u8(in) & 7;
    byte_index = get_u64(in);
    length = get_u64(in);
    for (std::uint8_t& b : buffer)
        b = get_u8(in);
    reg = get_u8(in) & 7;
    msb_order = get_u8(in) != 0;
    status = get_u8(in);
    base = static_cast<std::int64_t>(get_u64(in));
    started = get_u8(in) != 0;
    offset = 0;
    host_start = halvane::platform::monotonic_seconds();
    if (byte_index > 7)
        byte_index = 7;
    if (length > 7)
        length = 7;
}

} // namespace gba
