// The dense and the sparse budget in lock step on a whole conformance program:
// run once with the budget ending at every device event and once ending only
// at events that can act, in the forced interpreter and in translated code.
// The runs must meet every IO access (reads and stores, the DMA's included) at
// the same cycle with the same registers and the devices stepped alike, draw
// every line at the same cycle from the same registers, reach every VBlank at
// the same cycle with the same memories, and leave the same machine, picture
// and sound output, sample for sample.
//
// Built once per program with the mode tests' definitions (modes_test.cpp).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conform/mode_config.hpp"
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/bios_hle/bios_hle.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "support/bios_files.hpp"
#include "support/guest_runner.hpp"
#include "support/state_diff.hpp"

namespace halvane::test {
namespace {

// What one point of the run shows. `kind`: 'r' IO read, 'w' IO store, 'l' a
// line drawn, 'f' a frame published.
struct Mark {
    char kind = 0;
    std::uint32_t addr = 0; // the IO address, or the line
    std::uint32_t value = 0;
    std::uint64_t clk = 0;
    std::uint64_t cpu = 0;     // the registers and CPSR
    std::uint64_t devices = 0; // where the devices stand (IO, lines), or the memories (frames)
    friend bool operator==(const Mark&, const Mark&) = default;
};

std::string describe(const Mark& m) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%c addr 0x%X value 0x%X clk %llu cpu %016llX devices %016llX",
                  m.kind, m.addr, m.value, static_cast<unsigned long long>(m.clk),
                  static_cast<unsigned long long>(m.cpu),
                  static_cast<unsigned long long>(m.devices));
    return buf;
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8)
        h = (h ^ (v & 0xFF)) * 0x100000001B3ull;
    return h;
}

std::uint64_t cpu_hash() {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const std::uint32_t r : g_cpu.R)
        h = mix(h, r);
    return mix(h, g_cpu.cpsr);
}

// The devices' positions: picture chip, timers, sound block, requests. A
// DMA inside the catch-up finds them part-way through its step, which the
// budget's form changes and nothing can see: there only the requests count.
std::uint64_t device_hash(const gba::GbaBus& bus) {
    if (g_runtime_in_catch_up != 0)
        return bus.io.irq_flags();
    const gba::GbaPpu& ppu = *bus.io.ppu;
    std::uint64_t h = 0xCBF29CE484222325ull;
    h = mix(h, ppu.frame_count);
    h = mix(h, (ppu.line * gba::GbaPpu::kDotsPerLine + ppu.dot) * 4 + ppu.dot_cycles);
    for (int n = 0; n < 4; ++n)
        h = mix(h, bus.io.timer_counter[n]);
    h = mix(h, bus.apu.block_cycles_remaining());
    return mix(h, bus.io.irq_flags());
}

// Keeps the first kKept marks of a run and a digest of all of them.
class Recorder : public gba::BusObserver, public gba::PpuLineObserver {
public:
    static constexpr std::size_t kKept = 1u << 20;

    void attach(gba::GbaBus& bus) {
        bus_ = &bus;
        bus.observer = this;
        bus.io.ppu->observer = this;
    }

    bool on_write(std::uint8_t region, std::uint32_t, std::uint32_t address, std::uint8_t,
                  std::uint32_t, std::uint32_t new_value) override {
        if (region == 5 && address >> 24 == 0x04)
            note({'w', address, new_value, g_runtime_clk, cpu_hash(), device_hash(*bus_)});
        return false;
    }
    void on_io_read(std::uint32_t address) override {
        note({'r', address, 0, g_runtime_clk, cpu_hash(), device_hash(*bus_)});
    }
    void on_line(gba::GbaPpu&, std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
                 const std::uint8_t*, const std::uint8_t*, const std::uint8_t*) override {
        note({'l', line, dispcnt, g_runtime_clk, cpu_hash(), fnv1a64(io, 0x60)});
    }
    void on_frame(gba::GbaPpu&) override {
        const gba::GbaBus& b = *bus_;
        std::uint64_t h = fnv1a64(b.ewram, sizeof b.ewram);
        h = mix(h, fnv1a64(b.iwram, sizeof b.iwram));
        h = mix(h, fnv1a64(b.vram, sizeof b.vram));
        h = mix(h, fnv1a64(b.palette, sizeof b.palette));
        h = mix(h, fnv1a64(b.oam, sizeof b.oam));
        h = mix(h, fnv1a64(b.io.regs, sizeof b.io.regs));
        note({'f', 0, 0, g_runtime_clk, cpu_hash(), h});
    }

    std::size_t count() const { return count_; }
    std::uint64_t digest() const { return digest_; }

    // "" when the kept marks agree with `other`'s; else the first that
    // differs with the two before it, from both runs.
    std::string first_difference(const Recorder& other) const {
        const std::size_t n = std::min(kept_.size(), other.kept_.size());
        std::size_t i = 0;
        while (i < n && kept_[i] == other.kept_[i])
            ++i;
        if (i == n)
            return "";
        std::string out = "mark " + std::to_string(i) + ":";
        for (std::size_t j = i >= 2 ? i - 2 : 0; j <= i; ++j)
            out += "\n  " + std::to_string(j) + " dense  " + describe(other.kept_[j]) + "\n  " +
                   std::to_string(j) + " sparse " + describe(kept_[j]);
        return out;
    }

private:
    void note(const Mark& m) {
        digest_ = mix(mix(mix(mix(digest_, m.kind), m.addr), m.value), m.clk);
        digest_ = mix(mix(digest_, m.cpu), m.devices);
        if (kept_.size() < kKept)
            kept_.push_back(m);
        ++count_;
    }

    gba::GbaBus* bus_ = nullptr;
    std::vector<Mark> kept_;
    std::size_t count_ = 0;
    std::uint64_t digest_ = 0xCBF29CE484222325ull;
};

// Sets the budget's form for a run and puts the process's own back.
class BudgetForm {
public:
    explicit BudgetForm(bool sparse) { runtime_set_sparse_budget(sparse); }
    ~BudgetForm() { runtime_set_sparse_budget(saved_); }
    BudgetForm(const BudgetForm&) = delete;
    BudgetForm& operator=(const BudgetForm&) = delete;

private:
    bool saved_ = runtime_sparse_budget_on();
};

RunResult run_recorded(RunMode mode, bool sparse, Recorder& recorder) {
    const BudgetForm form(sparse);
    RunConfig c = config(mode, bios_hle::kBackendTranslated);
    auto before = std::move(c.before_run);
    c.before_run = [before = std::move(before), &recorder](gba::GbaBus& bus) {
        if (before)
            before(bus);
        recorder.attach(bus);
    };
    GuestRunner runner(std::move(c));
    return runner.run();
}

class DenseAndSparse : public ::testing::TestWithParam<RunMode> {};

TEST_P(DenseAndSparse, MeetEveryIoAccessLineAndFrameAlike) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    const RunMode mode = GetParam();
    Recorder dense;
    const RunResult want = run_recorded(mode, false, dense);
    ASSERT_NE(want.stop, RunStop::LoadFailed) << want.error;
    ASSERT_NE(want.stop, RunStop::FrameCap) << "no verdict: " << want.describe();
    Recorder sparse;
    const RunResult got = run_recorded(mode, true, sparse);

    EXPECT_EQ(sparse.first_difference(dense), "");
    EXPECT_EQ(got.stop, want.stop);
    EXPECT_EQ(sparse.count(), dense.count()) << "IO accesses, lines and frames";
    EXPECT_EQ(sparse.digest(), dense.digest()) << "over all " << dense.count() << " marks";
    EXPECT_EQ(got.clk, want.clk) << "cycle clock";
    EXPECT_EQ(got.frames, want.frames);
    EXPECT_EQ(got.hashes, want.hashes) << "memories";
    EXPECT_EQ(got.picture, want.picture);
    EXPECT_EQ(got.sound_samples, want.sound_samples);
    EXPECT_EQ(got.sound_hash, want.sound_hash);
    EXPECT_EQ(first_state_difference(want.state, got.state), "") << "savestate (dense / sparse)";
    std::printf("%s: %zu marks, %llu frames, clock %llu, %llu sound samples\n", CONFORM_NAME,
                dense.count(), static_cast<unsigned long long>(want.frames),
                static_cast<unsigned long long>(want.clk),
                static_cast<unsigned long long>(want.sound_samples));
}

INSTANTIATE_TEST_SUITE_P(Modes, DenseAndSparse,
                         ::testing::Values(RunMode::ForcedInterpreter, RunMode::Translated),
                         [](const ::testing::TestParamInfo<RunMode>& info) {
                             return info.param == RunMode::Translated ? std::string("Translated")
                                                                      : std::string("Forced");
                         });

} // namespace
} // namespace halvane::test
