// runtime_break: asked before every guest instruction whether translated
// code must return to the host loop now, and where a new frame is presented
// from inside the guest's native stack. The common path (bus attached, R15
// outside the BIOS, no predicate, no stop, no new VBlank, no break PC) is a
// few loads and compares; the rest lives in cold helpers.
#include <cstdio>
#include <cstdlib>

#include "gba/bus/bus.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_internal.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/dispatch/ram_code.hpp"
#include "runtime/irq/context.hpp"
#include "runtime/irq/irq_state.hpp"
#include "runtime/psr/psr.hpp"
#include "runtime/trace/trace.hpp"
#include "runtime/watchdog/watchdog.hpp"

namespace {

constexpr std::uint32_t kBiosLastPc = 0x3FFF;

// Mirrors a yield switch found off, so the common path stops asking.
std::uint8_t g_present_off = 0;

enum Present : std::uint32_t { kPresentStop = 1, kPresentContinue = 0, kPresentNone = 2 };

__attribute__((cold)) std::uint32_t depth_unwind(std::uint32_t depth, std::uint32_t limit) {
    const std::uint64_t count = ++g_runtime_present_unwinds;
    if ((count & (count - 1)) == 0)
        std::fprintf(stderr,
                     "runtime: present-in-place call-depth unwind depth=%u limit=%u count=%llu "
                     "pc=0x%08X\n",
                     static_cast<unsigned>(depth), static_cast<unsigned>(limit),
                     static_cast<unsigned long long>(count), static_cast<unsigned>(g_cpu.R[15]));
    return kPresentStop;
}

// A new VBlank count at a User- or System-mode instruction outside any
// handler: kPresentNone when the switch is off.
__attribute__((noinline)) std::uint32_t present_in_place() {
    if (!runtime_yield_on_vblank()) {
        g_present_off = 1;
        return kPresentNone;
    }
    g_runtime_last_presented_vblank = g_runtime_vblank_starts;
    if (!g_runtime_present_callback)
        return kPresentStop; // the host loop presents
    runtime_flush_pending(); // the callback may save the machine
    const bool stop = g_runtime_present_callback();
    runtime_fast_gate_dirty(); // the callback may have changed anything
    if (stop) {
        g_runtime_stop_requested = 1;
        return kPresentStop;
    }
    const std::uint32_t depth = runtime_call_stack_depth();
    const std::uint32_t limit = runtime_present_depth_limit();
    if (depth < limit)
        return kPresentContinue;
    return depth_unwind(depth, limit);
}

const char* mode_name(std::uint32_t mode) {
    switch (mode) {
    case kModeUser:
        return "User";
    case kModeFiq:
        return "FIQ";
    case kModeIrq:
        return "IRQ";
    case kModeSupervisor:
        return "Supervisor";
    case 0x17:
        return "Abort";
    case 0x1B:
        return "Undefined";
    case kModeSystem:
        return "System";
    default:
        return "invalid";
    }
}

__attribute__((cold)) void break_pc_hit() {
    const char* path = std::getenv("HALVANE_BREAK_FP");
    if (path == nullptr || *path == '\0')
        return;
    const std::uint32_t records = runtime_insn_fp_save(path);
    std::fprintf(
        stderr,
        "runtime_break: pc=0x%08X \xE2\x80\x94 instruction ring dumped to %s (%u records)\n",
        static_cast<unsigned>(g_cpu.R[15]), path, static_cast<unsigned>(records));
}

inline bool interpreter_owns_pc() {
    return g_runtime_in_force_interp_step == 0 && g_runtime_force_interp != nullptr &&
           g_runtime_force_interp(g_cpu.R[15] & ~1u, (g_cpu.cpsr & CPSR_T_BIT) != 0 ? 1u : 0u) != 0;
}

// Everything but the common path below.
[[gnu::noinline]] std::uint32_t break_checks() {
    if (g_runtime_irq_depth == 0 && g_runtime_abandon_resume_pc != 0)
        return 1;
    if (g_runtime_bridge_mode != 0) [[unlikely]]
        return runtime_bridge_slice_check();
    std::uint32_t halted = 0;
    gba::GbaBus* const bus = g_runtime_bus;
    if (bus != nullptr) {
        if (g_cpu.R[15] <= kBiosLastPc)
            bus->latch_bios_prefetch(g_cpu.R[15], (g_cpu.cpsr & CPSR_T_BIT) != 0);
        halted = bus->io.halted != 0 ? 1u : 0u;
    }
    if (interpreter_owns_pc())
        return 1;
    if (g_runtime_stop_requested != 0)
        return 1;
    if (g_runtime_vblank_starts != g_runtime_last_presented_vblank && g_present_off == 0 &&
        g_runtime_irq_depth == 0 && psr_user_or_system(g_cpu.cpsr)) {
        const std::uint32_t p = present_in_place();
        if (p != kPresentNone)
            return p;
    }
    if (g_runtime_watch != 0) [[unlikely]]
        runtime_watch_step(halted); // the hang watchdog, the sampler's guest view
    if (g_runtime_break_pc != 0 && g_runtime_break_pc == g_cpu.R[15]) {
        break_pc_hit();
        return 1;
    }
    if ((bus != nullptr && bus->code_written != 0) || halvane::g_ram_code_leaving != 0)
        if (halvane::ram_code_break() != 0)
            return 1;
    return halted;
}

// Whatever the PC: no check but the halt state and the forced-interpreter
// predicate can answer or act.
inline bool quiet_state(const gba::GbaBus* bus) {
    return bus != nullptr && g_runtime_abandon_resume_pc == 0 && g_runtime_bridge_mode == 0 &&
           g_runtime_stop_requested == 0 &&
           (g_runtime_vblank_starts == g_runtime_last_presented_vblank || g_present_off != 0) &&
           g_runtime_watch == 0 && bus->code_written == 0 && halvane::g_ram_code_leaving == 0;
}

// The instruction trace's record of an instruction the break check lets run.
std::uint32_t traced(std::uint32_t answer) {
    if (answer == 0 && g_runtime_insn_trace != 0)
        runtime_insn_fp();
    return answer;
}

} // namespace

// The predicate counts whatever step is running: the word must hold for
// translated code after the step too. The debugging switches, which another
// thread may set, the refresh looks at after storing the word.
bool runtime_break_gate_needed() {
    const gba::GbaBus* const bus = g_runtime_bus;
    // A driver's claims and unwinds act in dispatch: calls by name wait for the word.
    return !quiet_state(bus) || g_runtime_force_interp != nullptr || bus->io.halted != 0 ||
           g_runtime_multiplayer_context != nullptr;
}

void runtime_end_at_vblank() {
    if (g_runtime_stop_requested != 0)
        return;
    std::fprintf(stderr, "[halvane:runtime] frame limit reached in %s mode; stopping\n",
                 mode_name(psr_mode(g_cpu.cpsr)));
    g_runtime_stop_requested = 1;
    runtime_fast_gate_dirty();
}

extern "C" {

// Asked before every translated instruction: when none of the checks can
// answer anything but the halt state, that is answered without a stack frame.
std::uint32_t runtime_break(void) {
    gba::GbaBus* const bus = g_runtime_bus;
    const bool quiet = quiet_state(bus) && g_cpu.R[15] > kBiosLastPc &&
                       (g_runtime_force_interp == nullptr || g_runtime_in_force_interp_step != 0) &&
                       g_runtime_break_pc == 0;
    if (!quiet) [[unlikely]]
        return break_checks();
    return bus->io.halted != 0 ? 1u : 0u;
}

std::uint32_t runtime_break_gated(void) {
    const std::uint32_t answer = runtime_break();
    runtime_fast_gate_refresh();
    return answer;
}

std::uint32_t runtime_break_traced(void) {
    return traced(runtime_break());
}

std::uint32_t runtime_break_traced_gated(void) {
    return traced(runtime_break_gated());
}

std::uint32_t runtime_should_yield(void) {
    return runtime_break() & 0xFFu;
}

} // extern "C"
