// Arbitrary instruction streams in arbitrary modes and states: execution must
// stay in bounds and never trip the sanitizers, with and without timing.
#include "armv4t/arm_decoder.hpp"
#include "armv4t/interpreter/cpu_state.hpp"
#include "armv4t/thumb_decoder.hpp"
#include "flat_bus.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static interp_test::PlainBus plain;
    static interp_test::RecordingBus timed;
    armv4t::CpuState cpu;
    cpu.r[15] = 0x08000000;
    // Each step: a control byte (mode bits, state, which bus, cycles or not)
    // and an instruction word.
    while (size >= 5) {
        std::uint8_t control = data[0];
        std::uint32_t word;
        std::memcpy(&word, data + 1, 4);
        data += 5;
        size -= 5;
        if (control & 0x80)
            cpu.write_cpsr((cpu.packed_cpsr() & ~0x3Fu) | (control & 0x3Fu));
        armv4t::DecodedInsn insn =
            cpu.thumb ? armv4t::decode_thumb(word, cpu.r[15]) : armv4t::decode_arm(word, cpu.r[15]);
        armv4t::Bus& bus = (control & 0x40) ? static_cast<armv4t::Bus&>(timed) : plain;
        std::uint32_t cycles = 0;
        cpu.execute(bus, insn, (control & 1) ? &cycles : nullptr);
        timed.calls.clear();
    }
    return 0;
}
