// Runs a GBA program on the whole runtime, as the host loop would, for tests:
// a gba::GbaBus with the ROM and a BIOS image attached to the runtime with a
// picture chip, the registers the BIOS leaves at the cartridge entry, and the
// core step repeated on the 64 MiB guest thread until the program's results
// block says "DONE", it parks in a branch to itself, or a frame cap is hit.
//
// The core step is the host loop's own (halvane::core_step): a halted CPU
// sleeps to the next hardware event; otherwise in RunMode::ForcedInterpreter interpreter steps
// run (runtime_force_interp_slice, ending wherever the stop checks could see
// a difference), and in RunMode::Translated the guest's R15 is
// dispatched (runtime_dispatch) to whatever dispatch tables the test binary
// links (generated ones, or tables set with runtime_set_dispatch_tables_for_test;
// RunMode::Bridged sets empty ones for the run).
// A PC without a row is bridged through the interpreter until it returns or
// reaches a PC with a row, so translated runs of whole programs need tables
// that cover at least their entry points.
//
// The runtime is process-wide: one GuestRunner at a time. It resets every
// runtime global when it loads and again when it is destroyed.
//
//   halvane::test::RunConfig config;
//   config.rom_path = halvane::test::gba_program("cpu_conformance.gba");
//   halvane::test::RunResult r = halvane::test::run_guest(config);
//   EXPECT_EQ(r.stop, halvane::test::RunStop::Done) << r.describe();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "results.h"
#include "runtime/run/run_counters.hpp"
#include "runtime/runtime_abi.h"

namespace halvane::test {

enum class RunMode : std::uint8_t {
    ForcedInterpreter, // interpreter instructions (a core step may stand for several)
    Translated,        // runtime_dispatch(R15) per core step
    // Translated with empty dispatch tables: every PC a miss, run by the
    // interpreter bridge (or self-heal, when on). The process must not run
    // with HALVANE_STRICT_STATIC set, which aborts at a miss.
    Bridged,
    // Translated with self-heal on for the run (RunConfig::heal_cache): a
    // missed PC is bridged while the worker compiles it, then called natively.
    // Each frame waits for the heals in flight, so a heal is in place from the
    // next frame on. Not with HALVANE_STRICT_STATIC set.
    Healed,
};

enum class RunStop : std::uint8_t {
    Done,       // the results block carries the done marker
    SelfBranch, // R15 sits on a branch to itself (with RunConfig::stop_at_self_branch)
    FrameCap,   // RunConfig::max_frames VBlanks started first
    Stopped,    // a stop was requested (runtime_request_stop, from another thread)
    LoadFailed, // the ROM or the BIOS could not be read (see RunResult::error)
};

const char* run_stop_name(RunStop stop);

enum class RunStart : std::uint8_t {
    PostBoot,  // the state a boot without the intro leaves at the cartridge entry: registers,
               // unscaled BG2/BG3 matrices, the BIOS latch
    BiosReset, // the reset vector in Supervisor mode: the BIOS clears memory and enters the
               // cartridge itself, leaving its open-bus latch as a real boot does
};

struct RunConfig {
    RunMode mode = RunMode::ForcedInterpreter;
    RunStart start = RunStart::PostBoot;
    std::string rom_path;          // read when not empty
    std::vector<std::uint8_t> rom; // else these bytes
    std::string bios_path;         // "" takes the BIOS image this build made
    std::uint64_t max_frames = 600;
    bool stop_at_done = true;
    bool stop_at_self_branch = false;
    // Called on the guest thread after loading, before the first core step.
    std::function<void(gba::GbaBus&)> before_run;
    // Called on the guest thread before every core step (a harness feeding
    // inputs); with it set, every core step runs at most one instruction.
    std::function<void(gba::GbaBus&)> on_step;

    // Called on the guest thread between core steps, once after each core
    // step that started one or more VBlanks (g_runtime_vblank_starts moved),
    // before the stop checks; e.g. to drain the sound chip's output ring.
    std::function<void(gba::GbaBus&)> on_frame;
    // Called on the guest thread between core steps while the CPU is stopped
    // (STOP: no VBlank comes), e.g. to press the keys that wake it. A stopped
    // core step stands for a frame of host time: max_frames of them end the
    // run as FrameCap.
    std::function<void(gba::GbaBus&)> on_stopped;
    // bios_hle::kBackendTranslated (our BIOS runs every SWI) or kBackendSoftware.
    std::uint32_t bios_backend = 0;
    // The save chip and the clock set up from the ROM, as the run driver does,
    // the chip loaded from `save_image` when it is not empty.
    bool cartridge = false;
    std::vector<std::uint8_t> save_image;
    // The whole machine at the stop: RunResult::state and the sound hash. The
    // runner then drains the sound chip's output ring between core steps
    // itself (no on_frame drain beside it).
    bool whole_machine = false;
    // RunResult::hashes and ::picture at the stop (FNV-1a over every memory
    // and the published frame, about 16 million host instructions); a
    // benchmark that reads neither leaves them 0.
    bool memory_hashes = true;
    // RunMode::Healed: the cache folder (HALVANE_HEAL_CACHE overrides it).
    std::string heal_cache;
};

// FNV-1a (64-bit) of each memory; equal hashes mean equal bytes, for
// comparing engines.
struct MemoryHashes {
    std::uint64_t ewram = 0, iwram = 0, palette = 0, vram = 0, oam = 0, io = 0;
    friend bool operator==(const MemoryHashes&, const MemoryHashes&) = default;
};

struct RunResult {
    RunStop stop = RunStop::LoadFailed;
    std::string error;
    GbaCpuState cpu{};        // registers and banks where the run stopped
    std::uint64_t clk = 0;    // g_runtime_clk
    std::uint64_t frames = 0; // VBlank starts
    std::uint64_t core_steps = 0;
    std::uint64_t halted_steps = 0; // core steps that found the CPU halted
    std::uint32_t misses = 0;       // distinct missed guest PCs
    std::uint64_t interpreted = 0;  // instructions the bridge ran
    // RunMode::Healed: functions healed (built or loaded from the cache), the
    // calls into them, heals that failed, and those loaded as self-heal started.
    std::uint64_t healed = 0, native_calls = 0, heal_failed = 0, warm_loaded = 0;
    // RunMode::Healed: the missed PCs that ended without a healed function,
    // and the PCs (bit 0 the Thumb flag) whose heal failed.
    std::vector<std::uint32_t> unhealed_misses, failed_heals;
    MemoryHashes hashes;
    bool at_self_branch = false;    // R15 sits on a branch to itself
    std::uint64_t picture = 0;      // hash of the last published frame
    std::vector<std::uint8_t> save; // the save chip's contents (with RunConfig::cartridge)
    test_results results{};         // the block at RESULTS_ADDR as the program left it
    // With RunConfig::whole_machine: the savestate at the stop (META's step
    // count left 0: core steps differ between modes), and FNV-1a over every
    // output sample the sound chip produced, in order.
    std::vector<std::uint8_t> state;
    std::uint64_t sound_hash = 0;
    std::uint64_t sound_samples = 0;

    bool done() const { return stop == RunStop::Done; }
    // One line for failure messages: stop, PC, mode, R12, frames, clock, results count.
    std::string describe() const;
};

class GuestRunner {
public:
    explicit GuestRunner(RunConfig config);
    ~GuestRunner();
    GuestRunner(const GuestRunner&) = delete;
    GuestRunner& operator=(const GuestRunner&) = delete;

    // Builds the machine, attaches it and sets the post-boot registers; false
    // (and `error`) when the ROM or BIOS cannot be read.
    bool load(std::string* error);
    // Loads when not loaded yet, then runs to a stop on the guest thread.
    // What the guest thread throws is thrown here.
    RunResult run();

    // Valid after a successful load, until destruction.
    gba::GbaBus& bus() { return *bus_; }
    gba::GbaPpu& ppu() { return *ppu_; }

private:
    void core_step();
    bool at_done() const;
    bool self_branch() const;
    bool stops_here() const;
    RunResult snapshot(RunStop stop);
    void drain_sound();

    RunConfig config_;
    std::vector<std::uint8_t> rom_;
    std::unique_ptr<gba::BiosImage> bios_;
    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
    CoreSliceContext counters_;
    std::uint64_t sound_hash_ = 0xCBF29CE484222325ull;
    std::uint64_t sound_samples_ = 0;
    std::uint64_t warm_loaded_ = 0;
};

// GuestRunner(config).run().
RunResult run_guest(const RunConfig& config);

// The registers the BIOS leaves at the cartridge entry: R0-R12 and R14 zero,
// the IRQ, Supervisor and System stacks, System mode, ARM state, R15 at
// 0x08000000.
void set_post_boot_registers(GbaCpuState& cpu);

// Points the bus at the ROM bytes (empty: no ROM) and the picture chip, lets
// DMA move through the bus, and attaches both to the runtime.
void attach_machine(gba::GbaBus& bus, gba::GbaPpu& ppu, const std::vector<std::uint8_t>& rom);

std::uint64_t fnv1a64(const std::uint8_t* data, std::size_t size);

} // namespace halvane::test
