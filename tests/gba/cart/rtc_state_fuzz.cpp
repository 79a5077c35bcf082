// Any bytes as the clock's payload, then clocking it in that state and
// through a whole transfer.
#include <cstddef>
#include <cstdint>

#include "gba/cart/rtc.hpp"
#include "gba/snapshot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gba::GbaRtc rtc;
    rtc.on = 1;
    gba::SnapshotReader in{data, data + size, true};
    rtc.load_state(in);
    // The bytes past the payload drive the pins.
    for (std::size_t i = gba::GbaRtc::kPayloadSize; i < size; ++i)
        rtc.write_pins(data[i] & 7);
    for (int i = 0; i < 64; ++i)
        rtc.write_pins(static_cast<std::uint8_t>(4 | (i & 1) | ((i >> 2) & 2)));
    std::vector<std::uint8_t> out;
    rtc.save_state(out);
    return 0;
}
