// What the run driver hands the TCP debug server: the machine it may read and
// the hooks that run, stop or save it. Any pointer may be null and any
// function empty (the command that needs it then answers "not wired"); the
// record is copied and destroyed as a whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/trace/trace.hpp"

namespace armv4t {
struct CpuState;
}
namespace gba {
class GbaBus;
class GbaPpu;
} // namespace gba

namespace halvane {

struct TcpDebugCallbacks {
    armv4t::CpuState* interp_state = nullptr;
    std::uint32_t* cpu = nullptr; // R0..R15 then CPSR
    gba::GbaBus* bus = nullptr;
    gba::GbaPpu* ppu = nullptr;

    std::function<bool()> step;
    std::function<bool()> step_inst;
    std::function<bool(const std::string& path, std::string& err)> savestate_save;
    std::function<bool(const std::string& path, std::string& err)> savestate_load;
    std::function<unsigned(const std::string& path)> fp_save;
    std::function<unsigned(RuntimeTraceEntry* out, unsigned max)> runtime_trace;

    std::uint64_t* irq_entries = nullptr;
    std::uint64_t* swi_entries = nullptr;
    std::uint64_t* halt_steps = nullptr;
    std::uint64_t* vblank_irqs_raised = nullptr;
    std::uint64_t* steps = nullptr;
    std::uint64_t* cycles_elapsed = nullptr;
    std::uint32_t* last_step_cycles = nullptr;
    std::uint64_t* sync_frames = nullptr;

    std::function<std::string()> misses_query;
    std::function<void()> resume;
    std::function<void()> pause;
    std::function<std::string()> run_status;
    // Sees every line first; true means `reply` is the answer.
    std::function<bool(const std::string& line, std::string& reply)> command_hook;
};

} // namespace halvane
