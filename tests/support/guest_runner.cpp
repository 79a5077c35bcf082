/*
 * Builds a machine in load, steps it in run until a stop condition holds, and gathers the outcome
 * in snapshot. The runner owns the machine's memory, while registers, clock and frame count are
 * process-wide runtime globals, so load resets those before attaching and the destructor resets
 * them while the bus and picture chip still exist. After loading, run does its work on the guest
 * thread: each turn of its loop calls the hooks, tests the stops and takes one core step.
 */
#include "support/guest_runner.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/guest_thread.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/bios_hle/runtime_hooks.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/run/core_step.hpp"
#include "runtime/selfheal/coverage.hpp"
#include "runtime/selfheal/heal.hpp"
#include "runtime/selfheal/run_seams.hpp"
#include "runtime/selfheal/self_heal.hpp"
#include "runtime/state/snapshot.hpp"
#include "support/bios_files.hpp"
#include "support/cartridge.hpp"

namespace halvane::test {

namespace {

// Answers 1 whatever it is asked; load installs it as g_runtime_force_interp.
int everything_interpreted(std::uint32_t, std::uint32_t) {
    return 1;
}

// Hands finished heals to the registry until none is in flight (a compile
// has its own time limit, so this ends).
void wait_for_heals() {
    for (;;) {
        self_heal_drain_results();
        std::uint64_t inflight = 0;
        self_heal_stats(nullptr, nullptr, &inflight, nullptr);
        if (inflight == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// An empty file succeeds with an empty `out`; a file that cannot be opened leaves `out` alone.
// `error` must not be null.
bool read_bytes(const std::string& path, std::vector<std::uint8_t>& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

const char* run_stop_name(RunStop stop) {
    switch (stop) {
    case RunStop::Done:
        return "done";
    case RunStop::SelfBranch:
        return "self-branch";
    case RunStop::FrameCap:
        return "frame cap";
    case RunStop::Stopped:
        return "stopped";
    case RunStop::LoadFailed:
        return "load failed";
    }
    return "?";
}

std::string RunResult::describe() const {
    char line[256];
    // A long error text is cut to fit the buffer, and the line stays terminated.
    std::snprintf(line, sizeof line,
                  "stop=%s pc=0x%08X cpsr=0x%08X r12=0x%08X frames=%llu clk=%llu results=%u "
                  "misses=%u%s%s",
                  run_stop_name(stop), static_cast<unsigned>(cpu.R[15]),
                  static_cast<unsigned>(cpu.cpsr), static_cast<unsigned>(cpu.R[12]),
                  static_cast<unsigned long long>(frames), static_cast<unsigned long long>(clk),
                  static_cast<unsigned>(results.count), static_cast<unsigned>(misses),
                  error.empty() ? "" : " error=", error.c_str());
    return line;
}

// Size 0 returns the start value without reading `data`.
std::uint64_t fnv1a64(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 0x100000001B3ull;
    return h;
}

void set_post_boot_registers(GbaCpuState& cpu) {
    std::memset(&cpu, 0, sizeof cpu);
    cpu.cpsr = 0x1F;
    cpu.R[13] = 0x03007F00;
    cpu.r13_bank[cpu_bank_index(0x12)] = 0x03007FA0;
    cpu.r13_bank[cpu_bank_index(0x13)] = 0x03007FE0;
    cpu.R[15] = 0x08000000;
}

void attach_machine(gba::GbaBus& bus, gba::GbaPpu& ppu, const std::vector<std::uint8_t>& rom) {
    // The bus keeps a pointer into the vector, so `rom` must outlive it and must not be resized.
    bus.rom = rom.empty() ? nullptr : rom.data();
    bus.rom_size = rom.size();
    bus.rom_remap.rom_size = rom.size();
    bus.io.ppu = &ppu;
    bus.io.dma_bus = &bus;
    runtime_attach_bus(&bus);
    runtime_attach_ppu(&ppu);
}

GuestRunner::GuestRunner(RunConfig config) : config_(std::move(config)) {}

GuestRunner::~GuestRunner() {
    if (config_.mode == RunMode::Healed) {
        self_heal_shutdown();
        halvane::self_heal_reset_for_tests();
    }
    // Without a bus, load never reached its own reset, so there is nothing to undo.
    if (bus_)
        runtime_reset_for_tests();
    if (config_.mode == RunMode::Bridged)
        runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
}

// Both files are read before the runtime is touched: a failure there leaves bus_ null and the
// globals as they were.
bool GuestRunner::load(std::string* error) {
    std::string why;
    if (!config_.rom_path.empty()) {
        if (!read_bytes(config_.rom_path, rom_, &why)) {
            if (error)
                *error = why;
            return false;
        }
    } else {
        rom_ = config_.rom;
    }
    const std::string bios_path = config_.bios_path.empty() ? bios_image_path() : config_.bios_path;
    bios_ = std::make_unique<gba::BiosImage>();
    if (bios_path.empty() || !bios_->load(bios_path, "", &why)) {
        if (error)
            *error = bios_path.empty() ? "no BIOS image in this build" : why;
        return false;
    }

    runtime_reset_for_tests();
    bus_ = std::make_unique<gba::GbaBus>();
    ppu_ = std::make_unique<gba::GbaPpu>();
    bus_->bios = bios_.get();
    attach_machine(*bus_, *ppu_, rom_);
    if (config_.cartridge) {
        setup_cartridge(*bus_);
        if (!config_.save_image.empty() && !load_save_image(*bus_, config_.save_image)) {
            if (error)
                *error = "the save image (" + std::to_string(config_.save_image.size()) +
                         " bytes) does not fit the ROM's save chip";
            return false;
        }
    }
    bios_hle_set_mode(config_.bios_backend);
    set_post_boot_registers(g_cpu);
    if (config_.start == RunStart::PostBoot) {
        // What a boot leaves besides the registers: unscaled BG2/BG3 matrices
        // (a bitmap program shows its picture), the BIOS latch.
        bios_hle_reset_registers(g_cpu.R[15]);
    } else {
        // Drops the post-boot registers set above; R15 becomes 0, the reset vector.
        std::memset(&g_cpu, 0, sizeof g_cpu);
        // 0xD3 is mode 0x13 plus the I (0x80) and F (0x40) bits.
        g_cpu.cpsr = 0xD3; // Supervisor, interrupts off
    }
    // Comes after the start is chosen, so the bus hears 0x08000000 or 0 to match R15.
    bus_->set_exec_context(g_cpu.R[15], false);
    if (config_.mode == RunMode::ForcedInterpreter) {
        g_runtime_force_interp_active = 1;
        g_runtime_force_interp = everything_interpreted;
    }
    if (config_.mode == RunMode::Bridged) {
        // One element because C++ has no empty arrays; the counts passed are 0. Static, so the
        // pointers outlive this call.
        static const DispatchEntry kNone[1] = {};
        runtime_set_dispatch_tables_for_test(kNone, 0, kNone, 0);
    }
    return true;
}

void GuestRunner::core_step() {
    // The hook must run before every instruction, so this path passes no slice that could batch
    // several.
    if (config_.on_step) {
        config_.on_step(*bus_);
        halvane::core_step(counters_, *bus_, *ppu_);
        return;
    }
    // The stop checks of run() between steps; frames move only where a
    // slice ends by itself.
    ForceInterpSlice slice;
    slice.max_steps = halvane::kForceInterpSliceSteps;
    if (config_.stop_at_done || config_.stop_at_self_branch) {
        // The lambda captures nothing and finds the runner again through slice.context.
        slice.stop_before = [](void* self) {
            return static_cast<const GuestRunner*>(self)->stops_here();
        };
        slice.context = this;
    }
    halvane::core_step(counters_, *bus_, *ppu_, slice);
}

bool GuestRunner::at_done() const {
    std::uint32_t done = 0;
    // The mask turns the guest address into an offset in the 256 KiB EWRAM: 0x02000100 would give
    // 0x100. memcpy makes the read independent of alignment.
    std::memcpy(&done, bus_->ewram + (RESULTS_ADDR & 0x3FFFF) + offsetof(test_results, done),
                sizeof done);
    return done == RESULTS_DONE;
}

// Must test the same two conditions as the loop in run, or a slice could step past a stop the loop
// would have reported.
bool GuestRunner::stops_here() const {
    return (config_.stop_at_done && at_done()) || (config_.stop_at_self_branch && self_branch());
}

// Reads the instruction at R15 from ROM, IWRAM or EWRAM and compares it with the unconditional
// branch to itself; a PC in another region answers false.
bool GuestRunner::self_branch() const {
    const std::uint32_t pc = g_cpu.R[15];
    const bool thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
    const std::uint8_t* p = nullptr;
    // The + 4 keeps all four byte reads below inside rom_.
    if (pc >> 24 == 0x08 && (pc & 0x1FFFFFF) + 4 <= rom_.size())
        p = rom_.data() + (pc & 0x1FFFFFF);
    else if (pc >> 24 == 0x03)
        p = bus_->iwram + (pc & 0x7FFC);
    else if (pc >> 24 == 0x02)
        p = bus_->ewram + (pc & 0x3FFFC);
    if (p == nullptr)
        return false;
    // Thumb B with offset -4: the PC reads as the instruction's address + 4, so the target is the
    // branch itself.
    if (thumb)
        return (p[0] | p[1] << 8) == 0xE7FE;
    // ARM B with offset -8, cancelling the PC's + 8. The cast keeps the top byte's shift out of
    // the sign bit.
    return (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24) == 0xEAFFFFFEu;
}

// Carries the hash in sound_hash_ from call to call, so the result depends on the samples and
// their order, not on how often it is drained.
void GuestRunner::drain_sound() {
    std::int16_t chunk[512];
    for (;;) {
        const std::size_t n = bus_->apu.pop_samples(chunk, sizeof chunk / sizeof chunk[0]);
        for (std::size_t i = 0; i < n; ++i) {
            // Unsigned, so the shift brings in no sign bits: sample -2 is 0xFFFE and hashes as
            // 0xFE, then 0xFF.
            const auto v = static_cast<std::uint16_t>(chunk[i]);
            sound_hash_ = (sound_hash_ ^ (v & 0xFF)) * 0x100000001B3ull;
            sound_hash_ = (sound_hash_ ^ (v >> 8)) * 0x100000001B3ull;
        }
        sound_samples_ += n;
        // A short chunk means the ring is empty; a full one may have left samples behind, so the
        // loop asks again.
        if (n < sizeof chunk / sizeof chunk[0])
            return;
    }
}

RunResult GuestRunner::snapshot(RunStop stop) {
    // Must precede everything read below, or the sound, state and hashes would lag behind the
    // clock.
    runtime_flush_pending(); // the devices, sound output included, at the clock
    RunResult r;
    if (config_.whole_machine) {
        drain_sound();
        r.sound_hash = sound_hash_;
        r.sound_samples = sound_samples_;
        std::uint64_t cycles = g_runtime_clk;
        SnapshotSources sources;
        sources.bus = bus_.get();
        sources.ppu = ppu_.get();
        sources.cycles = &cycles;
        std::string why;
        // A failed write only fills r.error; the stop reason and the other fields are still
        // reported.
        if (!snapshot_write(&r.state, sources, &why))
            r.error = why;
    }
    r.stop = stop;
    r.cpu = g_cpu;
    r.clk = g_runtime_clk;
    r.frames = g_runtime_vblank_starts;
    r.core_steps = counters_.steps;
    r.halted_steps = counters_.halted_steps;
    r.misses = coverage_miss_count();
    r.interpreted = coverage_interpreted_insns();
    if (config_.mode == RunMode::Healed) {
        // Waits first so that heals in flight count as healed or failed, then reads the totals
        // after shutdown.
        wait_for_heals();
        self_heal_shutdown();
        self_heal_stats(&r.healed, &r.native_calls, nullptr, &r.heal_failed);
        for (const MissSample& m : coverage_snapshot().samples)
            if (!self_heal_lookup(m.pc, m.thumb != 0, nullptr))
                r.unhealed_misses.push_back(m.pc);
        for (const std::uint64_t key : halvane::self_heal_failed_keys_for_tests())
            r.failed_heals.push_back(static_cast<std::uint32_t>(key >> 1) |
                                     static_cast<std::uint32_t>(key & 1));
        // Sorted so that two runs compare equal whatever order the keys came in.
        std::sort(r.failed_heals.begin(), r.failed_heals.end());
        r.warm_loaded = warm_loaded_;
    }
    if (config_.memory_hashes) {
        r.hashes.ewram = fnv1a64(bus_->ewram, sizeof bus_->ewram);
        r.hashes.iwram = fnv1a64(bus_->iwram, sizeof bus_->iwram);
        r.hashes.palette = fnv1a64(bus_->palette, sizeof bus_->palette);
        r.hashes.vram = fnv1a64(bus_->vram, sizeof bus_->vram);
        r.hashes.oam = fnv1a64(bus_->oam, sizeof bus_->oam);
        r.hashes.io = fnv1a64(bus_->io.regs, sizeof bus_->io.regs);
        r.picture = fnv1a64(ppu_->present_buffer.data(), ppu_->present_buffer.size());
    }
    r.at_self_branch = self_branch();
    if (config_.cartridge)
        r.save = export_save_image(*bus_);
    // Copied whatever the stop was, so after a frame cap it may be only partly filled.
    std::memcpy(&r.results, bus_->ewram + (RESULTS_ADDR & 0x3FFFF), sizeof r.results);
    return r;
}

RunResult GuestRunner::run() {
    RunResult result;
    // On failure the result keeps its default stop, LoadFailed.
    if (!bus_ && !load(&result.error))
        return result;
    platform::run_on_guest_thread([&] {
        if (config_.mode == RunMode::Healed) {
            self_heal_init(config_.heal_cache, "rom", *bios_);
            // Read before the first step, when only heals loaded from the cache can be counted.
            self_heal_stats(&warm_loaded_, nullptr, nullptr, nullptr);
        }
        if (config_.before_run)
            config_.before_run(*bus_);
        std::uint64_t frames_seen = g_runtime_vblank_starts;
        // Needs its own counter, because frames_seen moves only when on_frame is set.
        std::uint64_t heal_frames_seen = frames_seen;
        std::uint64_t stopped_steps = 0;
        for (;;) {
            if (config_.mode == RunMode::Healed && g_runtime_vblank_starts != heal_frames_seen) {
                heal_frames_seen = g_runtime_vblank_starts;
                wait_for_heals();
            }
            if (bus_->io.stopped != 0) {
                // No VBlank comes while stopped, so the cap below would never be reached. The
                // count is not reset by a wake: with max_frames 600, the 601st stopped turn ends
                // the run.
                if (++stopped_steps > config_.max_frames) {
                    result = snapshot(RunStop::FrameCap);
                    return;
                }
                if (config_.on_stopped)
                    config_.on_stopped(*bus_);
            }
            if (config_.on_frame && g_runtime_vblank_starts != frames_seen) {
                frames_seen = g_runtime_vblank_starts;
                config_.on_frame(*bus_);
            }
            if (config_.whole_machine)
                drain_sound();
            // Tested ahead of the frame cap, so a program that finishes on its last allowed frame
            // reports Done.
            if (config_.stop_at_done && at_done()) {
                result = snapshot(RunStop::Done);
                return;
            }
            if (config_.stop_at_self_branch && self_branch()) {
                result = snapshot(RunStop::SelfBranch);
                return;
            }
            // Atomic because another thread may set the flag.
            if (__atomic_load_n(&g_runtime_stop_requested, __ATOMIC_SEQ_CST) != 0) {
                result = snapshot(RunStop::Stopped);
                return;
            }
            // With max_frames 0 the run ends here before its first step.
            if (g_runtime_vblank_starts >= config_.max_frames) {
                result = snapshot(RunStop::FrameCap);
                return;
            }
            core_step();
        }
    });
    return result;
}

RunResult run_guest(const RunConfig& config) {
    GuestRunner runner(config);
    return runner.run();
}

} // namespace halvane::test
