// runtime_force_interp_step: one guest instruction on the reference
// interpreter in place of translated code. Data accesses go through the
// translated-code bus functions, so the interpreter sees the same catch-up,
// IO accounting and diagnostics as translated code; the fetch uses the live
// bus itself.
#include <cstdio>
#include <optional>

#include "armv4t/bridge/interp_step.hpp"
#include "armv4t/interpreter/interp_state.hpp"
#include "gba/bus/bus.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/psr/psr.hpp"

namespace {

// Lives on the stack for one instruction and owns nothing.
class ForceInterpBus final : public armv4t::Bus {
public:
    explicit ForceInterpBus(gba::GbaBus& inner) : armv4t::Bus(armv4t::TimedBus{}), inner_(inner) {}

    std::uint8_t read8(std::uint32_t address) override { return bus_read_u8(address); }
    std::uint16_t read16(std::uint32_t address) override { return bus_read_u16(address); }
    std::uint32_t read32(std::uint32_t address) override { return bus_read_u32(address); }
    void write8(std::uint32_t address, std::uint8_t value) override {
        bus_write_u8(address, value);
    }
    void write16(std::uint32_t address, std::uint16_t value) override {
        bus_write_u16(address, value);
    }
    void write32(std::uint32_t address, std::uint32_t value) override {
        bus_write_u32(address, value);
    }
    std::uint32_t access_cycles(std::uint32_t address, std::uint8_t width_bytes,
                                bool sequential) override {
        return inner_.access_cycles(address, width_bytes, sequential);
    }
    // The live bus is a GbaBus: its tables answer without a second virtual call.
    std::uint32_t wait_states(std::uint32_t address, bool is16, bool sequential) override {
        return inner_.waits->wait_states(address, is16, sequential);
    }
    std::uint32_t prefetch_adjust(std::uint32_t cycles, std::uint32_t pc, bool thumb) override {
        return inner_.waits->prefetch_adjust(cycles, pc, thumb);
    }

private:
    gba::GbaBus& inner_;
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

} // namespace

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
    ForceInterpBus wrapped(*bus);
    const armv4t::StepResult result = cpu.execute(wrapped, insn, &cycles);
    if (halvane::bridge::cannot_execute(result))
        cannot_run(cpu, result, a);
    halvane::bridge::finish_step(result, insn, cpu, mode_before, cycles, "finterp");

    const std::uint32_t r15 = g_cpu.R[15];
    bus->bios_readable = r15 <= halvane::bridge::kBiosLastPc ? 1 : 0;
    if (bus->io.halted != 0 && r15 <= halvane::bridge::kBiosLastPc)
        bus->latch_bios_prefetch(r15, (g_cpu.cpsr & CPSR_T_BIT) != 0);
    return 1;
}
