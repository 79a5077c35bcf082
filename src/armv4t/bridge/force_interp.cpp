// runtime_force_interp_step: one guest instruction on the reference
// interpreter in place of translated code. Data accesses go through the
// translated-code bus functions, so the interpreter sees the same catch-up,
// IO accounting and diagnostics as translated code; the fetch uses the live
// bus itself.
//
// runtime_force_interp_slice runs such steps back to back without moving the
// register file through g_cpu each time. What reads g_cpu while a step runs
// finds what it would have found: the bus functions read R15 and the T bit,
// which stay current; a load or store beyond plain memory (IO, save chip,
// cartridge devices) first gets the whole state, and the slice goes on after
// it only when the frame, the save chip and the checks are as before. A
// step whose check or charge would do more than count (a break, a stop, a
// hook, a spent budget, an interrupt, a halt, a SWI) runs or finishes the
// single-step way and ends the slice too.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>
#include <typeinfo>

#include "armv4t/bridge/force_interp.hpp"
#include "armv4t/bridge/interp_state.hpp"
#include "armv4t/bridge/interp_step.hpp"
#include "armv4t/interpreter/execute_on.hpp"
#include "armv4t/interpreter/handlers.hpp"
#include "armv4t/op_kind.hpp"
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/abi/pc_hooks.h"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/irq/irq_entry.hpp"
#include "runtime/psr/psr.hpp"
#include "runtime/watchdog/watchdog.hpp"

namespace {

using armv4t::CpuState;
using halvane::bridge::kBiosLastPc;

// Loads and stores that read nothing of g_cpu but R15 and the T bit and
// step no hardware: RAM, video memory, ROM and BIOS loads, open bus.
inline bool plain_load(std::uint32_t a) {
    const std::uint32_t region = a >> 24;
    return region != 0x04 && region <= 0x0C;
}
inline bool plain_store(std::uint32_t a) {
    const std::uint32_t region = a >> 24;
    return region >= 0x02 && region <= 0x07 && region != 0x04;
}

// What a slice knows besides the register file.
struct SliceState {
    CpuState* cpu = nullptr;
    enum class Sync : std::uint8_t {
        Current,    // g_cpu holds the live registers
        Stale,      // g_cpu lags them
        ReachedOut, // the running instruction went beyond plain memory (g_cpu then current)
        SelfBranch, // g_cpu lags; the running instruction was a taken branch to itself
    };
    Sync sync = Sync::Current;
};

// Lives on the stack for one step or slice and owns nothing.
class ForceInterpBus final : public armv4t::Bus {
public:
    ForceInterpBus(gba::GbaBus& inner, SliceState& slice)
        : armv4t::Bus(armv4t::TimedBus{}), inner_(inner), slice_(slice), waits_(inner.waits) {}

    std::uint8_t read8(std::uint32_t address) override {
        before(plain_load(address));
        return bus_read_u8(address);
    }
    std::uint16_t read16(std::uint32_t address) override {
        before(plain_load(address));
        return bus_read_u16(address);
    }
    std::uint32_t read32(std::uint32_t address) override {
        before(plain_load(address));
        return bus_read_u32(address);
    }
    void write8(std::uint32_t address, std::uint8_t value) override {
        before(plain_store(address));
        bus_write_u8(address, value);
    }
    void write16(std::uint32_t address, std::uint16_t value) override {
        before(plain_store(address));
        bus_write_u16(address, value);
    }
    void write32(std::uint32_t address, std::uint32_t value) override {
        before(plain_store(address));
        bus_write_u32(address, value);
    }
    // The live bus is a GbaBus: its tables answer without a second virtual
    // call, through the rules translated code compiles inline.
    std::uint32_t access_cycles(std::uint32_t address, std::uint8_t width_bytes,
                                bool sequential) override {
        return runtime_waits_access_cycles(waits_, address, width_bytes, sequential ? 1u : 0u);
    }
    // The tables time by region: words within one cost one non-sequential
    // access and sequential ones for the rest.
    std::uint32_t block_access_cycles(std::uint32_t first, std::uint32_t count) override {
        const std::uint32_t last = first + 4u * (count - 1);
        if (count == 0 || (first >> 24) != (last >> 24))
            return armv4t::Bus::block_access_cycles(first, count);
        return runtime_waits_access_cycles(waits_, first, 4, 0) +
               (count - 1) * runtime_waits_access_cycles(waits_, first, 4, 1);
    }
    std::uint32_t wait_states(std::uint32_t address, bool is16, bool sequential) override {
        return waits_->wait_states(address, is16, sequential);
    }
    std::uint32_t prefetch_adjust(std::uint32_t cycles, std::uint32_t pc, bool thumb) override {
        return runtime_waits_prefetch_adjust(waits_, cycles, pc, thumb ? 1u : 0u);
    }
    // The running instruction's fetch, from the row of the code's region
    // while the slice knows it.
    std::uint32_t fetch_wait_states(std::uint32_t address, bool is16, bool sequential) override {
        const std::uint8_t* const row = sequential ? fetch_s_ : fetch_n_;
        if (row != nullptr) [[likely]]
            return *row;
        return waits_->wait_states(address, is16, sequential);
    }
    // Code of the given width runs from `region` (address >> 24) until told
    // otherwise; a region beyond the tables leaves the fetch to the lookup.
    void fetch_from(std::uint32_t region, bool is16) {
        const bool known = region < sizeof waits_->n16;
        fetch_n_ = known ? &(is16 ? waits_->n16 : waits_->n32)[region] : nullptr;
        fetch_s_ = known ? &(is16 ? waits_->s16 : waits_->s32)[region] : nullptr;
    }
    // The tables are bound when a bus is attached; an access beyond plain
    // memory is the only part of a slice that could attach one.
    void rebind_waits() {
        waits_ = inner_.waits;
        fetch_n_ = fetch_s_ = nullptr;
    }
    // Before the instruction g_cpu was current or lagged; a branch leaves it
    // lagging either way.
    void self_branched() { slice_.sync = SliceState::Sync::SelfBranch; }

private:
    // Catch-up, device hooks and IO reports may read any of g_cpu. Transfers
    // make their accesses before they write a register (a load multiple
    // beyond plain memory never runs with a stale g_cpu), so the live file
    // is still the state before the instruction.
    void before(bool plain) {
        if (plain) [[likely]]
            return;
        if (slice_.sync == SliceState::Sync::Stale)
            armv4t::store_interp_state(*slice_.cpu, g_cpu);
        slice_.sync = SliceState::Sync::ReachedOut;
    }

    gba::GbaBus& inner_;
    SliceState& slice_;
    RuntimeWaitTable* waits_;
    // Entries of the live tables, so a store to WAITCNT is seen at once.
    const std::uint8_t* fetch_n_ = nullptr;
    const std::uint8_t* fetch_s_ = nullptr;
};

static_assert(armv4t::overrides_timing<ForceInterpBus>());

[[noreturn]] __attribute__((cold)) void cannot_run(const armv4t::CpuState& cpu,
                                                   armv4t::StepResult r, std::uint32_t a) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "runtime_arm: FORCE-INTERP hit interpreter %s at pc=0x%08X. The reference "
                  "interpreter cannot execute this op; add its lowering in "
                  "src/armv4t/interpreter.\n",
                  armv4t::step_result_name(r), static_cast<unsigned>(a));
    halvane::bridge::abort_after(cpu, line);
}

// The interpreter's register file for one step, taken from a few kept for
// reuse (one per nesting level: an interrupt entry may run a step from
// inside a step's tick), so no step pays for zeroing a fresh one. Loading it
// from g_cpu sets every field.
class StepFile {
public:
    StepFile() {
        cpu_ = depth_ < kKept ? &kept_[depth_] : &spare_.emplace();
        ++depth_;
    }
    ~StepFile() { --depth_; }
    StepFile(const StepFile&) = delete;
    StepFile& operator=(const StepFile&) = delete;
    armv4t::CpuState& cpu() { return *cpu_; }

private:
    static constexpr unsigned kKept = 4;
    static inline armv4t::CpuState kept_[kKept];
    static inline unsigned depth_ = 0;
    armv4t::CpuState* cpu_;
    std::optional<armv4t::CpuState> spare_;
};

// Whether runtime_break, asked for any PC outside the BIOS that is not a
// break PC, would answer "run on" and do nothing else, and the mod hooks and
// the instruction ring want nothing either. Nothing a slice's own steps do
// changes any of it without ending the slice.
bool checks_quiet(const gba::GbaBus& bus) {
    return g_runtime_abandon_resume_pc == 0 && g_runtime_bridge_mode == 0 &&
           g_runtime_stop_requested == 0 &&
           g_runtime_vblank_starts == g_runtime_last_presented_vblank && g_runtime_watch == 0 &&
           g_runtime_break_pc == 0 && bus.io.halted == 0 && g_runtime_insn_trace == 0 &&
           g_mod_hooks.enabled_count.load(std::memory_order_relaxed) == 0;
}

// What the host loops look at between steps besides the stop checks: the
// frame counts and the save chip's dirty flag.
struct HostMarks {
    std::uint64_t vblanks;
    std::uint64_t frames;
    std::uint8_t save_dirty;
};

inline HostMarks host_marks(const gba::GbaBus& bus) {
    return {g_runtime_vblank_starts, g_runtime_ppu != nullptr ? g_runtime_ppu->frame_count : 0,
            bus.save.dirty};
}

inline bool unchanged(const HostMarks& m, const gba::GbaBus& bus) {
    const HostMarks now = host_marks(bus);
    return now.vblanks == m.vblanks && now.frames == m.frames && now.save_dirty == m.save_dirty;
}

// Every address a load multiple at `base` may touch is plain.
inline bool plain_block(std::uint32_t base) {
    const std::uint32_t low = base - 0x40u;
    const std::uint32_t high = base + 0x40u;
    return low < high && (low >> 24) == (high >> 24) && plain_load(low);
}

// Guest cycles a slice runs at most: one scanline, so that what the host
// loop looks at between slices (a break asked for from another thread, the
// input) is seen that often.
constexpr std::uint64_t kSliceCycles = 1232;

bool g_fast_path = true;

// The charge of a slice's step when it only counts: the summary word of
// translated code's charge says nothing else is due, and the budget lasts.
inline bool charge_counted(std::uint32_t cycles) {
    if ((g_runtime_fast_gate & RUNTIME_GATE_TICK) != 0 ||
        g_runtime_budget - static_cast<std::int64_t>(cycles) <= 0)
        return false;
    g_runtime_clk += cycles;
    g_runtime_budget -= cycles;
    g_runtime_pending += cycles;
    return true;
}

// The memory the running code is fetched from: `span` bytes from guest
// address `low`, at `host`, within one region (address >> 24) and one of its
// mirrors. It serves what fetch_plain would read from the same bytes; the
// cartridge port's registers, a remapped first block and the image's last
// bytes stay outside it.
struct CodeWindow {
    std::uint32_t region = 0xFFFFFFFFu;
    std::uint32_t low = 0;
    std::uint32_t span = 0;
    const std::uint8_t* host = nullptr;
};

CodeWindow window_at(const gba::GbaBus& bus, std::uint32_t a) {
    const std::uint32_t region = a >> 24;
    const std::uint8_t* base = nullptr;
    std::uint32_t size = 0;  // of one mirror
    std::uint32_t first = 0; // served offsets within it: first to last - 1
    std::uint32_t last = 0;
    switch (region) {
    case 0x02:
        base = bus.ewram;
        size = last = gba::kEwramSize;
        break;
    case 0x03:
        base = bus.iwram;
        size = last = gba::kIwramSize;
        break;
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
        if (bus.rom == nullptr || gba::g_rom_read16_hook != nullptr ||
            gba::g_rom_read32_hook != nullptr || bus.rom_remap.rom_size < 4)
            return {region};
        base = bus.rom;
        size = 0x2000000u;
        first = bus.rom_remap.enabled != 0 ? 0x2000u : 0xD0u;
        last = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(bus.rom_remap.rom_size - 3, 0x2000000u));
        break;
    default:
        return {region};
    }
    // Offsets are taken within the mirror, the window kept within the region.
    const std::uint32_t mirror = a & ~(size - 1);
    const std::uint64_t region_low = std::uint64_t{region} << 24;
    const std::uint64_t low = std::max<std::uint64_t>(mirror + std::uint64_t{first}, region_low);
    const std::uint64_t high =
        std::min<std::uint64_t>(mirror + std::uint64_t{last}, region_low + 0x1000000u);
    if (high <= low)
        return {region};
    return {region, static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(high - low),
            base + (low - mirror)};
}

// The code fetch of a slice: the bus's own read, which a bus of exactly
// the GbaBus class answers for RAM and the cartridge image without a call.
inline std::uint32_t fetch(gba::GbaBus& bus, std::uint32_t a, bool thumb, bool plain_bus) {
    if (thumb) {
        std::uint16_t half = 0;
        if (plain_bus && bus.fetch_plain(a & ~1u, &half)) [[likely]]
            return half;
        return bus.read16(a & ~1u);
    }
    std::uint32_t word = 0;
    if (plain_bus && bus.fetch_plain(a & ~3u, &word)) [[likely]]
        return word;
    return bus.read32(a & ~3u);
}

template <bool Thumb> using Opcode = std::conditional_t<Thumb, std::uint16_t, std::uint32_t>;

// What fetch() answers, through the window while the code stays in it. The
// bus times the fetch by the window's region, which is the code's.
template <bool Thumb>
inline std::uint32_t fetch_windowed(CodeWindow& w, gba::GbaBus& bus, ForceInterpBus& wrapped,
                                    std::uint32_t a, bool plain_bus) {
    const std::uint32_t at = a & ~static_cast<std::uint32_t>(sizeof(Opcode<Thumb>) - 1);
    if (at - w.low < w.span) [[likely]] {
        Opcode<Thumb> raw;
        std::memcpy(&raw, w.host + (at - w.low), sizeof raw);
        return raw;
    }
    if ((at >> 24) != w.region && plain_bus) {
        w = window_at(bus, at);
        wrapped.fetch_from(w.region, Thumb);
        return fetch_windowed<Thumb>(w, bus, wrapped, a, plain_bus);
    }
    return fetch(bus, a, Thumb, plain_bus);
}

// The handler path's decodes, kept per address: an entry answers while the
// opcode fetched there is the one it was decoded from, so code written to
// RAM is decoded again before it runs. The key holds the opcode, the
// address and the state (bit 0); zero is no entry, as no slice runs the
// BIOS.
using SliceOp = armv4t::interp::DecodedOp<ForceInterpBus>;

struct alignas(128) HandlerSlot {
    std::uint64_t key = 0;
    SliceOp op;
};

constexpr std::uint64_t slot_key(std::uint32_t raw, std::uint32_t a, bool thumb) {
    return (std::uint64_t{raw} << 32) | a | (thumb ? 1u : 0u);
}

constexpr std::uint32_t kHandlerSlots = 8192;
static_assert(sizeof(HandlerSlot) == 128, "slots are found by a shift");
HandlerSlot g_handler_slots[kHandlerSlots];

// A branch to its own address, run as its handler runs it; taken, it tells
// the slice, which then counts the runs after it (repeat_self_branch).
template <armv4t::interp::CondForm Cond>
armv4t::interp::StepOutcome self_branch(CpuState& cpu, ForceInterpBus& bus,
                                        const armv4t::DecodedInsn& insn) {
    using namespace armv4t::interp;
    const StepOutcome o =
        execute_as<armv4t::kOpB, Op2Form::AtRun, Cond, DestForm::AtRun, BlockForm::AtRun, true>(
            cpu, bus, insn);
    if (o.result == armv4t::StepResult::Branch)
        bus.self_branched();
    return o;
}

[[gnu::noinline]] const SliceOp& decode_handler_into(HandlerSlot& s, std::uint32_t raw,
                                                     std::uint32_t a, bool thumb) {
    using armv4t::interp::CondForm;
    s.op = armv4t::interp::decode_for_handler<ForceInterpBus>(
        halvane::bridge::decode_kept(raw, a, thumb));
    const armv4t::DecodedInsn& insn = s.op.insn;
    if (insn.op == armv4t::kOpB && insn.undefined == 0 && insn.target == a)
        s.op.handler = insn.cond == armv4t::kCondAlways ? &self_branch<CondForm::Always>
                                                        : &self_branch<CondForm::AtRun>;
    s.key = slot_key(raw, a, thumb);
    return s.op;
}

template <bool Thumb> inline const SliceOp& decoded_op(std::uint32_t raw, std::uint32_t a) {
    // The region number moves the slots of each memory apart, so ROM code
    // and the IWRAM code it calls do not evict each other at equal offsets.
    HandlerSlot& s = g_handler_slots[((a >> 1) ^ ((a >> 24) * 0x5A5u)) & (kHandlerSlots - 1)];
    if (s.key == slot_key(raw, a, Thumb)) [[likely]]
        return s.op;
    return decode_handler_into(s, raw, a, Thumb);
}

// A taken branch to its own address wrote R15 with the value it had and
// nothing else: each further run finds the state this one left and charges
// the same cycles. After its own charge, this ends its run as the loop ends a
// step, then counts the runs after it while their charge only counts, without
// making them again: the slice's steps and cycles to add, and `ends` when one
// of them ends the slice. A run whose charge would do more is left to the loop.
struct Repeats {
    std::uint64_t steps;
    std::uint64_t cycles;
    bool ends;
};

[[gnu::noinline]] Repeats repeat_self_branch(std::uint32_t cycles, std::uint64_t steps_left,
                                             std::uint64_t cycles_run, bool (*stop_before)(void*),
                                             void* context) {
    Repeats r{0, 0, false};
    for (;;) {
        r.cycles += cycles;
        if (r.steps == steps_left || cycles_run + r.cycles >= kSliceCycles ||
            (stop_before != nullptr && stop_before(context))) {
            r.ends = true;
            return r;
        }
        if (!charge_counted(cycles))
            return r;
        ++r.steps;
    }
}

// One slice's state between its runs of each instruction set.
struct SliceRun {
    const ForceInterpSlice& slice;
    gba::GbaBus& bus;
    CpuState& cpu;
    SliceState& state;
    ForceInterpBus& wrapped;
    armv4t::PrefetchQueue& queue;
    const HostMarks marks;
    const bool plain_bus;
    const bool fast;
    CodeWindow window;
    std::uint64_t steps = 0;
    std::uint64_t cycles_run = 0;
};

enum class RunEnd : std::uint8_t {
    Switched, // the instruction set changed: the slice goes on in the other
    Ended,    // the slice ends with the register file still to store
    Finished, // the last step finished the single-step way
};

// Instructions of one set (ARM or Thumb) until the set changes or the slice
// ends, on the handler path (Fast) or the plain one. What the loop tests each
// time is kept in locals.
template <bool Thumb, bool Fast> RunEnd run_set(SliceRun& run) {
    CpuState& cpu = run.cpu;
    gba::GbaBus& bus = run.bus;
    armv4t::PrefetchQueue& queue = run.queue;
    ForceInterpBus& wrapped = run.wrapped;
    SliceState& state = run.state;
    bool (*const stop_before)(void*) = run.slice.stop_before;
    const bool plain_bus = run.plain_bus;
    std::uint64_t steps_left = run.slice.max_steps - run.steps;
    std::uint64_t cycles_run = run.cycles_run;
    RunEnd end = RunEnd::Ended;
    if (cpu.r[15] <= kBiosLastPc) [[unlikely]]
        return end;
    // g_cpu.R[15] is the running instruction's address, as the bus
    // functions read it. Of the exec context only the address changes
    // while one set runs outside the BIOS.
    g_cpu.R[15] = cpu.r[15];
    bus.set_exec_context(cpu.r[15], Thumb);
    if constexpr (Fast)
        wrapped.fetch_from(run.window.region, Thumb);
    for (;;) {
        const std::uint32_t a = cpu.r[15];
        bus.cpu_pc = a;
        const armv4t::DecodedInsn* insn;
        armv4t::interp::Handler<ForceInterpBus> handler;
        std::uint32_t raw;
        if constexpr (Fast) {
            raw = queue.next<Thumb>(a, [&](std::uint32_t at) {
                return fetch_windowed<Thumb>(run.window, bus, wrapped, at, plain_bus);
            });
            const SliceOp& op = decoded_op<Thumb>(raw, a);
            insn = &op.insn;
            handler = op.handler;
        } else {
            raw = queue.next<Thumb>(
                a, [&](std::uint32_t at) { return fetch(bus, at, Thumb, plain_bus); });
            insn = &halvane::bridge::decode_kept(raw, a, Thumb);
            handler = &armv4t::interp::execute_as<armv4t::interp::kKindAtRun,
                                                  armv4t::interp::Op2Form::AtRun>;
        }
        if (insn->op == armv4t::kOpLdm && state.sync == SliceState::Sync::Stale &&
            !plain_block(cpu.r[insn->block.rn])) [[unlikely]] {
            queue.put_back<Thumb>(a, raw); // it runs the single-step way
            break;
        }
        const std::uint8_t mode_before = cpu.current_mode();
        const auto [result, cycles] = handler(cpu, wrapped, *insn);
        --steps_left;
        if (result != armv4t::StepResult::Next || cpu.current_mode() != mode_before) [[unlikely]]
            queue.flush();
        // Next and Branch go on; SWI, exception returns and what cannot run
        // finish the single-step way.
        static_assert(armv4t::StepResult::Branch < armv4t::StepResult::ExceptionReturn &&
                      armv4t::StepResult::Branch < armv4t::StepResult::SoftwareInterrupt);
        // After the first step g_cpu lags until an access beyond plain memory
        // stores it: only that access and the first step take the long way.
        if (result > armv4t::StepResult::Branch || state.sync != SliceState::Sync::Stale ||
            !charge_counted(cycles)) [[unlikely]] {
            if (halvane::bridge::cannot_execute(result))
                cannot_run(cpu, result, a);
            // An access beyond plain memory set the word; what it changed is
            // looked at before the charge.
            const bool reached_out = state.sync == SliceState::Sync::ReachedOut;
            const bool repeats = state.sync == SliceState::Sync::SelfBranch;
            if (reached_out && (g_runtime_fast_gate & RUNTIME_GATE_TICK) != 0)
                runtime_fast_gate_refresh();
            if (result > armv4t::StepResult::Branch || !charge_counted(cycles)) {
                halvane::bridge::finish_step(result, *insn, cpu, mode_before, cycles, "finterp");
                halvane::bridge::after_step(bus);
                end = RunEnd::Finished;
                break;
            }
            state.sync = SliceState::Sync::Stale;
            // IO and the devices may have stepped the hardware, run its hooks
            // or changed what the checks see: the slice goes on only while the
            // frame, the save chip and the checks are as they were. A store
            // may have remapped the cartridge: the code window is found again.
            if (reached_out) {
                run.window = CodeWindow{};
                wrapped.rebind_waits();
                if (!unchanged(run.marks, bus) || !checks_quiet(bus))
                    break;
            }
            if (repeats) {
                const Repeats r = repeat_self_branch(cycles, steps_left, cycles_run, stop_before,
                                                     run.slice.context);
                steps_left -= r.steps;
                cycles_run += r.cycles;
                if (r.ends)
                    break;
                continue;
            }
        }
        cycles_run += cycles;
        if (steps_left == 0 || cycles_run >= kSliceCycles) [[unlikely]]
            break;
        const std::uint32_t next = cpu.r[15];
        if (next <= kBiosLastPc) [[unlikely]]
            break;
        g_cpu.R[15] = next;
        const bool switched = cpu.thumb != (Thumb ? 1 : 0);
        if (switched) [[unlikely]]
            g_cpu.cpsr = cpu.packed_cpsr();
        if (stop_before != nullptr && stop_before(run.slice.context)) [[unlikely]]
            break;
        if (switched) [[unlikely]] {
            end = RunEnd::Switched;
            break;
        }
    }
    run.steps = run.slice.max_steps - steps_left;
    run.cycles_run = cycles_run;
    return end;
}

template <bool Fast> RunEnd run_sets(SliceRun& run) {
    RunEnd end = RunEnd::Switched;
    while (end == RunEnd::Switched)
        end = run.cpu.thumb != 0 ? run_set<true, Fast>(run) : run_set<false, Fast>(run);
    return end;
}

} // namespace

void halvane::bridge::set_force_interp_fast(bool on) {
    g_fast_path = on;
}

bool halvane::bridge::force_interp_fast() {
    return g_fast_path;
}

armv4t::StepResult halvane::bridge::execute_as_translated(armv4t::CpuState& cpu, gba::GbaBus& bus,
                                                          const armv4t::DecodedInsn& insn,
                                                          std::uint32_t* cycles) {
    SliceState single{&cpu};
    ForceInterpBus wrapped(bus, single);
    return armv4t::interp::execute_on(cpu, wrapped, insn, cycles);
}

std::uint8_t runtime_force_interp_step() {
    gba::GbaBus* const bus = runtime_current_bus();
    if (bus == nullptr)
        return 0;
    const std::uint32_t thumb_now = (g_cpu.cpsr & CPSR_T_BIT) != 0 ? 1u : 0u;
    if (gba_mod_function_entry(g_cpu.R[15], thumb_now, &g_cpu) != 0)
        return 0;
    g_runtime_in_force_interp_step = 1;
    const std::uint32_t stop = runtime_break() & 0xFFu;
    g_runtime_in_force_interp_step = 0;
    if (stop != 0)
        return 0;

    StepFile file;
    armv4t::CpuState& cpu = file.cpu();
    armv4t::load_interp_state(g_cpu, cpu);
    const std::uint32_t a = cpu.r[15];
    const armv4t::DecodedInsn insn = halvane::bridge::fetch_and_decode(*bus, a, cpu.thumb != 0);
    const std::uint8_t mode_before = cpu.current_mode();
    std::uint32_t cycles = 0;
    const armv4t::StepResult result =
        halvane::bridge::execute_as_translated(cpu, *bus, insn, &cycles);
    if (halvane::bridge::cannot_execute(result))
        cannot_run(cpu, result, a);
    halvane::bridge::finish_step(result, insn, cpu, mode_before, cycles, "finterp");
    halvane::bridge::after_step(*bus);
    return 1;
}

std::uint64_t runtime_force_interp_slice(const ForceInterpSlice& slice) {
    gba::GbaBus* const bus = runtime_current_bus();
    if (slice.max_steps <= 1 || bus == nullptr || !checks_quiet(*bus)) {
        runtime_force_interp_step();
        return 1;
    }
    // The step before may have left the charge's word set (its full charge
    // sets it); it is taken again from the state, as the full checks do.
    if ((g_runtime_fast_gate & RUNTIME_GATE_TICK) != 0)
        runtime_fast_gate_refresh();
    StepFile file;
    CpuState& cpu = file.cpu();
    armv4t::load_interp_state(g_cpu, cpu);
    SliceState state{&cpu};
    ForceInterpBus wrapped(*bus, state);
    SliceRun run{slice,
                 *bus,
                 cpu,
                 state,
                 wrapped,
                 halvane::bridge::prefetch_queue(*bus),
                 host_marks(*bus),
                 typeid(*bus) == typeid(gba::GbaBus),
                 g_fast_path,
                 CodeWindow{},
                 0,
                 0};
    const RunEnd end = run.fast ? run_sets<true>(run) : run_sets<false>(run);
    if (end == RunEnd::Finished)
        return run.steps;
    halvane::bridge::keep_prefetch_queue(g_runtime_irq_entries);
    const std::uint64_t steps = run.steps;
    if (steps == 0) {
        runtime_force_interp_step();
        return 1;
    }
    bus->bios_readable = cpu.r[15] <= kBiosLastPc ? 1 : 0;
    armv4t::store_interp_state(cpu, g_cpu);
    return steps;
}
