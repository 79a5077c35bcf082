// Fuzz target: any bytes as an "AUD0" payload. The load must stay within the
// chip's arrays, keep the ring's size, and leave a chip that mixes a frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gba/apu/apu.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static gba::GbaApu apu;
    static std::vector<std::int16_t> out(gba::GbaApu::kRingSize);
    apu.reset();
    gba::SnapshotReader in{data, data + size, true};
    apu.load_state(in);
    if (apu.ring.size() != gba::GbaApu::kRingSize || apu.ring_write >= gba::GbaApu::kRingSize ||
        apu.ring_read >= gba::GbaApu::kRingSize || apu.slot_index > apu.samples_per_block())
        std::abort();
    for (std::uint32_t t = 0; t < 64; ++t) {
        apu.on_timer_overflow(t & 1);
        apu.advance(4389);
        apu.write8(0x80, static_cast<std::uint8_t>(t));
    }
    apu.pop_samples(out.data(), out.size());
    std::vector<std::uint8_t> saved;
    apu.save_state(saved);
    if (saved.size() != 33042)
        std::abort();
    return 0;
}
