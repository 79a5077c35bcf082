// runtime_interp_bridge: guest code that has no native function runs on the
// reference interpreter, on the live bus, until it comes back to where the
// native caller waits; the call-return stack is cut to match, so the native
// frames above unwind as if a translated function had returned.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "armv4t/bridge/interp_state.hpp"
#include "armv4t/bridge/interp_step.hpp"
#include "armv4t/bridge/local_returns.hpp"
#include "armv4t/op_kind.hpp"
#include "gba/bus/bus.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/irq/context.hpp"
#include "runtime/irq/irq_state.hpp"
#include "runtime/psr/psr.hpp"
#include "runtime/selfheal/coverage.hpp"
#include "runtime/selfheal/self_heal.hpp"
#include "runtime/trace/trace.hpp"

namespace {

using halvane::bridge::kDumpEvents;

constexpr std::uint64_t kDefaultLimit = 200000000;

// The switches every bridge entry consults, read at the first entry rather
// than from the environment at each one.
struct Switches {
    bool read = false;
    bool verbose = false;
    std::string entry_fp; // HALVANE_BRIDGE_ENTRY_FP, "" when unset
};
Switches g_switches;

const Switches& switches() {
    if (!g_switches.read) {
        const char* v = std::getenv("HALVANE_SELFHEAL_VERBOSE");
        g_switches.verbose = v != nullptr && *v != '\0' && *v != '0';
        const char* fp = std::getenv("HALVANE_BRIDGE_ENTRY_FP");
        g_switches.entry_fp = fp != nullptr ? fp : "";
        g_switches.read = true;
    }
    return g_switches;
}

bool verbose() {
    return switches().verbose;
}

bool is_call(const armv4t::DecodedInsn& insn) {
    return insn.op == armv4t::kOpBl || insn.op == armv4t::kOpBlx || insn.op == armv4t::kOpBlLo;
}

std::uint32_t thumb_of(const GbaCpuState& cpu) {
    return (cpu.cpsr & CPSR_T_BIT) != 0 ? 1u : 0u;
}

// Where the bridge may hand back. In forced-interpreter mode the host loop
// steps every PC itself, so any PC qualifies (a call that never returns, such
// as a SoftReset, then goes on one step at a time instead of in the bridge).
bool hands_back_at(const GbaCpuState& cpu) {
    return g_runtime_force_interp_active != 0 || runtime_has_native_entry(cpu.R[15], thumb_of(cpu));
}

void set_bios_readable(gba::GbaBus& bus) {
    bus.bios_readable = g_cpu.R[15] <= halvane::bridge::kBiosLastPc ? 1 : 0;
}

[[noreturn]] __attribute__((cold)) void no_bus(std::uint32_t pc) {
    std::fprintf(stderr,
                 "runtime_arm: bridge interpret for pc=0x%08X with no active bus \xE2\x80\x94 "
                 "cannot bridge.\n",
                 static_cast<unsigned>(pc));
    runtime_trace_dump(kDumpEvents);
    std::abort();
}

void ring_dump_to(const char* path, const char* what) {
    if (path == nullptr || *path == '\0')
        return;
    const std::uint32_t records = runtime_insn_fp_save(path);
    std::fprintf(stderr,
                 "runtime_arm: %s \xE2\x80\x94 instruction ring dumped to %s (%u records)\n", what,
                 path, static_cast<unsigned>(records));
}

// Everything one bridge call keeps.
struct Bridge {
    std::uint32_t pc;
    std::uint32_t stop;
    std::uint32_t stop_pc;
    std::uint32_t depth;
    std::uint32_t floor;
    bool in_irq;
    std::uint64_t count = 0;
    std::uint32_t saved[RuntimeCallStack::kCapacity];
    halvane::bridge::LocalReturns local_returns;

    // Back to the native caller of the frame at `keep` entries.
    void cut_call_stack(std::uint32_t keep) const { runtime_call_stack_restore(saved, keep); }

    bool frame_return(std::uint32_t a, std::uint32_t target) {
        for (std::uint32_t i = depth - 1; i-- > floor;) {
            if ((saved[i] & ~1u) != target)
                continue;
            if (verbose())
                std::fprintf(stderr,
                             "runtime_arm: SELF-HEAL bridge for 0x%08X returned past its frame "
                             "from pc=0x%08X to 0x%08X (outer frame %u of %u, stop_pc=0x%08X)\n",
                             static_cast<unsigned>(pc), static_cast<unsigned>(a),
                             static_cast<unsigned>(target), static_cast<unsigned>(i),
                             static_cast<unsigned>(depth), static_cast<unsigned>(stop));
            cut_call_stack(i);
            return true;
        }
        return false;
    }
};

void enter(Bridge& b, std::uint32_t thumb, std::uint32_t stop_pc) {
    b.depth = runtime_call_stack_depth();
    b.stop_pc = stop_pc;
    if (stop_pc != 0) {
        b.stop = stop_pc & ~1u;
        b.in_irq = false;
    } else {
        b.in_irq = g_runtime_irq_depth != 0;
        if (b.depth > 0) {
            b.stop = runtime_call_stack_data()[b.depth - 1] & ~1u;
        } else {
            b.stop = g_cpu.R[14] & ~1u;
            if (verbose() && coverage_note_top_level_bridge(b.pc))
                std::fprintf(stderr,
                             "runtime_arm: SELF-HEAL bridge entered at top level (empty "
                             "call-return stack) for pc=0x%08X; LR=0x%08X (fallback stop) - will "
                             "heal to the next static entry. [logged once/PC; see exit "
                             "miss-report for counts]\n",
                             static_cast<unsigned>(b.pc), static_cast<unsigned>(b.stop));
        }
    }
    if (verbose())
        std::fprintf(stderr,
                     "runtime_arm: bridge entry pc=0x%08X thumb=%u stop=0x%08X lr=0x%08X "
                     "sp=0x%08X cpsr=0x%08X depth=%u top_level=%u\n",
                     static_cast<unsigned>(b.pc), static_cast<unsigned>(thumb),
                     static_cast<unsigned>(b.stop), static_cast<unsigned>(g_cpu.R[14]),
                     static_cast<unsigned>(g_cpu.R[13]), static_cast<unsigned>(g_cpu.cpsr),
                     static_cast<unsigned>(b.depth), b.depth == 0 ? 1u : 0u);
    ring_dump_to(switches().entry_fp.c_str(), "bridge entry");
    const std::uint32_t* stack = runtime_call_stack_data();
    for (std::uint32_t i = 0; i < b.depth; ++i)
        b.saved[i] = stack[i];
    b.floor = runtime_call_stack_floor();
}

// The stop tests after one step; true ends the bridge.
bool should_stop(Bridge& b, const armv4t::DecodedInsn& insn, armv4t::StepResult result,
                 std::uint8_t mode_before, std::uint32_t next, std::uint32_t fall, bool followed) {
    const std::uint32_t pc = b.pc & ~1u;
    if (b.in_irq) {
        if (result == armv4t::StepResult::ExceptionReturn && mode_before == kModeIrq &&
            g_runtime_iret_depth == g_runtime_irq_depth && !runtime_has_multiplayer_context())
            return true;
        return next != pc && hands_back_at(g_cpu);
    }
    if (next == b.stop) {
        if (b.depth != 0)
            b.cut_call_stack(b.depth - 1);
        return true;
    }
    if (b.depth == 0)
        return next != pc && hands_back_at(g_cpu);
    if (b.depth >= 2 && b.stop_pc == 0 && next != fall && !is_call(insn) && !followed)
        return b.frame_return(insn.pc, next);
    return false;
}

// The bridge stands in for translated code: it hands back wherever that code
// would (a stop, a frame to present, a halt), once it ran at least one
// instruction. Native frames waiting above it see R15 is not their return
// and return in turn, as they do for translated code: code that returns past
// every frame it was given (a jump into its caller's caller) reaches the host
// loop at the next such point instead of running on here for good.
bool break_hands_back(const Bridge& b) {
    if (b.in_irq || b.count == 0)
        return false;
    return (runtime_break() & 0xFFu) != 0;
}

[[noreturn]] __attribute__((cold)) void runaway(const Bridge& b) {
    std::fprintf(stderr,
                 "runtime_arm: SELF-HEAL bridge for 0x%08X exceeded %llu instructions without "
                 "returning to stop_pc=0x%08X (current pc=0x%08X). Aborting rather than spinning "
                 "silently.\n",
                 static_cast<unsigned>(b.pc), static_cast<unsigned long long>(kDefaultLimit),
                 static_cast<unsigned>(b.stop), static_cast<unsigned>(g_cpu.R[15]));
    ring_dump_to(std::getenv("HALVANE_BRIDGE_ABORT_FP"), "bridge runaway");
    runtime_trace_dump(kDumpEvents);
    std::abort();
}

[[noreturn]] __attribute__((cold)) void
cannot_run(const armv4t::CpuState& cpu, armv4t::StepResult r, std::uint32_t a, std::uint32_t pc) {
    char line[320];
    std::snprintf(line, sizeof line,
                  "runtime_arm: SELF-HEAL bridge hit interpreter %s at pc=0x%08X while bridging "
                  "dispatch miss 0x%08X. The reference interpreter cannot execute this op; add "
                  "its lowering in src/armv4t/interpreter.\n",
                  armv4t::step_result_name(r), static_cast<unsigned>(a), static_cast<unsigned>(pc));
    halvane::bridge::abort_after(cpu, line);
}

// One level of the native nesting bound for the bridge's lifetime.
struct NativeFrame {
    NativeFrame() { runtime_native_enter(); }
    ~NativeFrame() { runtime_native_leave(); }
    NativeFrame(const NativeFrame&) = delete;
    NativeFrame& operator=(const NativeFrame&) = delete;
};

} // namespace

void halvane::bridge::reread_switches_for_tests() {
    g_switches.read = false;
}

std::uint32_t runtime_interp_bridge(std::uint32_t pc, std::uint32_t thumb, std::uint32_t stop_pc,
                                    std::uint64_t max_insns) {
    gba::GbaBus* const bus = runtime_current_bus();
    if (bus == nullptr)
        no_bus(pc);
    g_cpu.R[15] = pc;
    g_cpu.cpsr = (g_cpu.cpsr & ~CPSR_T_BIT) | (thumb != 0 ? CPSR_T_BIT : 0u);
    const NativeFrame frame; // past the nesting bound the host loop bridges pc
    Bridge b;
    b.pc = pc;
    enter(b, thumb, stop_pc);
    const std::uint64_t limit = max_insns != 0 ? max_insns : kDefaultLimit;

    armv4t::CpuState cpu;
    armv4t::load_interp_state(g_cpu, cpu);
    do {
        armv4t::store_interp_state(cpu, g_cpu);
        const std::uint32_t a = cpu.r[15];
        const bool t = cpu.thumb != 0;
        if (break_hands_back(b)) {
            coverage_add_interpreted(b.count);
            set_bios_readable(*bus);
            return 1;
        }
        if (bus->io.halted != 0) {
            // A halted CPU runs nothing: time passes until a request wakes it.
            halvane::bridge::advance_halted(*bus);
            armv4t::load_interp_state(g_cpu, cpu);
            continue;
        }
        if (gba_mod_function_entry(a, t ? 1u : 0u, &g_cpu) != 0) {
            coverage_add_interpreted(b.count);
            set_bios_readable(*bus);
            if (b.depth != 0 && !b.in_irq)
                b.cut_call_stack(b.depth - 1);
            return 1;
        }
        // As the per-instruction check before BIOS code: once the BIOS hands
        // back, its reads answer the opcode it prefetched last.
        if (a <= halvane::bridge::kBiosLastPc)
            bus->latch_bios_prefetch(a, t);
        const armv4t::DecodedInsn insn = halvane::bridge::fetch_and_decode(*bus, a, t);
        const std::uint8_t mode_before = cpu.current_mode();
        std::uint32_t cycles = 0;
        const armv4t::StepResult result =
            halvane::bridge::execute_as_translated(cpu, *bus, insn, &cycles);
        if (halvane::bridge::cannot_execute(result))
            cannot_run(cpu, result, a, pc);
        halvane::bridge::finish_step(result, insn, cpu, mode_before, cycles, "bridge");
        armv4t::load_interp_state(g_cpu, cpu);

        const std::uint32_t next = g_cpu.R[15] & ~1u;
        const std::uint32_t fall = (a + (t ? 2u : 4u)) & ~1u;
        bool followed = false;
        if (next != fall) {
            // A return to one of the bridge's own calls is never a frame return.
            followed = b.local_returns.contains(next);
            b.local_returns.pop_all(next);
            if (is_call(insn))
                b.local_returns.push(g_cpu.R[14]);
        }
        if (should_stop(b, insn, result, mode_before, next, fall, followed)) {
            coverage_add_interpreted(b.count + 1);
            set_bios_readable(*bus);
            return 1;
        }
    } while (++b.count <= limit);

    armv4t::store_interp_state(cpu, g_cpu);
    coverage_add_interpreted(b.count - 1);
    if (max_insns != 0)
        return 0;
    runaway(b);
}
