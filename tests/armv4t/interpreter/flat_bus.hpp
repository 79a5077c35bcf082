// Small buses for the interpreter's tests and fuzz target: a flat memory
// without timing, and a bus with timing of its own that records every timing
// call it answers.
#pragma once

#include "armv4t/bus.hpp"

#include <cstdint>
#include <vector>

namespace interp_test {

// 64 KiB of memory seen at every address modulo its size.
class FlatBus : public armv4t::Bus {
public:
    static constexpr std::uint32_t kSize = 0x10000;

    std::uint8_t read8(std::uint32_t a) override { return mem[a % kSize]; }
    std::uint16_t read16(std::uint32_t a) override {
        return static_cast<std::uint16_t>(read8(a) | read8(a + 1) << 8);
    }
    std::uint32_t read32(std::uint32_t a) override {
        return read16(a) | static_cast<std::uint32_t>(read16(a + 2)) << 16;
    }
    void write8(std::uint32_t a, std::uint8_t v) override { mem[a % kSize] = v; }
    // Stores come unaligned (the bus aligns them); loads come aligned.
    void write16(std::uint32_t a, std::uint16_t v) override {
        a &= ~1u;
        write8(a, static_cast<std::uint8_t>(v));
        write8(a + 1, static_cast<std::uint8_t>(v >> 8));
    }
    void write32(std::uint32_t a, std::uint32_t v) override {
        a &= ~3u;
        write16(a, static_cast<std::uint16_t>(v));
        write16(a + 2, static_cast<std::uint16_t>(v >> 16));
    }

    std::uint8_t mem[kSize] = {};

protected:
    FlatBus() = default;
    explicit FlatBus(armv4t::TimedBus timed) : armv4t::Bus(timed) {}
};

class PlainBus : public FlatBus {};

struct TimingCall {
    char what;             // 'a' access_cycles, 'w' wait_states, 'p' prefetch_adjust
    std::uint32_t address; // prefetch_adjust: the pc
    std::uint32_t arg;     // width, is16, or the cycles passed in
    bool flag;             // sequential, or thumb
    bool operator==(const TimingCall&) const = default;
};
// Access: 10 + width (+ 100 when sequential). Fetch waits: address >> 24
// (+ 20 when sequential, + 40 for 16-bit). Prefetch: cycles + 1000.
class RecordingBus : public FlatBus {
public:
    RecordingBus() : FlatBus(armv4t::TimedBus{}) {}
    std::uint32_t access_cycles(std::uint32_t address, std::uint8_t width,
                                bool sequential) override {
        calls.push_back({'a', address, width, sequential});
        return 10u + width + (sequential ? 100u : 0u);
    }
    std::uint32_t wait_states(std::uint32_t address, bool is16, bool sequential) override {
        calls.push_back({'w', address, is16, sequential});
        return (address >> 24) + (sequential ? 20u : 0u) + (is16 ? 40u : 0u);
    }
    std::uint32_t prefetch_adjust(std::uint32_t cycles, std::uint32_t pc, bool thumb) override {
        calls.push_back({'p', pc, cycles, thumb});
        return cycles + 1000;
    }
    std::vector<TimingCall> calls;
};
static_assert(armv4t::overrides_timing<RecordingBus>());
static_assert(!armv4t::overrides_timing<PlainBus>());

} // namespace interp_test
