#include "armv4t/bridge/interp_step.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "armv4t/arm_decoder.hpp"
#include "armv4t/bridge/interp_state.hpp"
#include "armv4t/thumb_decoder.hpp"
#include "gba/bus/bus.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/irq/irq_entry.hpp"
#include "runtime/psr/psr.hpp"
#include "runtime/state/snapshot.hpp"
#include "runtime/trace/trace.hpp"

namespace halvane::bridge {

namespace {

constexpr std::int64_t kFrameCycles = 280896;

// Decoding is a pure function of the fetched bits and their address, so a
// slot keeps the last decode at its address and answers while both match;
// code rewritten in RAM fetches other bits and is decoded again.
struct DecodeSlot {
    std::uint32_t pc = 0;
    std::uint32_t raw = 0;
    std::uint8_t thumb = 0;
    std::uint8_t valid = 0;
    armv4t::DecodedInsn insn;
};

// The region number moves the slots of each memory apart, so ROM code and
// the IWRAM code it calls do not evict each other at equal offsets.
constexpr std::uint32_t kDecodeSlots = 8192;
DecodeSlot g_decoded[kDecodeSlots];

inline std::uint32_t slot_of(std::uint32_t a) {
    return ((a >> 1) ^ ((a >> 24) * 0x5A5u)) & (kDecodeSlots - 1);
}

} // namespace

namespace {

[[gnu::noinline]] const armv4t::DecodedInsn& decode_into(DecodeSlot& s, std::uint32_t raw,
                                                         std::uint32_t a, bool thumb) {
    s.insn = thumb ? armv4t::decode_thumb(raw, a) : armv4t::decode_arm(raw, a);
    s.pc = a;
    s.raw = raw;
    s.thumb = thumb ? 1 : 0;
    s.valid = 1;
    return s.insn;
}

} // namespace

const armv4t::DecodedInsn& decode_kept(std::uint32_t raw, std::uint32_t a, bool thumb) {
    DecodeSlot& s = g_decoded[slot_of(a)];
    if (s.valid != 0 && s.pc == a && s.raw == raw && s.thumb == (thumb ? 1 : 0)) [[likely]]
        return s.insn;
    return decode_into(s, raw, a, thumb);
}

namespace {

armv4t::PrefetchQueue g_prefetch;
// What the clock, the interrupt entries and the state loads stood at after
// the last interpreted step.
std::uint64_t g_prefetch_clk = 0;
std::uint64_t g_prefetch_irqs = 0;
std::uint64_t g_prefetch_epoch = 0;

template <bool Thumb>
std::uint32_t fetch_queued(gba::GbaBus& bus, armv4t::PrefetchQueue& q, std::uint32_t a) {
    return q.next<Thumb>(a, [&](std::uint32_t at) -> std::uint32_t {
        if constexpr (Thumb) {
            std::uint16_t half = 0;
            if (!bus.fetch_bios(at & ~1u, &half))
                half = bus.read16(at & ~1u);
            return half;
        } else {
            std::uint32_t word = 0;
            if (!bus.fetch_bios(at & ~3u, &word))
                word = bus.read32(at & ~3u);
            return word;
        }
    });
}

} // namespace

armv4t::PrefetchQueue& prefetch_queue(gba::GbaBus& bus) {
    if (g_prefetch_clk != g_runtime_clk || g_prefetch_irqs != g_runtime_irq_entries ||
        g_prefetch_epoch != g_runtime_state_epoch) [[unlikely]]
        g_prefetch.flush();
    bus.prefetched = &g_prefetch;
    return g_prefetch;
}

void keep_prefetch_queue(std::uint64_t irq_entries) {
    g_prefetch_clk = g_runtime_clk;
    g_prefetch_irqs = irq_entries;
    g_prefetch_epoch = g_runtime_state_epoch;
}

armv4t::DecodedInsn fetch_and_decode(gba::GbaBus& bus, std::uint32_t a, bool thumb) {
    bus.set_exec_context(a, thumb);
    if (g_runtime_insn_trace != 0)
        runtime_insn_fp();
    armv4t::PrefetchQueue& q = prefetch_queue(bus);
    if (thumb)
        return decode_kept(fetch_queued<true>(bus, q, a), a, true);
    return decode_kept(fetch_queued<false>(bus, q, a), a, false);
}

void after_step(gba::GbaBus& bus) {
    const std::uint32_t r15 = g_cpu.R[15];
    bus.bios_readable = r15 <= kBiosLastPc ? 1 : 0;
    if (bus.io.halted != 0 && r15 <= kBiosLastPc)
        bus.latch_bios_prefetch(r15, (g_cpu.cpsr & CPSR_T_BIT) != 0);
}

void finish_step(armv4t::StepResult result, const armv4t::DecodedInsn& insn, armv4t::CpuState& cpu,
                 std::uint8_t mode_before, std::uint32_t cycles, const char* phase) {
    armv4t::store_interp_state(cpu, g_cpu);
    // A write of R15, an exception and its return, a change of state or of
    // mode fetch anew.
    if (result != armv4t::StepResult::Next || cpu.current_mode() != mode_before)
        g_prefetch.flush();
    if (result == armv4t::StepResult::SoftwareInterrupt) {
        // The SWI charges its own entry; the interpreter's count is dropped.
        g_cpu.R[15] = insn.pc + (insn.thumb != 0 ? 2u : 4u);
        runtime_swi(insn.swi_imm);
        return;
    }
    if (result == armv4t::StepResult::ExceptionReturn)
        runtime_note_exception_return(mode_before);
    // An interrupt taken in the charge runs its handler from the vector and
    // returns through a refill.
    const std::uint64_t irqs = g_runtime_irq_entries;
    g_runtime_phase = phase;
    runtime_tick(cycles);
    g_runtime_phase = "gen";
    keep_prefetch_queue(irqs);
}

namespace {
GuestFaultHandler g_guest_fault_handler = nullptr;
} // namespace

void set_guest_fault_handler_for_tests(GuestFaultHandler handler) {
    g_guest_fault_handler = handler;
}

void abort_after(const armv4t::CpuState& cpu, const char* line) {
    armv4t::store_interp_state(cpu, g_cpu);
    if (g_guest_fault_handler != nullptr)
        g_guest_fault_handler(line);
    std::fputs(line, stderr);
    runtime_trace_dump(kDumpEvents);
    std::abort();
}

void advance_halted(gba::GbaBus& bus) {
    const std::int64_t chunk = std::clamp<std::int64_t>(g_runtime_budget, 1, kFrameCycles);
    runtime_tick(static_cast<std::uint32_t>(chunk));
    // The charge ends the halt itself; a bridge-mode charge steps no hardware
    // and leaves it to this check.
    bus.io.end_halt_on_request();
}

} // namespace halvane::bridge
