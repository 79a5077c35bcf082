// The guest memory interface every access goes through: the interpreter, the
// translated-code runtime, DMA and tools. Callers align 16- and 32-bit load
// addresses themselves; a bus takes them as given. Stores come with the
// address the instruction computed: a bus clears the low bits of a 16- or
// 32-bit store itself, unless a device on a narrower data bus picks its byte
// lane from them.
//
// The three timing operations have neutral defaults. A bus that overrides any
// of them passes `TimedBus{}` to this base, so callers can test
// `keeps_timing_defaults()` once and skip the timing calls on a plain bus.
#pragma once

#include <cstdint>
#include <type_traits>

namespace armv4t {

struct TimedBus {};

class Bus {
public:
    virtual ~Bus() = default;

    virtual std::uint8_t read8(std::uint32_t address) = 0;
    virtual std::uint16_t read16(std::uint32_t address) = 0;
    virtual std::uint32_t read32(std::uint32_t address) = 0;
    virtual void write8(std::uint32_t address, std::uint8_t value) = 0;
    virtual void write16(std::uint32_t address, std::uint16_t value) = 0;
    virtual void write32(std::uint32_t address, std::uint32_t value) = 0;

    // Cycles of one data access.
    virtual std::uint32_t access_cycles(std::uint32_t /*address*/, std::uint8_t /*width_bytes*/,
                                        bool /*sequential*/) {
        return 1;
    }
    // Cycles of `count` word accesses from `first` on, the first one
    // non-sequential (a block transfer).
    virtual std::uint32_t block_access_cycles(std::uint32_t first, std::uint32_t count) {
        std::uint32_t cost = 0;
        for (std::uint32_t k = 0; k < count; ++k)
            cost += access_cycles(first + 4u * k, 4, k != 0);
        return cost;
    }
    // Wait states of one instruction fetch.
    virtual std::uint32_t wait_states(std::uint32_t /*address*/, bool /*is16*/,
                                      bool /*sequential*/) {
        return 0;
    }
    // Wait states of the running instruction's own fetch at `address`; a bus
    // that knows where the code runs from may answer without the lookup.
    virtual std::uint32_t fetch_wait_states(std::uint32_t address, bool is16, bool sequential) {
        return wait_states(address, is16, sequential);
    }
    // The instruction's non-fetch cycles, corrected for the game-pak prefetch buffer.
    virtual std::uint32_t prefetch_adjust(std::uint32_t cycles, std::uint32_t /*pc*/,
                                          bool /*thumb*/) {
        return cycles;
    }

    // True when none of the three timing operations is overridden.
    bool keeps_timing_defaults() const noexcept { return timing_defaults_; }

protected:
    Bus() = default;
    explicit Bus(TimedBus) : timing_defaults_(false) {}
    Bus(const Bus&) = default;
    Bus& operator=(const Bus&) = default;

private:
    bool timing_defaults_ = true;
};

// Whether T overrides any timing operation; a bus class asserts that this
// agrees with the base it constructs.
template <class T> constexpr bool overrides_timing() {
    return !std::is_same_v<decltype(&T::access_cycles),
                           std::uint32_t (Bus::*)(std::uint32_t, std::uint8_t, bool)> ||
           !std::is_same_v<decltype(&T::wait_states),
                           std::uint32_t (Bus::*)(std::uint32_t, bool, bool)> ||
           !std::is_same_v<decltype(&T::prefetch_adjust),
                           std::uint32_t (Bus::*)(std::uint32_t, std::uint32_t, bool)>;
}

} // namespace armv4t
